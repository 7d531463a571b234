#pragma once

#include "gui/Parameter_Display.h"
#include "gui/VOReze_Slider.h"

/** The value display of a cross-modulation sub-panel: at rest the dimmed name of the
    target, the parameter whose sub-parameters the sub-panel edits; for 4000 ms after any of
    its modulator's sub-parameters changed (by a control, automation, a press or a change of
    target), that sub-parameter's modulator name and value, bright and editable. Changes
    arrive on any thread through the base's single-word hand-over; everything else runs on
    the message thread. */
class Vellix_XMod_Parameter_Display : public zandrel::gui::Parameter_Display,
                                      public VOReze_Slider::Listener
{
public:
    enum XModType
    {
        XLFO = 0,
        XADSR = 1
    };

    Vellix_XMod_Parameter_Display (juce::AudioProcessorValueTreeState& tree, XModType type);
    ~Vellix_XMod_Parameter_Display() override;

    void resized() override;
    void addListeners() override;
    void removeListeners() override;
    void initLabelText() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void sliderClicked (VOReze_Slider* slider) override;

    /** Back to rest: the target's name, dimmed, without a value (blank while there is no
        target). */
    void reset();
    void displayParamName();

    /** The parameter whose sub-parameters the sub-panel's controls edit: the name shown at
        rest, whichever sub-parameter changed last. */
    void setTarget (juce::RangedAudioParameter* targetParameter);

    /** Whether the typed text is a plain number once letters are removed and it is trimmed;
        a musical value ("8th", "1/4") is none. */
    static bool isAcceptableEntry (const juce::String& typed);

    /** The sub-parameter identifiers of a modulatable parameter for one modulator. */
    static juce::StringArray subParameterIDs (const juce::RangedAudioParameter* parameter,
                                              const juce::AudioProcessorValueTreeState& tree, XModType type);

    bool isBright() const;
    void setBright (bool bright);

    const XModType xmodType;
    const int textColourId = juce::Label::textColourId;

private:
    juce::RangedAudioParameter* target = nullptr;

    void valueTyped();
    /** The sub-panel's control bound to the parameter, if there is one. */
    VOReze_Slider* controlFor (const juce::RangedAudioParameter& parameter) const;
    /** Places and sizes both labels for the texts they show. */
    void layoutLabels();
    juce::Colour lookColour() const;
};

/** The name of the cross-modulation target, from the start, bright for 4000 ms after each
    change of target and dimmed otherwise; it never shows a value. Message thread. */
class Vellix_Selected_XMod_Parameter_Display : public zandrel::gui::Parameter_Display,
                                               public VOReze_Slider::Listener
{
public:
    Vellix_Selected_XMod_Parameter_Display (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);
    ~Vellix_Selected_XMod_Parameter_Display() override;

    void resized() override;
    void addListeners() override { }
    void removeListeners() override { }
    void initLabelText() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Shows this parameter's name, bright. */
    void showParameter (juce::RangedAudioParameter* parameter);

    bool isBright() const;

    const int textColourId = juce::Label::textColourId;
    const juce::String parameterID;
};
