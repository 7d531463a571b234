#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace zandrel::gui
{
/** Shows which watched parameter changed and its value, for a while, with the value
    editable. Subclasses choose the parameters, the idle texts and what a typed value does.

    Parameter changes arrive on any thread; the parameter and its value travel together in
    one atomic word to the message thread, so a shown value always belongs to the shown
    parameter. Labels are touched on the message thread only.
*/
class Parameter_Display : public juce::Component,
                          public juce::AudioProcessorValueTreeState::Listener,
                          public juce::AsyncUpdater,
                          public juce::Timer
{
public:
    explicit Parameter_Display (juce::AudioProcessorValueTreeState& tree);
    ~Parameter_Display() override;

    virtual void addListeners() = 0;
    virtual void removeListeners() = 0;
    virtual void initLabelText() = 0;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override { }
    void resized() override;

    /** Shows a plain text instead of a parameter. */
    void setText (juce::String newText);

    class ParamValueLabel : public juce::Label
    {
    public:
        explicit ParamValueLabel (Parameter_Display& display);

        void textWasEdited() override;
        void editorShown (juce::TextEditor*) override;
        void editorAboutToBeHidden (juce::TextEditor*) override;

        std::function<void()> onValueEdited;
        std::atomic<juce::RangedAudioParameter*>& currentParameter;
        Parameter_Display& display;
    };

    /** One parameter index and plain value in one word, and back. */
    static juce::uint64 pack (int parameterIndex, float plainValue) noexcept;
    static void unpack (juce::uint64 word, int& parameterIndex, float& plainValue) noexcept;

    juce::AudioProcessorValueTreeState& parameterTree;
    juce::Label nameLabel;
    std::atomic<bool> isUpdating { false };
    std::atomic<juce::RangedAudioParameter*> currentParameter { nullptr };
    std::atomic<double> currentValue { 0.0 };
    juce::String displayText;
    juce::Font labelFont;
    int displayTimeMs = 4000;
    ParamValueLabel valueLabel;

protected:
    /** Takes the newest reported pair into currentParameter and currentValue. */
    void takeReportedChange();

private:
    // Any thread -> message thread: the newest change; an empty word means none.
    std::atomic<juce::uint64> reported { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter_Display)
};
} // namespace zandrel::gui
