/*
 * Runs the performance column. Pad movements become the processor's shared pitch-bend and
 * mod-wheel values, and the hold switch writes keyboard hold. Paint draws bars for the bend and
 * mod-wheel values in force. Changes come back through valueChanged, which syncs the hold switch
 * and repaints. The bend-range lock and the sequencer view are stored in the processor's state
 * tree, and valueTreePropertyChanged copies them into the controls. The constructor's tree, value
 * and hold-switch listeners are removed in the destructor, so additions to one need matching
 * removals in the other.
 */
#include "editor/Vellix_Global_Effect_Panel.h"

#include "editor/Vellix_UndoStep.h"
#include "gui/Paths.h"
#include "gui/ShownValue.h"
#include "layout/StyleSheet.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "plugin/VellixAudioProcessor.h"

#include <cmath>

namespace SN = Constants::StateNodes;

namespace
{
// componentValueChanged tells the pads apart by these names alone, so they must stay distinct and
// match the names the constructor assigns.
const juce::String bendFlatName { "PPC Bend Flat Slider" };
const juce::String bendSharpName { "PPC Bend Sharp Slider" };
const juce::String lfoDepthName { "PPC LFO Depth Slider" };
} // namespace

Vellix_Global_Effect_Panel::Vellix_Global_Effect_Panel (VellixAudioProcessor& p, juce::AudioProcessorValueTreeState& tree,
                                                        juce::ValueTree& state, VOReze_UPB_AlertManager&,
                                                        juce::Component& reference, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , processor (p)
    , processorData (&state)
    , bendRangeKnob (Paths::Images.getImage ("3D/vellix-displays/bend-range.png"), 24)
    , seqArpLamp (Paths::Images.getImage ("3D/vellix-LED-red.png"))
    , bendRangeLockSwitch (Paths::Images.getImage ("Lock-closed-39x39.png"), Paths::Images.getImage ("Lock-open-39x39.png"))
    , holdSwitch (Paths::Images.getImage ("3D/vellix-orange-switch.png"))
    , vintageKnob (Paths::Images.getImage ("3D/vellix-big-knob.png"), Paths::Images.getImage ("3D/vellix-bigknob-glow-dark.png"))
    , mappingTree (p.getMidiCCManager().getState())
{
    // Children are placed relative to the top-left of the PerformancePanel table entry.
    ownLayoutKey = "PerformancePanel";

    // The lamp only shows state: clicks neither toggle it nor reach it, so only the
    // sequencer/arpeggiator mode drives it.
    seqArpLamp.setClickingTogglesState (false);
    seqArpLamp.setName ("SeqArpLamp");
    sequencerViewSwitch.setName (SN::SequencerVisible.toString());
    bendRangeLockSwitch.imageSwitch.setName (SN::BendRangeLock.toString());

    // mappingTree is the mapping store's state. Its changes and the processor tree's arrive in
    // valueTreePropertyChanged, which acts only on the lock and view keys.
    mappingTree.addListener (this);
    processorData->addListener (this);
    processor.getPitchBendValue().addListener (this);
    processor.getModWheelValue().addListener (this);
    processor.getKeyboardHoldValue().addListener (this);

    // Vintage gets the value pop-up; bend range, bound below, does not.
    Vellix_GUI_Base::initialiseFilmstrip (vintageKnob, ParameterIDs::Vintage, true);

    addAndMakeVisible (holdSwitch.imageSwitch);
    holdSwitch.imageSwitch.setName (SN::KeyboardHold.toString());
    holdSwitch.imageSwitch.addListener (this);

    if (midiCCManager != nullptr)
        holdSwitch.imageSwitch.setMidiCCManager (*midiCCManager);

    holdSwitch.imageSwitch.setLookAndFeel (&onOffRockerLook);

    addAndMakeVisible (sequencerViewSwitch);
    addAndMakeVisible (seqArpLamp);
    seqArpLamp.setInterceptsMouseClicks (false, false);

    // The lamp is lit for every mode that does not round to 1. Example: 0.0 or 2.0 lights it,
    // while 1.0 or 0.6 leaves it dark.
    seqArpFollower.attachToValueTreeParameter (
        tree.getParameter (ParameterIDs::SeqArpMode),
        [this] (float mode)
        { seqArpLamp.setToggleState (juce::roundToInt (mode) != 1, juce::dontSendNotification); },
        true);

    sequencerViewSwitch.onValueChange = [this]
    {
        // The rounded switch position is stored as a double with no undo manager, so changing the
        // view is never an undo step.
        processorData->setProperty (SN::SequencerVisible, (double) juce::roundToInt (sequencerViewSwitch.getValue()), nullptr);
    };

    Vellix_GUI_Base::initialiseFilmstrip (bendRangeKnob, ParameterIDs::BendRange, false);

    // The overlay starts hidden; valueTreePropertyChanged shows it only while the lock is on.
    addChildComponent (bendRangeLockOverlay);
    addAndMakeVisible (bendRangeLockSwitch.imageSwitch);
    bendRangeLockSwitch.imageSwitch.setClickingTogglesState (true);
    bendRangeLockSwitch.imageSwitch.onClick = [this]
    { writeBendRangeLock(); };
    bendRangeLockSwitch.imageSwitch.setLookAndFeel (&lockLook);

    // Pad movements arrive in componentValueChanged.
    for (auto* pad : { &bendFlatPad, &lfoDepthPad, &bendSharpPad })
        pad->addListener (this);

    bendFlatPad.setName (bendFlatName);
    bendSharpPad.setName (bendSharpName);
    lfoDepthPad.setName (lfoDepthName);
    // The bend pads span -1..1 to match bendPositionFor, and the vibrato pad spans the mod wheel's
    // 0..127.
    bendFlatPad.range = { -1.0f, 1.0f };
    bendSharpPad.range = { -1.0f, 1.0f };
    lfoDepthPad.range = { 0.0f, 127.0f };

    addAndMakeVisible (bendFlatPad);
    addAndMakeVisible (bendSharpPad);
    addAndMakeVisible (lfoDepthPad);

    // The hold switch and the bars start from the values in force.
    valueChanged (&processor.getKeyboardHoldValue());

    // Each mapping-tree property is replayed as a change. Only BendRangeLock and SequencerVisible
    // act, and only if that tree holds them.
    for (int i = 0; i < mappingTree.getNumProperties(); ++i)
        valueTreePropertyChanged (mappingTree, mappingTree.getPropertyName (i));
}

Vellix_Global_Effect_Panel::~Vellix_Global_Effect_Panel()
{
    mappingTree.removeListener (this);
    processorData->removeListener (this);
    processor.getPitchBendValue().removeListener (this);
    processor.getModWheelValue().removeListener (this);
    processor.getKeyboardHoldValue().removeListener (this);
    // lockLook is declared after the lock switch and is destroyed before it, so the switch is
    // detached from it first.
    bendRangeLockSwitch.imageSwitch.setLookAndFeel (nullptr);
    holdSwitch.imageSwitch.setLookAndFeel (nullptr);
    sequencerViewSwitch.setLookAndFeel (nullptr);
    holdSwitch.imageSwitch.removeListener (this);
}

int Vellix_Global_Effect_Panel::bendPositionFor (float padValue) noexcept
{
    // The pad value is clamped to -1..1 and scaled by 8191.5 about 8192. Example: 1.0 gives 8192 +
    // lround(8191.5) = 16384, which is clamped to 16383. -1.0 gives 0, and 0 gives 8192.
    const auto v = juce::jlimit (-1.0f, 1.0f, padValue);
    return juce::jlimit (0, 16383, 8192 + (int) std::lround ((double) v * 8191.5));
}

float Vellix_Global_Effect_Panel::bendBarFraction (int position) noexcept
{
    // Each side is divided by its own distance to the end, so both ends reach full scale. Example:
    // 16383 gives 8191/8191 = 1, 0 gives -8192/8192 = -1, and positions outside 0..16383 are
    // clamped first.
    const auto offset = juce::jlimit (0, 16383, position) - 8192;
    return offset >= 0 ? (float) offset / 8191.0f : (float) offset / 8192.0f;
}

void Vellix_Global_Effect_Panel::writeBendRangeLock()
{
    // Its own undo step, not a part of whatever was edited before.
    inOwnUndoStep (valueTreeState, [this]
                   { processorData->setProperty (SN::BendRangeLock, bendRangeLockSwitch.imageSwitch.getToggleState(), valueTreeState.undoManager); });
}

void Vellix_Global_Effect_Panel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The processor's tree is also written on the audio thread (the tempo); only these
    // keys, which the message thread writes, reach components.
    if (property == SN::BendRangeLock)
    {
        // The switch is set without notification, so its onClick, and with it writeBendRangeLock,
        // does not run again.
        const bool locked = tree[property];
        bendRangeLockSwitch.imageSwitch.setToggleState (locked, juce::dontSendNotification);
        bendRangeLockOverlay.setVisible (locked);
    }
    else if (property == SN::SequencerVisible)
    {
        zandrel::gui::showValue (sequencerViewSwitch, (double) tree[property]);
    }
}

void Vellix_Global_Effect_Panel::valueChanged (zandrel::Value<int>* value)
{
    if (value == &processor.getKeyboardHoldValue())
        holdSwitch.imageSwitch.setToggleState (value->getValue() != 0, juce::dontSendNotification);

    // paint reads the bend and mod-wheel values directly, so a change to any of the three listened
    // values only needs a repaint.
    if (value == &processor.getKeyboardHoldValue() || value == &processor.getPitchBendValue()
        || value == &processor.getModWheelValue())
        repaint();
}

void Vellix_Global_Effect_Panel::buttonClicked (juce::Button* button)
{
    // Only the hold switch is handled here; any other button reporting to this listener is
    // ignored.
    if (button == nullptr || button->getName() != SN::KeyboardHold.toString())
        return;

    // The synthesiser hears the change through the value's notification and releases the
    // voices whose keys are up at the start of its next block.
    processor.getKeyboardHoldValue().setValue (button->getToggleState() ? 1 : 0);
}

void Vellix_Global_Effect_Panel::componentValueChanged (ZD_CustomComponent* pad)
{
    if (pad == nullptr)
        return;

    const auto name = pad->getName();

    // Both bend pads write the same pitch-bend value, so the last pad moved wins. The vibrato
    // value is truncated, then clamped: 63.9 gives 63.
    if (name == bendFlatName || name == bendSharpName)
        processor.getPitchBendValue().setValue (bendPositionFor (pad->value));
    else if (name == lfoDepthName)
        processor.getModWheelValue().setValue (juce::jlimit (0, 127, (int) pad->value));
    else
        return;

    // Unknown pads return before this point and cause no repaint.
    repaint();
}

void Vellix_Global_Effect_Panel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (StyleSheet::Green));

    // A mod-wheel value of 0 draws no bar.
    const auto m = (float) processor.getModWheelValue().getValue() / 127.0f;

    if (m != 0.0f)
    {
        // The mod-wheel bar grows outward from the middle of the span between the flat pad's left
        // edge and the sharp pad's right edge, 8 pixels below the flat pad. Example: a span of 200
        // at value 64 gives half = (int)(0.504 × 100) = 50, so the bar is 100 wide.
        const auto flat = bendFlatPad.getBounds();
        const auto span = bendSharpPad.getRight() - flat.getX();
        const auto centre = flat.getX() + span / 2;
        const auto half = (int) (m * (float) span * 0.5f);
        g.fillRect (centre - half, flat.getBottom() + 8, 2 * half, 8);
    }

    const auto b = bendBarFraction (processor.getPitchBendValue().getValue());

    if (b > 0.0f)
    {
        // The bend bar fills the overlap of the pad bounds, each reduced by 10 and 17 pixels. An
        // upward bend rises from the bottom of the sharp-side overlap, and a downward one hangs
        // from the top of the flat-side overlap. With no overlap, the height is 0 and nothing is
        // drawn.
        const auto gap = bendSharpPad.getBounds().reduced (10, 17).getIntersection (lfoDepthPad.getBounds().reduced (10, 17));
        const auto k = (int) (b * (float) gap.getHeight());
        g.fillRect (gap.getX(), gap.getBottom() - k, gap.getWidth(), k);
    }
    else if (b < 0.0f)
    {
        const auto gap = bendFlatPad.getBounds().reduced (10, 17).getIntersection (lfoDepthPad.getBounds().reduced (10, 17));
        const auto k = (int) (-b * (float) gap.getHeight());
        g.fillRect (gap.getX(), gap.getY(), gap.getWidth(), k);
    }
}

void Vellix_Global_Effect_Panel::resized()
{
    // Each child goes to its table entry less the PerformancePanel origin; a key missing from the
    // table gives empty bounds.
    placeFromTable (bendFlatPad, "PPCBendFlat");
    placeFromTable (lfoDepthPad, "PPCLfoDepth");
    placeFromTable (bendSharpPad, "PPCBendSharp");
    placeFromTable (holdSwitch.imageSwitch, "KeyboardHold");
    placeFromTable (sequencerViewSwitch, SN::SequencerVisible.toString());
    placeFromTable (seqArpLamp, "SeqArpLamp");
    placeFromTable (bendRangeKnob.slider, "BendRange");
    placeFromTable (bendRangeLockOverlay, "BendRangeLockOverlay");
    placeFromTable (bendRangeLockSwitch.imageSwitch, "bendRangeLock");
    placeFromTable (vintageKnob.slider, "Vintage");
}
