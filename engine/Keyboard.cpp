/*
 * Tracks held MIDI keys in three ways: a bit set whose sixteen bytes cover keys 0 to 127, a
 * bounded stack that keeps the order of presses for last-note priority, and a press counter.
 * note_on and note_off update all three, then recompute the reported lowest and highest notes.
 * Each sets trigger_state to tell the caller whether to start a note, do nothing, or handle the
 * release of the last key.
 */
#include "engine/Keyboard.h"

namespace zandrel::ohm::mppi
{
bool KeyboardCore::is_held (int key) const noexcept
{
    // For example, key 60 is stored in byte 7, bit 4.
    return is_valid_key (key) && (keys[(std::size_t) (key >> 3)] & (1u << (key & 7))) != 0;
}

void KeyboardCore::set (int key, bool held) noexcept
{
    if (! is_valid_key (key))
        return;

    auto& byte = keys[(std::size_t) (key >> 3)];
    const auto bit = (std::uint8_t) (1u << (key & 7));
    byte = held ? (std::uint8_t) (byte | bit) : (std::uint8_t) (byte & ~bit);
}

bool KeyboardCore::any_held() const noexcept
{
    for (auto b : keys)
        if (b != 0)
            return true;
    return false;
}

int KeyboardCore::get_lowest_note() const noexcept
{
    // Bytes are scanned from low to high and bits from bit 0, so the first set bit is the lowest
    // key.
    for (int i = 0; i < 16; ++i)
        if (const auto b = keys[(std::size_t) i]; b != 0)
            for (int bit = 0; bit < 8; ++bit)
                if (b & (1u << bit))
                    return i * 8 + bit;
    return -1;
}

int KeyboardCore::get_highest_note() const noexcept
{
    for (int i = 15; i >= 0; --i)
        if (const auto b = keys[(std::size_t) i]; b != 0)
            for (int bit = 7; bit >= 0; --bit)
                if (b & (1u << bit))
                    return i * 8 + bit;
    return -1;
}

int NoteStack::find (int key) const noexcept
{
    // Entries 0 to top are live, oldest first.
    for (int i = 0; i <= top; ++i)
        if (notes[(std::size_t) i] == key)
            return i;
    return -1;
}

void NoteStack::remove (int key) noexcept
{
    const auto at = find (key);
    if (at < 0)
        return;

    for (int i = at; i < top; ++i)
        notes[(std::size_t) i] = notes[(std::size_t) i + 1];
    --top;
}

void NoteStack::push (int key) noexcept
{
    // Removing the key first means a repeated key moves to the top instead of appearing twice.
    remove (key);

    // When the stack is full, the oldest entry at index 0 is dropped to make room.
    if (size() == capacity)
    {
        for (int i = 0; i < top; ++i)
            notes[(std::size_t) i] = notes[(std::size_t) i + 1];
        --top;
    }

    notes[(std::size_t) ++top] = key;
}

void Keyboard::recompute_reported_notes() noexcept
{
    lowest_changed = false;
    highest_changed = false;

    // With no key held, lowest and highest keep their last values and both flags stay false.
    if (! core.any_held())
        return;

    auto low = core.get_lowest_note();
    auto high = core.get_highest_note();

    // Under last-note priority, both reported notes are the most recent key.
    if (last_note_priority)
        low = high = last;

    if (low != lowest)
    {
        lowest = low;
        lowest_changed = true;
    }

    if (high != highest)
    {
        highest = high;
        highest_changed = true;
    }
}

bool Keyboard::note_on (int key) noexcept
{
    trigger_state = nothingToStart;

    // Transposed sequencer notes can fall outside the MIDI range: they hold no key.
    if (! KeyboardCore::is_valid_key (key))
        return false;

    // A key already held changes nothing, and the flags returned are those left by the previous
    // recompute.
    if (core.is_held (key))
        return lowest_changed || highest_changed;

    last = key;
    stack.push (key);
    core.set (key, true);
    recompute_reported_notes();

    ++nbr_pressed;
    trigger_state = startNote;
    return true;
}

bool Keyboard::note_off (int key) noexcept
{
    trigger_state = nothingToStart;

    if (! KeyboardCore::is_valid_key (key))
        return false;

    if (! core.is_held (key))
        return lowest_changed || highest_changed;

    // This is read before the removal so that a change of the newest held note can be detected
    // below.
    const auto previousTop = stack.get_top();

    core.set (key, false);
    stack.remove (key);

    // More than eight keys were held: the stack ran dry while keys are still down.
    if (stack.is_empty() && core.any_held())
        stack.push (core.get_highest_note());

    // Releasing the newest key under last-note priority retriggers on the key pressed before it.
    if (last_note_priority && ! stack.is_empty() && stack.get_top() != previousTop)
    {
        trigger_state = startNote;
        last = stack.get_top();
    }

    recompute_reported_notes();

    // The counter never goes below zero. Reaching zero without a retrigger reports
    // lastKeyReleased.
    if (nbr_pressed > 0 && --nbr_pressed == 0 && trigger_state == nothingToStart)
        trigger_state = lastKeyReleased;

    return changed();
}

void Keyboard::set_last_note_priority (bool flag) noexcept
{
    if (flag == last_note_priority)
        return;

    last_note_priority = flag;
    recompute_reported_notes();
}

void Keyboard::clear() noexcept
{
    const auto anyWasHeld = core.any_held();
    core.clear();
    stack.clear();
    nbr_pressed = 0;
    // lowest and highest are not reset, so they keep reporting the notes that were last held.
    trigger_state = anyWasHeld ? lastKeyReleased : nothingToStart;
}
} // namespace zandrel::ohm::mppi
