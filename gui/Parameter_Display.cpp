/*
 * Carries parameter changes from any thread to the message thread and shows them as a name label
 * and a value label. parameterChanged packs the parameter's index and plain value into one 64-bit
 * word in `reported`. On the message thread it then calls handleAsyncUpdate at once; on other
 * threads it triggers an async update. handleAsyncUpdate takes the newest word into
 * currentParameter and currentValue, writes both labels and restarts the timer. While BusyFlag
 * holds isUpdating during those writes and in setText, parameterChanged drops incoming changes.
 */
#include "gui/Parameter_Display.h"

#include "parameters/ReadoutPrecision.h"

#include <cstring>

namespace zandrel::gui
{
namespace
{
/** Raises the flag for a scope and puts its earlier value back. */
struct BusyFlag
{
    // exchange saves the flag's earlier value, so a nested BusyFlag puts back true and the outer
    // scope keeps the flag raised until it ends.
    explicit BusyFlag (std::atomic<bool>& f)
        : flag (f)
        , previous (f.exchange (true))
    {
    }
    ~BusyFlag() { flag.store (previous); }
    std::atomic<bool>& flag;
    const bool previous;
};
} // namespace

// The label holds a reference to the display's currentParameter atomic, so an edit callback sees
// whatever handleAsyncUpdate last stored.
Parameter_Display::ParamValueLabel::ParamValueLabel (Parameter_Display& owner)
    : currentParameter (owner.currentParameter)
    , display (owner)
{
}

// What a typed value does is left to onValueEdited; with none set, an edit changes only the
// label's text.
void Parameter_Display::ParamValueLabel::textWasEdited()
{
    if (onValueEdited != nullptr)
        onValueEdited();
}

// The timer stays stopped while the text editor is open, and is restarted with displayTimeMs when
// the editor closes.
void Parameter_Display::ParamValueLabel::editorShown (juce::TextEditor*)
{
    display.stopTimer();
}

void Parameter_Display::ParamValueLabel::editorAboutToBeHidden (juce::TextEditor*)
{
    display.startTimer (display.displayTimeMs);
}

//==============================================================================
Parameter_Display::Parameter_Display (juce::AudioProcessorValueTreeState& tree)
    : parameterTree (tree)
    , valueLabel (*this)
{
    labelFont = juce::LookAndFeel::getDefaultLookAndFeel().getLabelFont (nameLabel);
    addAndMakeVisible (nameLabel);
    addChildComponent (valueLabel);
    valueLabel.setEditable (true, false, false);
    valueLabel.setJustificationType (juce::Justification::right);
}

Parameter_Display::~Parameter_Display()
{
    // Both are stopped before members are destroyed, so no async update or timer callback reaches
    // a half-destroyed display.
    cancelPendingUpdate();
    stopTimer();
}

juce::uint64 Parameter_Display::pack (int parameterIndex, float plainValue) noexcept
{
    // Index + 1 so that an all-zero word stands for "nothing reported".
    juce::uint32 bits;
    // The float's bits are copied, not converted, so unpack returns exactly the same value; e.g.
    // index 3 and 0.5f pack to 0x000000043f000000.
    std::memcpy (&bits, &plainValue, sizeof (bits));
    return ((juce::uint64) (juce::uint32) (parameterIndex + 1) << 32) | bits;
}

void Parameter_Display::unpack (juce::uint64 word, int& parameterIndex, float& plainValue) noexcept
{
    // A high half of 0 gives -1, which takeReportedChange turns into no parameter.
    parameterIndex = (int) (juce::uint32) (word >> 32) - 1;
    const auto bits = (juce::uint32) (word & 0xffffffffu);
    std::memcpy (&plainValue, &bits, sizeof (plainValue));
}

void Parameter_Display::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (isUpdating.load())
        return;

    auto* parameter = parameterTree.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    // Only the newest pair is kept: a pair not yet taken is overwritten by the next report.
    reported.store (pack (parameter->getParameterIndex(), newValue));

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void Parameter_Display::takeReportedChange()
{
    const auto word = reported.load();

    // The word is not cleared after it is read, so later updates take the same pair again; it is
    // zero only before the first report.
    if (word == 0)
        return;

    int index = -1;
    float value = 0.0f;
    unpack (word, index, value);

    const auto& parameters = parameterTree.processor.getParameters();
    // An index outside the processor's list, or a parameter that is not a RangedAudioParameter,
    // stores nullptr and leaves the labels unchanged.
    auto* parameter = juce::isPositiveAndBelow (index, parameters.size())
        ? dynamic_cast<juce::RangedAudioParameter*> (parameters[index])
        : nullptr;

    currentParameter.store (parameter);
    currentValue.store ((double) value);
}

void Parameter_Display::handleAsyncUpdate()
{
    takeReportedChange();
    auto* parameter = currentParameter.load();

    if (parameter == nullptr)
        return;

    const BusyFlag busy (isUpdating);
    nameLabel.setText (parameter->getName (50) + ": ", juce::dontSendNotification);
    valueLabel.setVisible (true);
    // The stored value is plain, so it is converted to 0..1 before getText, which formats it in at
    // most 5 characters.
    valueLabel.setText (ReadoutPrecision::withUnit (parameter->getText (parameter->convertTo0to1 ((float) currentValue.load()), 5),
                                                    parameter->getLabel()),
                        juce::dontSendNotification);
    startTimer (4000);
}

void Parameter_Display::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The name gets 70% of the width and the value the rest; e.g. w = 300 gives 210 and 90, and h
    // = 30 gives a 15-point font.
    const auto nameWidth = juce::jmin (w, (int) (0.7 * w));

    nameLabel.setBounds (0, 0, nameWidth, h);
    valueLabel.setBounds (nameWidth, 0, w - nameWidth, h);

    const auto font = labelFont.withHeight (0.5f * (float) h);
    nameLabel.setFont (font);
    valueLabel.setFont (font);
}

void Parameter_Display::setText (juce::String newText)
{
    const BusyFlag busy (isUpdating);
    displayText = newText;
    nameLabel.setText (displayText, juce::dontSendNotification);
    valueLabel.setText ({}, juce::dontSendNotification);
    // The value label is emptied and hidden, so the plain text takes the name label alone.
    valueLabel.setVisible (false);
}
} // namespace zandrel::gui
