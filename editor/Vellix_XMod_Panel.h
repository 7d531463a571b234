#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class XModClipboard;

/** The cross-modulation panel of the effects strip, as far as the synth and effect panels
    need it: it holds the parameter whose envelope and LFO are being edited, which a press
    on any cross-modulatable control selects, and remembers it in the processor's clipboard
    so that a reopened editor starts with it. Its sub-panels are built on top of this.
    Message thread only. */
class Vellix_XMod_Panel : public juce::Component
{
public:
    Vellix_XMod_Panel (juce::AudioProcessorValueTreeState& tree, XModClipboard& clipboard);
    ~Vellix_XMod_Panel() override;

    /** Makes the parameter the target. An identifier that names no host parameter changes
        nothing: the panel keeps editing its previous target. */
    void updateAttachments (juce::StringRef parameterID);

    const juce::String& getSelectedParameterID() const noexcept { return selectedParameterID; }

    /** Told after the target has changed. */
    std::function<void (const juce::String&)> onTargetChanged;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    XModClipboard& clipboard;
    juce::String selectedParameterID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vellix_XMod_Panel)
};
