#include "gui/VOReze_Image_Keyboard.h"

#include "gui/Paths.h"

VOReze_Image_Keyboard::VOReze_Image_Keyboard (juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard)
    , whiteKeyUp (Paths::Images.getImage ("3D/vellix-keyboard/white-key-up.png"))
    , whiteKeyDown (Paths::Images.getImage ("3D/vellix-keyboard/white-key-down.png"))
    , blackKeyUp (Paths::Images.getImage ("3D/vellix-keyboard/black-key-up.png"))
    , blackKeyDown (Paths::Images.getImage ("3D/vellix-keyboard/black-key-down.png"))
    , shownState (state)
{
    setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colours::transparentWhite);
    setBlackNoteWidthProportion (0.8f);
    setScrollButtonsVisible (false);

    // The framework's keyboard polls the state on a timer of its own; this one is told instead.
    // (Its timer is a private base: only a C-style cast reaches it.)
    ((juce::Timer*) this)->stopTimer();
    zandrel::MessageThreadBridge::getShared().connect (keysChanged);
}

void VOReze_Image_Keyboard::handleNoteOn (juce::MidiKeyboardState*, int, int, float)
{
    if (zandrel::MessageThreadBridge::isMessageThread())
        redrawChangedKeys();
    else
        keysChanged.requestDelivery();
}

void VOReze_Image_Keyboard::handleNoteOff (juce::MidiKeyboardState* state, int channel, int note, float velocity)
{
    handleNoteOn (state, channel, note, velocity);
}

void VOReze_Image_Keyboard::redrawChangedKeys()
{
    for (auto note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const auto isDown = shownState.isNoteOnForChannels (getMidiChannelsToDisplay(), note);

        if (keysDrawnDown[(size_t) note] != isDown)
        {
            keysDrawnDown[(size_t) note] = isDown;
            repaint (getRectangleForKey (note).getSmallestIntegerContainer());
        }
    }
}

VOReze_Image_Keyboard::~VOReze_Image_Keyboard()
{
    // No key-up or release of the pointer reaches a keyboard that is gone (a host closes the
    // window while a key is held): the notes its keys hold end with it, as they do when it
    // loses the keys.
    juce::MidiKeyboardComponent::focusLost (focusChangedDirectly);
}

int VOReze_Image_Keyboard::countWhiteKeys (int lowestNote, int highestNote) noexcept
{
    int count = 0;

    for (int note = lowestNote; note <= highestNote; ++note)
        if (! juce::MidiMessage::isMidiNoteBlack (note))
            ++count;

    return count;
}

float VOReze_Image_Keyboard::keyWidthFor (int width, int lowestNote, int highestNote) noexcept
{
    const auto whiteKeys = countWhiteKeys (lowestNote, highestNote);

    if (width <= 20 || whiteKeys < 1)
        return 0.0f;

    return (float) width / (float) whiteKeys;
}

void VOReze_Image_Keyboard::resized()
{
    const auto width = keyWidthFor (getWidth(), getRangeStart(), getRangeEnd());

    if (width > 0.0f && ! juce::approximatelyEqual (width, getKeyWidth()))
        setKeyWidth (width); // runs resized() again, which then finds nothing to change

    juce::MidiKeyboardComponent::resized();

    // The range fits exactly; float rounding must not scroll the lowest key away.
    setLowestVisibleKey (getRangeStart());
}

void VOReze_Image_Keyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                           bool, juce::Colour, juce::Colour)
{
    g.setColour (juce::Colours::black);
    g.fillRect (area);

    const auto& picture = isDown ? whiteKeyDown : whiteKeyUp;

    if (picture.isValid())
        g.drawImage (picture, { (float) (int) (area.getX() + 1.0f), (float) (int) area.getY(), (float) (int) (area.getWidth() - 1.0f), (float) (int) area.getHeight() });

    if (note == getRangeEnd())
    {
        const auto widened = area.expanded (1.0f, 0.0f);
        const auto stripWidth = juce::jmin (2.0f, widened.getWidth());
        g.setColour (juce::Colours::black);
        g.fillRect (widened.withLeft (widened.getRight() - stripWidth));
    }
}

void VOReze_Image_Keyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool, juce::Colour)
{
    const auto& picture = isDown ? blackKeyDown : blackKeyUp;

    if (picture.isValid())
        g.drawImage (picture, { (float) (int) area.getX(), (float) (int) area.getY(), (float) (int) area.getWidth(), (float) (int) area.getHeight() });
}

void VOReze_Image_Keyboard::focusLost (FocusChangeType cause)
{
    // Handed to its stand-in as the keyboard hides, the keys keep the notes they hold.
    if (auto* standIn = dynamic_cast<KeysWhileHidden*> (getCurrentlyFocusedComponent()); standIn != nullptr && &standIn->keyboard == this)
        return;

    juce::MidiKeyboardComponent::focusLost (cause);
}

VOReze_Image_Keyboard::KeysWhileHidden::KeysWhileHidden (VOReze_Image_Keyboard& k)
    : keyboard (k)
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void VOReze_Image_Keyboard::KeysWhileHidden::takeKeys()
{
    if (! keyboard.hasKeyboardFocus (false))
        return;

    // Only while it stands in: Tab never stops here otherwise.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void VOReze_Image_Keyboard::KeysWhileHidden::handKeysBack()
{
    const auto held = hasKeyboardFocus (false);
    setWantsKeyboardFocus (false);

    if (held && keyboard.isShowing())
        keyboard.grabKeyboardFocus();
}

bool VOReze_Image_Keyboard::KeysWhileHidden::keyPressed (const juce::KeyPress& key)
{
    return keyboard.keyPressed (key);
}

bool VOReze_Image_Keyboard::KeysWhileHidden::keyStateChanged (bool isKeyDown)
{
    return keyboard.keyStateChanged (isKeyDown);
}

void VOReze_Image_Keyboard::KeysWhileHidden::focusLost (FocusChangeType cause)
{
    if (keyboard.hasKeyboardFocus (false))
        return;

    // The key releases now go elsewhere: the notes the keys hold end here, as the keyboard's
    // own would.
    keyboard.juce::MidiKeyboardComponent::focusLost (cause);

    // Taken by something else in the window, the keys stay there; gone with the window's focus,
    // they come back here with it.
    if (getCurrentlyFocusedComponent() != nullptr)
        setWantsKeyboardFocus (false);
}
