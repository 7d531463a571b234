/*
 * Replays note-on and note-off events through a Keyboard and checks, after each event, the
 * returned change flag and the public trigger_state, last, lowest and highest fields. Step rows
 * and play() form the shared harness. Each TEST builds a fresh Keyboard, sometimes switches it to
 * last-note priority, and then replays rows or calls note_on and note_off directly. The state
 * carries over from event to event, so every expectation depends on all the events before it.
 */
#include "engine/Keyboard.h"

#include <gtest/gtest.h>

#include <vector>

using zandrel::ohm::mppi::Keyboard;

namespace
{
// One scripted event and the keyboard state expected right after it.
struct Step
{
    // true sends note_on, false sends note_off.
    bool press;
    int key;
    // Expected return value of that call.
    bool changed;
    // Expected trigger_state, then last, lowest and highest. The tables use 0, 1 and 2 for
    // trigger_state.
    int trigger, last, lowest, highest;
};

// Applies the rows in order to the same keyboard. Failed checks are EXPECTs, so the remaining rows
// still run.
void play (Keyboard& kb, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const auto& s = steps[i];
        // Tags any failure in this iteration with the row index, its direction and its key.
        SCOPED_TRACE (testing::Message() << "step " << i << (s.press ? " on " : " off ") << s.key);
        const auto changed = s.press ? kb.note_on (s.key) : kb.note_off (s.key);
        EXPECT_EQ (changed, s.changed);
        EXPECT_EQ (kb.trigger_state, s.trigger);
        EXPECT_EQ (kb.last, s.last);
        EXPECT_EQ (kb.lowest, s.lowest);
        EXPECT_EQ (kb.highest, s.highest);
    }
}
} // namespace

// Before any event, the three reported notes read 57, while the core holds nothing and reports -1.
TEST (Keyboard, FreshKeyboardReportsA3AndNoHeldKey)
{
    Keyboard kb;
    EXPECT_EQ (kb.lowest, 57);
    EXPECT_EQ (kb.highest, 57);
    EXPECT_EQ (kb.last, 57);
    EXPECT_EQ (kb.get_core().get_lowest_note(), -1);
}

// Releasing the newest key (67) falls back to 64 and retriggers. Releasing 60, which is not the
// newest, reports no change. Releasing the last held key gives trigger_state 2.
TEST (Keyboard, LastNotePriorityFallsBackToThePreviousHeldKey)
{
    Keyboard kb;
    kb.set_last_note_priority (true);

    play (kb, {
                  { true, 60, true, 1, 60, 60, 60 },
                  { true, 64, true, 1, 64, 64, 64 },
                  { true, 67, true, 1, 67, 67, 67 },
                  { false, 67, true, 1, 64, 64, 64 },
                  { false, 60, false, 0, 64, 64, 64 }, // not the newest: nothing to do
                  { false, 64, true, 2, 64, 64, 64 }, // last key up; reported notes stay
              });
}

// Pressing 48 under 60 moves only lowest. Releasing it moves lowest back to 60 with trigger_state
// 0, because 60 is still held.
TEST (Keyboard, DuoReportsLowestAndHighestHeldKeys)
{
    Keyboard kb;

    play (kb, {
                  { true, 60, true, 1, 60, 60, 60 },
                  { true, 48, true, 1, 48, 48, 60 },
                  { false, 48, true, 0, 48, 60, 60 },
              });
}

// A repeated press of 60 and a release of the unheld 61 both return true with trigger_state 0,
// because the change flags from the earlier press are reported again.
TEST (Keyboard, RepeatedOrUnknownEventsRepeatThePreviousChangeFlagsWithoutTrigger)
{
    Keyboard kb;
    kb.set_last_note_priority (true);

    play (kb, {
                  { true, 60, true, 1, 60, 60, 60 },
                  { true, 60, true, 0, 60, 60, 60 }, // lowest/highest changed by the previous press
                  { false, 61, true, 0, 60, 60, 60 },
                  { true, 62, true, 1, 62, 62, 62 },
                  { false, 60, false, 0, 62, 62, 62 },
                  { false, 60, false, 0, 62, 62, 62 },
              });
}

// Each key lies outside 0–127. Both calls must return false, and nothing may be counted as held.
TEST (Keyboard, KeysOutsideTheMidiRangeAreIgnored)
{
    Keyboard kb;
    for (const auto key : { -1, 128, 130, 1000, -1000 })
    {
        EXPECT_FALSE (kb.note_on (key));
        EXPECT_EQ (kb.trigger_state, 0);
        EXPECT_FALSE (kb.note_off (key));
    }
    EXPECT_EQ (kb.nbr_pressed, 0);
    EXPECT_EQ (kb.get_core().get_lowest_note(), -1);
}

// Ten presses: only the eight newest (50–57) stay on the stack. 40 and 70 drop off the stack but
// stay held.
TEST (Keyboard, StackKeepsTheEightNewestAndRefillsFromHeldKeysWhenItRunsDry)
{
    Keyboard kb;
    kb.set_last_note_priority (true);

    const std::vector<int> keys { 40, 70, 50, 51, 52, 53, 54, 55, 56, 57 };
    for (auto k : keys)
        kb.note_on (k);

    EXPECT_EQ (kb.get_stack_size(), 8);
    EXPECT_EQ (kb.nbr_pressed, 10);
    EXPECT_TRUE (kb.get_core().is_held (40)); // dropped from the stack, still held

    // Release the eight newest, newest first: each falls back to the previous key.
    for (int i = 9; i >= 3; --i)
    {
        kb.note_off (keys[(std::size_t) i]);
        EXPECT_EQ (kb.trigger_state, 1);
        // For i = 3, releasing 51 falls back to keys[2], which is 50.
        EXPECT_EQ (kb.last, keys[(std::size_t) i - 1]);
    }

    // The stack runs dry with 40 and 70 still down: the higher one takes over.
    kb.note_off (50);
    EXPECT_EQ (kb.trigger_state, 1);
    EXPECT_EQ (kb.last, 70);
    EXPECT_EQ (kb.nbr_pressed, 2);
}

// In default mode lowest and highest span the held keys.
TEST (Keyboard, SwitchingPriorityRecomputesWithoutTriggering)
{
    Keyboard kb;
    kb.note_on (48);
    kb.note_on (72);
    kb.note_on (60);
    EXPECT_EQ (kb.lowest, 48);
    EXPECT_EQ (kb.highest, 72);

    // Switching to last-note priority recomputes both from the newest key, 60, and sets both
    // changed flags without a new trigger.
    kb.set_last_note_priority (true);
    EXPECT_EQ (kb.lowest, 60);
    EXPECT_EQ (kb.highest, 60);
    EXPECT_TRUE (kb.lowest_changed && kb.highest_changed);
    EXPECT_EQ (kb.trigger_state, 1); // untouched from the last press
}

// clear() on an empty keyboard reports no release. After a held key, it reports 2, empties the
// count and the core, and keeps last.
TEST (Keyboard, ClearReportsReleaseOnlyWhenSomethingWasHeld)
{
    Keyboard kb;
    kb.clear();
    EXPECT_EQ (kb.trigger_state, 0);

    kb.note_on (64);
    kb.clear();
    EXPECT_EQ (kb.trigger_state, 2);
    EXPECT_EQ (kb.nbr_pressed, 0);
    EXPECT_EQ (kb.last, 64);
    EXPECT_EQ (kb.get_core().get_lowest_note(), -1);

    // After clearing, the same key starts again.
    EXPECT_TRUE (kb.note_on (64));
    EXPECT_EQ (kb.trigger_state, 1);
}
