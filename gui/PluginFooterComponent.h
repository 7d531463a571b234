#pragma once

#include "gui/DrawableButton.h"
#include "gui/HeaderComponent_LookAndFeel.h"
#include "plugin/MidiCCManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel::gui
{
/** The strip along the bottom of the editor frame: tuning control and tempo read-out on the
    left; MIDI learn ("CC"), "Clear" (shown only while learning), undo and redo on the right.
    The learn toggle writes `learn` of the mapping tree and follows it back. The sliders get
    their ranges and actions from the product's footer. Message thread only.

*/
class PluginFooterComponent : public juce::Component,
                              private juce::ValueTree::Listener
{
public:
    PluginFooterComponent (juce::AudioProcessorValueTreeState& treeState, bool);
    ~PluginFooterComponent() override;

    /** Connects learn and Clear to the mapping store and follows its tree; once, with a store
        that outlives the footer. */
    void setMidiCCManager (zandrel::MidiCCManager* manager);

    /** The tuning fork's hook; nothing here. */
    virtual void tuningForkClicked (bool) { }

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::AudioProcessorValueTreeState& treeState;
    HeaderComponent_LookAndFeel headerLookAndFeel;
    juce::Slider tuningSlider, tempoSlider;
    juce::DrawablePath tempoIcon;
    juce::Rectangle<float> tempoIconArea;
    DrawableButton forkButton;
    DrawableButton undoButton, redoButton;
    juce::TextButton midiLearnButton, clearMappingsButton;
    zandrel::MidiCCManager* midiCCManager = nullptr;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void showLearnState (bool learning);

    JUCE_DECLARE_NON_COPYABLE (PluginFooterComponent)
};
} // namespace zandrel::gui
