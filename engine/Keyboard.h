#pragma once

#include <array>
#include <cstdint>

namespace zandrel::ohm::mppi
{
/** The set of held MIDI keys, one bit per key. */
class KeyboardCore
{
public:
    virtual ~KeyboardCore() = default;

    static bool is_valid_key (int key) noexcept { return key >= 0 && key < 128; }

    bool is_held (int key) const noexcept;
    void set (int key, bool held) noexcept;
    void clear() noexcept { keys.fill (0); }
    bool any_held() const noexcept;

    /** Lowest / highest held key, or -1 when none is held. */
    int get_lowest_note() const noexcept;
    int get_highest_note() const noexcept;

private:
    std::array<std::uint8_t, 16> keys {};
};

/** The most recently pressed keys, newest on top, at most eight and each once. */
class NoteStack
{
public:
    static constexpr int capacity = 8;

    virtual ~NoteStack() = default;

    void push (int key) noexcept;
    void remove (int key) noexcept;
    void clear() noexcept { top = -1; }

    bool is_empty() const noexcept { return top < 0; }
    int size() const noexcept { return top + 1; }
    /** The newest key, or -1 when empty. */
    int get_top() const noexcept { return top >= 0 ? notes[(std::size_t) top] : -1; }

private:
    int find (int key) const noexcept;

    std::array<int, capacity> notes {};
    int top = -1;
};

/** One voice's keyboard: turns key presses and releases into the note the voice sounds
    (last-note priority with fall-back, or the lowest and highest held keys in Duo). */
class Keyboard
{
public:
    enum TriggerState
    {
        nothingToStart = 0,
        startNote = 1,
        lastKeyReleased = 2
    };

    virtual ~Keyboard() = default;

    /** Both return whether the reported notes changed or a trigger was raised.
        Keys outside 0..127 are ignored (false, trigger_state 0). */
    bool note_on (int key) noexcept;
    bool note_off (int key) noexcept;

    void set_last_note_priority (bool flag) noexcept;
    void clear() noexcept;

    const KeyboardCore& get_core() const noexcept { return core; }
    int get_stack_size() const noexcept { return stack.size(); }

    int nbr_pressed = 0;
    int lowest = 57;
    int highest = 57;
    int last = 57;
    int trigger_state = nothingToStart;
    bool lowest_changed = false;
    bool highest_changed = false;
    bool last_note_priority = false;

private:
    void recompute_reported_notes() noexcept;
    bool changed() const noexcept { return lowest_changed || highest_changed || trigger_state != nothingToStart; }

    KeyboardCore core;
    NoteStack stack;
};
} // namespace zandrel::ohm::mppi
