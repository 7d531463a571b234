#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** Where every control of the instrument view sits: one table read by the panels (which place
    their controls from it) and by the artwork generator (which draws the sections, titles and
    labels of the background pictures from it), so a label always sits by its control.

    Rectangles are in the instrument view's coordinates in the extended view (2579 x 1495: the
    band between header and footer with the effects strip on top). In the collapsed view the
    effects strip is hidden and the main section moves up by mainSectionTop; the background
    picture is then drawn from row collapsedBackgroundTop.

    Keys: a control bound to a host parameter or a state property is keyed by its identifier
    ("VCFFreq", "DelayLock", "bendRangeLock"); the step columns by "Step<n>Note" and
    "Step<n>Velocity" (faders), "Step<n>Display" and "Step<n>Light"; the cross-modulation
    sub-panels' controls by "XLfo..." and "XAdsr..."; the keyboard-mode switches by
    "KeyboardMode.<mode>"; other controls by their role ("CopyButton", "Keyboard").
*/
namespace Vellix_LayoutTable
{
inline constexpr int viewWidth = 2579;
inline constexpr int effectsStripHeight = 375;
inline constexpr int collapsedViewHeight = 1120; // the main section's height
inline constexpr int mainSectionTop = effectsStripHeight;
inline constexpr int extendedViewHeight = effectsStripHeight + collapsedViewHeight; // 1495
inline constexpr int collapsedBackgroundTop = 370;

/** Which part of the view a section or control belongs to. */
enum class Area
{
    effectsStrip, // shown in the extended view only
    mainSection // shown in both views
};

enum class Kind
{
    panel, // a panel's area
    group, // a titled group of controls inside a panel
    fader, // vertical fader with a cap
    knob, // small film-strip knob
    bigKnob, // big film-strip knob
    wheel, // the transpose wheel
    switchTwoWay,
    switchThreeWay,
    switchHorizontal,
    toggle, // image switch
    button, // push button
    led,
    display, // film-strip display
    textDisplay, // a display that prints its text
    pad, // performance pad
    keyboard,
    area // click area or overlay, nothing drawn
};

struct Entry
{
    const char* key; // parameter id, or the control's name when it is not bound to one
    const char* label; // the label printed on the background ("" for none)
    Kind kind;
    Area area;
    int x, y, width, height;

    juce::Rectangle<int> bounds() const noexcept { return { x, y, width, height }; }
};

/** Panels and the titled groups inside them, with their titles. */
const std::vector<Entry>& sections();

/** Every control of the view. */
const std::vector<Entry>& controls();

/** The control or section with this key, or nullptr. */
const Entry* find (const juce::String& key);

/** The rectangle in the collapsed view: the main section's moves up with it; the effects
    strip's is empty because the strip is hidden. */
juce::Rectangle<int> inCollapsedView (const Entry& entry);

/** The horizontal centres of the sixteen step columns. */
inline constexpr std::array<int, 16> stepX { 987, 1059, 1130, 1201, 1273, 1344, 1415, 1486,
                                             1557, 1628, 1699, 1770, 1841, 1912, 1983, 2055 };

/** A step's note display (index 0..15), note fader, velocity fader and light. */
juce::Rectangle<int> stepDisplayBounds (int step);
juce::Rectangle<int> stepNoteFaderBounds (int step);
juce::Rectangle<int> stepVelocityFaderBounds (int step);
juce::Rectangle<int> stepLightBounds (int step);

/** The lowest row a step fader's cap reaches: clear of the step light and the step number
    printed under it, so that a step at its lowest note or velocity still shows both. The
    faders keep their rectangles; their travel ends here. */
inline constexpr int stepCapLowestRow = 1430;

/** The highest row a step fader's cap reaches: below the step's display and the margin around
    it, so that a step at its highest note or velocity shows both its cap and its value. */
inline constexpr int stepCapHighestRow = 1196;

/** Rows of the overlay over the steps beyond the sequence length (top, bottom). */
inline constexpr int lengthOverlayTopExtended = 1192;
inline constexpr int lengthOverlayBottomExtended = 1455;
inline constexpr int lengthOverlayTopCollapsed = 822;
inline constexpr int lengthOverlayBottomCollapsed = 1085;

/** The overlay over the steps beyond a length of 1..15 (empty for 16 and beyond). */
juce::Rectangle<int> lengthOverlayBounds (int length, bool extended);
} // namespace Vellix_LayoutTable
