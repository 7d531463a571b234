/*
 * The slider behind the knobs and faders. It reports presses and wheel moves to its own listeners
 * and flags wheel and key gestures while the base class handles them. It snaps values through
 * snapValue, and while a timebase slider's sync parameter is on, that also covers typed text. Its
 * hit test uses a static, style-dependent area, plus the fader cap wherever the cap is drawn. Sync
 * state comes from an asynchronous parameter listener, and only a change from off to on writes a
 * snapped value back.
 */
#include "gui/VOReze_Slider.h"

#include "gui/CurrentModifiers.h"
#include "gui/SliderKeys.h"

VOReze_Slider::VOReze_Slider (juce::Image image, int frames)
    : zandrel::gui::MidiMappable_GUI_Base (static_cast<juce::Component&> (*this))
    , zandrel::gui::TooltipClient (static_cast<juce::Component&> (*this))
    , stripImage (image)
    , numFrames (frames)
    , thumbImage (image)
{
    initialise();
}

VOReze_Slider::VOReze_Slider (juce::Image image, juce::Image glow, int)
    : zandrel::gui::MidiMappable_GUI_Base (static_cast<juce::Component&> (*this))
    , zandrel::gui::TooltipClient (static_cast<juce::Component&> (*this))
    , stripImage (image)
    , numFrames (127)
    , glowImage (glow)
{
    // This form leaves thumbImage empty, so the cap fallback in hitTest never applies to it.
    initialise();
}

VOReze_Slider::~VOReze_Slider() = default;

void VOReze_Slider::initialise()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setVelocityBasedMode (false);
    // Velocity mode starts off, but Shift held during a drag swaps into it. Shift is also what
    // frees a synced drag from the notches in snapValue.
    setVelocityModeParameters (1.0, 0, 0.0, true, juce::ModifierKeys::shiftModifier);
    setSliderSnapsToMousePosition (false);
}

void VOReze_Slider::setIsTimebaseSlider (bool, std::vector<float> notchList, juce::RangedAudioParameter* syncParameter)
{
    // Set whatever the unused flag says; without a sync parameter, isSynced stays false and only
    // Command snapping, if enabled, can use the notches.
    isTimebase = true;
    notches = std::move (notchList);

    if (syncParameter != nullptr)
    {
        // Only a change of sync snaps: a value stored off the notches stays as the session
        // left it until sync is turned on again, so opening the editor writes nothing.
        syncListener.attachToValueTreeParameter (
            syncParameter,
            [this] (float v)
            { syncChanged (v != 0.0f); },
            false);
        // Reads the current sync state without calling syncChanged, so attaching never snaps or
        // writes a value.
        isSynced = syncListener.getValue() != 0.0f;
    }

    setScrollWheelEnabled (false);
}

void VOReze_Slider::syncChanged (bool synced)
{
    // Only an off-to-on change snaps; turning sync off, or a repeated "on", leaves the value
    // alone. snapValue reads the live modifiers, so with Shift held at that moment the value stays
    // where it is.
    const auto turnedOn = synced && ! isSynced;
    isSynced = synced;

    // Turning sync on snaps the value and writes it through the binding.
    if (turnedOn)
        setValue (snapValue (getValue(), absoluteDrag), juce::sendNotificationSync);
}

double VOReze_Slider::typedValue (double plainValue) const
{
    // A typed value is exact already: Shift, which frees a drag, has no say here.
    return isTimebase && isSynced ? (double) nearestNotch (notches, (float) plainValue) : plainValue;
}

void VOReze_Slider::sendUpdate (juce::String text)
{
    // Without a bound parameter, or when not synced, the text goes through the base handler
    // unchanged.
    if (parameter == nullptr || ! (isTimebase && isSynced))
    {
        zandrel::gui::TooltipClient::sendUpdate (text);
        return;
    }

    // The parameter parses the text into a normalised value, which is turned into a plain value,
    // snapped, and normalised again. For example, with notches {0.25, 0.5, 1}, a typed 0.7 is
    // written as 0.5.
    const auto typed = parameter->convertFrom0to1 (parameter->getValueForText (text));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) typedValue (typed)));
}

void VOReze_Slider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    // Listeners hear of the press after the base class has handled it.
    listeners.call ([this] (Listener& l)
                    { l.sliderClicked (this); });
}

void VOReze_Slider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    listeners.call ([this] (Listener& l)
                    { l.sliderMouseWheeled (this); });
    // The flag is true during the base call, where the drag-start callbacks fire, and is restored
    // when the call returns.
    const juce::ScopedValueSetter<bool> moving (wheelMoving, true);
    juce::Slider::mouseWheelMove (e, wheel);
}

bool VOReze_Slider::keyPressed (const juce::KeyPress& key)
{
    // For this call only, keyMoving holds what movesSliderValue says about the key; the previous
    // value comes back afterwards.
    const juce::ScopedValueSetter<bool> moving (keyMoving, zandrel::gui::movesSliderValue (key));
    return zandrel::gui::pressKeyAsGesture (*this, key);
}

juce::Rectangle<int> VOReze_Slider::hitArea (SliderStyle style, int width, int height)
{
    // Negative sizes clamp to zero, so the reductions below never produce negative widths.
    const juce::Rectangle<int> bounds (0, 0, juce::jmax (width, 0), juce::jmax (height, 0));

    auto reduced = [&] (int dx, int dy)
    {
        return juce::Rectangle<int> (dx, dy, juce::jmax (bounds.getWidth() - 2 * dx, 0), juce::jmax (bounds.getHeight() - 2 * dy, 0));
    };

    switch (style)
    {
        case LinearVertical:
            // A fader keeps its full width and loses a tenth of its height at each end: 40 by 200
            // gives (0, 20, 40, 160).
            return reduced (0, (int) ((float) height * 0.1f));
        case RotaryVerticalDrag:
            // A knob loses 18% on every side: 100 by 100 gives (18, 18, 64, 64).
            return reduced ((int) ((float) width * 0.18f), (int) ((float) height * 0.18f));
        default:
            return bounds;
    }
}

juce::Rectangle<int> VOReze_Slider::faderCapArea (float sliderPos, const juce::Image& cap)
{
    if (! cap.isValid())
        return {};

    // The cap is centred vertically on sliderPos, and the cast truncates toward zero. A position
    // of 100 with a 30-pixel cap gives y = 85.
    return { 0, (int) (sliderPos - 0.5f * (float) cap.getHeight()), cap.getWidth(), cap.getHeight() };
}

bool VOReze_Slider::hitTest (int x, int y)
{
    if (hitArea (getSliderStyle(), getWidth(), getHeight()).contains (x, y))
        return true;

    // The trimmed ends keep a fader from taking its neighbours' clicks, but a cap standing
    // there at either end of its travel is still grabbed wherever it is drawn.
    return getSliderStyle() == LinearVertical && thumbImage.isValid()
           && faderCapArea (getPositionOfValue (getValue()), thumbImage).getIntersection (getLocalBounds()).contains (x, y);
}

float VOReze_Slider::nearestNotch (const std::vector<float>& list, float x)
{
    if (list.empty())
        return x;

    const auto count = (int) list.size();

    // Values at or beyond either end clamp to that end notch. This also means any x reaching the
    // search lies strictly between two notches.
    if (list.front() >= x)
        return list.front();

    if (x >= list.back())
        return list.back();

    // On a tie the upper notch wins: with notches 0.5 and 1, x = 0.75 gives 1.
    auto nearer = [x] (float upper, float lower)
    { return upper - x <= x - lower ? upper : lower; };

    int low = 0, high = count;

    while (low < high)
    {
        const auto mid = (low + high) / 2;
        const auto notch = list[(size_t) mid];

        if (notch == x)
            return notch;

        if (notch > x)
        {
            // Example with {0.25, 0.5, 1, 2} and x = 0.7: mid = 2 finds 1 > 0.7 with 0.5 below it,
            // and nearer gives 0.5, since 0.3 > 0.2.
            if (mid > 0 && x > list[(size_t) mid - 1])
                return nearer (notch, list[(size_t) mid - 1]);

            high = mid;
        }
        else
        {
            low = mid + 1;

            if (mid < count - 1 && list[(size_t) mid + 1] > x)
                return nearer (list[(size_t) mid + 1], notch);
        }
    }

    // Reached only when the search ends without finding a pair of notches around x; a NaN x also
    // ends here and comes back unchanged.
    return x;
}

double VOReze_Slider::snapValue (double attemptedValue, DragMode)
{
    const auto mods = zandrel::gui::getCurrentModifiers();

    // Synced timebase values snap unless Shift is held.
    if (isTimebase && isSynced && ! mods.isShiftDown())
        return (double) nearestNotch (notches, (float) attemptedValue);

    // Command snapping works apart from sync. With an empty notch list, nearestNotch leaves the
    // value unchanged.
    if (snapsOnCommandKey && mods.isCommandDown())
        return (double) nearestNotch (notches, (float) attemptedValue);

    return attemptedValue;
}

float VOReze_Slider::xmodAmountFor (float lfoDepth, float envAmount)
{
    const auto sum = lfoDepth + std::abs (envAmount);
    // The envelope counts by its magnitude. The sum clamps to 0 to 1: 0.3 and -0.5 give 0.8, 0.7
    // and 0.6 give 1, and -0.4 and 0.1 give 0.
    return sum < 0.0f ? 0.0f : juce::jmin (sum, 1.0f);
}
