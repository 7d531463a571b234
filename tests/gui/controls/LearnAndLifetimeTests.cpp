#include "GallerySupport.h"

namespace vellix::test
{
namespace ids = ParameterIDs;

namespace
{
const juce::Identifier learnId ("learn");

void sendController (VellixAudioProcessor& processor, int controller, int value)
{
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 10);
    processor.processBlock (audio, midi);
}

/** The share of the area's pixels that are mostly blue: the learn target's badge text. */
bool hasBlueText (juce::Component& c, juce::Rectangle<int> area)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getBlue() > 150 && p.getRed() < 100 && p.getGreen() < 100)
                return true;

    return false;
}
} // namespace

TEST_F (GalleryTest, MidiLearnEndToEnd)
{
    processor->prepareToPlay (48000.0, 256);
    auto& manager = processor->getMidiCCManager();
    auto& undo = processor->getUndoManager();
    auto& knob = gallery->knob.slider;
    auto& rocker = gallery->rockerSwitch.imageSwitch;
    const auto controls = gallery->learnableControls();

    for (auto* c : controls)
        EXPECT_FALSE (dynamic_cast<zandrel::gui::MidiMappable_GUI_Base&> (*c).overlay.isVisible()) << c->getName();

    // Learn on: every learnable control is covered by an overlay of its own size, which
    // takes the clicks on it.
    manager.getState().setProperty (learnId, true, nullptr);

    for (auto* c : controls)
    {
        auto& overlay = dynamic_cast<zandrel::gui::MidiMappable_GUI_Base&> (*c).overlay;
        EXPECT_TRUE (overlay.isVisible()) << c->getName();
        EXPECT_EQ (overlay.getBounds(), c->getLocalBounds()) << c->getName();
        EXPECT_EQ (c->getComponentAt (c->getLocalBounds().getCentre()), &overlay) << c->getName();
    }

    // Resizing a control keeps its overlay matched.
    gallery->strips.front()->setSize (70, 30);
    EXPECT_EQ (gallery->strips.front()->overlay.getBounds(), juce::Rectangle<int> (0, 0, 70, 30));

    // A click on the knob's overlay makes it the only learn target: its badge turns blue.
    knob.overlay.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (manager.getState()["param"].toString(), ids::ReverbMix);
    EXPECT_TRUE (knob.isLearnTarget);
    EXPECT_TRUE (hasBlueText (knob, { 40, 40, 120, 120 }));
    EXPECT_FALSE (rocker.isLearnTarget);

    rocker.overlay.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_TRUE (rocker.isLearnTarget);
    EXPECT_FALSE (knob.isLearnTarget);
    EXPECT_FALSE (hasBlueText (knob, { 40, 40, 120, 120 }));
    knob.overlay.focusGained (juce::Component::focusChangedByMouseClick);

    // Focus that did not come from a click changes nothing.
    rocker.overlay.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_TRUE (knob.isLearnTarget);

    // A controller through the audio path creates the mapping; the badge shows its number.
    EXPECT_EQ (knob.getBadgeText(), "--");
    undo.clearUndoHistory();
    sendController (*processor, 74, 33);
    ASSERT_TRUE (pumpUntil ([&]
                            { return knob.ccNumber == 74; }));
    EXPECT_EQ (knob.getBadgeText(), "74");
    EXPECT_EQ (rocker.ccNumber, -1);

    // The badge box, 72 x 72 on the knob's centre, is grey at half opacity.
    const auto insideBox = knob.getLocalBounds().getCentre() - juce::Point<int> (34, 34);
    const auto boxPixel = pixelOf (knob, insideBox.x, insideBox.y);
    EXPECT_NEAR (boxPixel.getRed(), 0x80, 2);
    EXPECT_NEAR (boxPixel.getAlpha(), 0x80, 2);

    // Film strips and switches draw their badges inside their own areas: a fifth of the
    // width in from each side, greyed over the picture.
    for (juce::Component* c : { (juce::Component*) gallery->strips.front().get(), (juce::Component*) &rocker })
    {
        c->setSize (40, 40);
        const auto inside = pixelOf (*c, 9, 9);
        const auto outside = pixelOf (*c, 6, 6);
        EXPECT_EQ (Coded::decode (inside).first, -1) << c->getName();
        EXPECT_NE (Coded::decode (outside).first, -1) << c->getName();
        EXPECT_EQ (inside.getAlpha(), 0xff) << c->getName();
    }

    // A double-click on the mapped control's overlay removes the mapping; undo restores it.
    undo.beginNewTransaction();
    knob.overlay.mouseDoubleClick (mouseEvent (knob.overlay, { 50, 50 }, { 50, 50 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (knob.ccNumber, -1);
    EXPECT_EQ (knob.getBadgeText(), "--");
    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_EQ (knob.ccNumber, 74);

    // An unmapped control's double-click does nothing.
    rocker.overlay.mouseDoubleClick (mouseEvent (rocker.overlay, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (knob.ccNumber, 74);

    // Learn off: overlays hide, clicks reach the controls again, badges are not drawn.
    manager.getState().setProperty (learnId, false, nullptr);

    for (auto* c : controls)
        EXPECT_FALSE (dynamic_cast<zandrel::gui::MidiMappable_GUI_Base&> (*c).overlay.isVisible()) << c->getName();

    EXPECT_NE (pixelOf (knob, insideBox.x, insideBox.y).getAlpha(), 0x80);

    // Outside learn mode a double-click does not remove a mapping.
    knob.overlay.mouseDoubleClick (mouseEvent (knob.overlay, { 50, 50 }, { 50, 50 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (knob.ccNumber, 74);
}

TEST_F (GalleryTest, ControlsConnectedWhileLearningShowItAtOnce)
{
    auto& manager = processor->getMidiCCManager();
    manager.setFocussedParam (ids::ReverbMix);
    manager.getState().setProperty (learnId, true, nullptr);

    ZD_ModdedKnobWrapper late;
    late.slider.setName (ids::ReverbMix);
    late.slider.setSize (100, 100);
    late.slider.setMidiCCManager (manager);
    EXPECT_TRUE (late.slider.overlay.isVisible());
    EXPECT_TRUE (late.slider.isLearnTarget);

    manager.getState().setProperty (learnId, false, nullptr);
}

TEST_F (GalleryTest, BadgeOfAZeroSizeControlWhileLearningEnds)
{
    auto& manager = processor->getMidiCCManager();
    manager.getState().setProperty (learnId, true, nullptr);

    for (auto* c : gallery->learnableControls())
    {
        c->setSize (0, 0);
        juce::Image image (juce::Image::ARGB, 1, 1, true);
        juce::Graphics g (image);
        c->paintEntireComponent (g, true);
    }

    // A badge drawn straight into an empty area ends too.
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    gallery->knob.slider.drawMidiCCNumber (g, {}, 50.0f);
    manager.getState().setProperty (learnId, false, nullptr);
}

TEST (GalleryLifetime, FiftyCyclesWithDeliveriesPending)
{
    TemporaryConfigHome configHome;
    GalleryImages images;
    VellixAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    const juce::String written[] = { ids::ReverbMix, ids::ReverbMix + "LfoDepth", ids::ReverbMix + "EnvAmp", ids::ReverbDecay + "LfoDepth",
                                     ids::DelayState, ids::BendRange, ids::DelaySync, ids::Step1Velocity };

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        auto gallery = std::make_unique<Gallery> (processor);

        // Automation on another thread leaves deliveries pending for the message thread...
        std::thread automation ([&]
                                {
                                    for (const auto& id : written)
                                        tree.getParameter (id)->setValueNotifyingHost ((float) ((cycle * 7) % 11) / 10.0f); });
        automation.join();

        if (cycle % 2 == 0)
            processor.getMidiCCManager().getState().setProperty (learnId, cycle % 4 == 0, nullptr);

        // ...which must not reach the controls once they are gone.
        gallery.reset();
        pump (2);
    }

    processor.getMidiCCManager().getState().setProperty (learnId, false, nullptr);
    pump (50);
}
} // namespace vellix::test
