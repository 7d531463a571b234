#include "editor/Vellix_XMod_Parameter_Display.h"

#include "parameters/ModulatorParameterBase.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"

#include <cmath>
#include <optional>
#include <utility>

namespace
{
constexpr juce::uint8 dimAlpha = 0xb2;

const zandrel::ModulatorParameterBase* asSubParameter (const juce::RangedAudioParameter* parameter)
{
    return dynamic_cast<const zandrel::ModulatorParameterBase*> (parameter);
}

juce::String withoutLetters (const juce::String& typed)
{
    return typed.removeCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ").trim();
}

juce::Colour colourFor (const juce::Component& c, int colourId)
{
    return c.isColourSpecified (colourId) || c.getLookAndFeel().isColourSpecified (colourId)
        ? c.getLookAndFeel().findColour (colourId)
        : juce::Colours::black;
}
} // namespace

Vellix_XMod_Parameter_Display::Vellix_XMod_Parameter_Display (juce::AudioProcessorValueTreeState& tree, XModType type)
    : Parameter_Display (tree)
    , xmodType (type)
{
    labelFont = juce::Font ("Sintony", 12.0f, juce::Font::plain);
    valueLabel.onValueEdited = [this]
    { valueTyped(); };
    addListeners();
    initLabelText();
}

Vellix_XMod_Parameter_Display::~Vellix_XMod_Parameter_Display()
{
    removeListeners();
}

juce::StringArray Vellix_XMod_Parameter_Display::subParameterIDs (const juce::RangedAudioParameter* parameter,
                                                                  const juce::AudioProcessorValueTreeState& tree,
                                                                  XModType type)
{
    juce::StringArray ids;

    // Only a modulatable base parameter, one that has the sub-parameters, has a list.
    if (parameter == nullptr || asSubParameter (parameter) != nullptr)
        return ids;

    const auto base = parameter->getParameterID();

    if (tree.getParameter (base + ParameterIDs::LfoDepth) == nullptr)
        return ids;

    for (size_t i = 0; i < ParameterIDs::XModParamSuffixArray.size(); ++i)
    {
        const auto& suffix = ParameterIDs::XModParamSuffixArray[i];
        const auto isLfo = suffix.startsWith ("Lfo");

        if (isLfo == (type == XLFO))
            ids.add (base + suffix);
    }

    return ids;
}

void Vellix_XMod_Parameter_Display::addListeners()
{
    for (auto* p : parameterTree.processor.getParameters())
        for (const auto& id : subParameterIDs (dynamic_cast<juce::RangedAudioParameter*> (p), parameterTree, xmodType))
            parameterTree.addParameterListener (id, this);
}

void Vellix_XMod_Parameter_Display::removeListeners()
{
    for (auto* p : parameterTree.processor.getParameters())
        for (const auto& id : subParameterIDs (dynamic_cast<juce::RangedAudioParameter*> (p), parameterTree, xmodType))
            parameterTree.removeParameterListener (id, this);
}

void Vellix_XMod_Parameter_Display::initLabelText()
{
    nameLabel.setEditable (false, false, false);
    nameLabel.setWantsKeyboardFocus (false);
    setBright (false);
    reset();
}

void Vellix_XMod_Parameter_Display::reset()
{
    // What changed before (a patch load changes the sub-parameters of every parameter) is
    // over: the display names what its controls edit.
    stopTimer();
    nameLabel.setText (target != nullptr ? target->getName (50) : juce::String(), juce::dontSendNotification);
    valueLabel.setText ({}, juce::dontSendNotification);
    valueLabel.setVisible (false);
    layoutLabels();
    setBright (false);
    repaint();
}

void Vellix_XMod_Parameter_Display::setTarget (juce::RangedAudioParameter* targetParameter)
{
    target = targetParameter;
}

juce::Colour Vellix_XMod_Parameter_Display::lookColour() const
{
    return colourFor (*this, textColourId);
}

void Vellix_XMod_Parameter_Display::setBright (bool bright)
{
    const auto colour = lookColour().withAlpha (bright ? (juce::uint8) 0xff : dimAlpha);
    nameLabel.setColour (textColourId, colour);
    valueLabel.setColour (textColourId, colour);
}

bool Vellix_XMod_Parameter_Display::isBright() const
{
    return nameLabel.findColour (textColourId).getAlpha() == 0xff;
}

void Vellix_XMod_Parameter_Display::handleAsyncUpdate()
{
    // What the user is typing belongs to the parameter shown: a change elsewhere neither
    // replaces it nor restarts the time-out.
    if (valueLabel.isBeingEdited())
        return;

    takeReportedChange();
    auto* parameter = currentParameter.load();
    const auto* sub = asSubParameter (parameter);

    if (sub == nullptr)
        return;

    const auto wasBusy = isUpdating.exchange (true);
    nameLabel.setText (sub->modulatorName + ": ", juce::dontSendNotification);
    valueLabel.setText (parameter->getText (parameter->convertTo0to1 ((float) currentValue.load()), 6), juce::dontSendNotification);
    valueLabel.setVisible (true);
    layoutLabels();
    setBright (true);
    startTimer (displayTimeMs);
    isUpdating.store (wasBusy);
}

void Vellix_XMod_Parameter_Display::displayParamName()
{
    // The target's name, even when the last change was another parameter's sub-parameter:
    // the controls beside the display edit the target.
    if (target != nullptr)
        nameLabel.setText (target->getName (50), juce::dontSendNotification);
    else if (const auto* sub = asSubParameter (currentParameter.load()))
        nameLabel.setText (sub->baseName, juce::dontSendNotification);
    else
        return;

    valueLabel.setVisible (false);
    layoutLabels();
}

void Vellix_XMod_Parameter_Display::timerCallback()
{
    // A value being typed stays until the editor closes, which starts the time again.
    if (valueLabel.isBeingEdited())
        return;

    displayParamName();
    setBright (false);
    stopTimer();
}

void Vellix_XMod_Parameter_Display::sliderClicked (VOReze_Slider* slider)
{
    if (slider != nullptr)
        parameterChanged (slider->getName(), (float) slider->getValue());
}

void Vellix_XMod_Parameter_Display::resized()
{
    layoutLabels();
}

void Vellix_XMod_Parameter_Display::layoutLabels()
{
    auto font = labelFont.withHeight (0.55f * (float) getHeight());
    const auto available = getWidth() > 20 ? getWidth() - 20 : 0;
    const auto showsValue = valueLabel.isVisible();

    // Each label needs its text's width plus its own insets. The value keeps at least room for
    // seven capitals; a resting display gives the whole width to the name. Texts that would
    // not fit together are drawn smaller rather than cut.
    const auto widthOf = [] (const juce::Font& f, const juce::Label& label, const juce::String& text)
    { return (int) std::ceil (f.getStringWidthFloat (text)) + label.getBorderSize().getLeftAndRight(); };

    const auto needed = [&] (const juce::Font& f)
    {
        const auto value = showsValue ? juce::jmax (widthOf (f, valueLabel, valueLabel.getText()), widthOf (f, valueLabel, "XXXXXXX")) : 0;
        return std::pair<int, int> { widthOf (f, nameLabel, nameLabel.getText()), value };
    };

    if (const auto [nameWidth, valueWidth] = needed (font); nameWidth + valueWidth > available && available > 0)
    {
        // The insets keep their size: only the texts' share shrinks, with a little room for
        // widths that do not scale exactly with the height.
        const auto insets = nameLabel.getBorderSize().getLeftAndRight() + (showsValue ? valueLabel.getBorderSize().getLeftAndRight() : 0);
        const auto texts = (float) (nameWidth + valueWidth - insets);
        font = font.withHeight (font.getHeight() * juce::jmax (0.0f, 0.97f * (float) (available - insets) / texts));
    }

    nameLabel.setFont (font);
    valueLabel.setFont (font);

    const auto valueWidth = juce::jmin (available, needed (font).second);
    valueLabel.setBounds (10 + available - valueWidth, 0, valueWidth, getHeight());
    nameLabel.setBounds (10, 0, available - valueWidth, getHeight());
}

bool Vellix_XMod_Parameter_Display::isAcceptableEntry (const juce::String& typed)
{
    const auto t = withoutLetters (typed);

    // An empty entry or one of letters only would reach the text conversion as nothing: a
    // typed value must hold a number. A note length holds none: "8th" on an amount is not 8.
    if (t.isEmpty() || zandrel::TypedNumbers::isMusicalValue (typed))
        return false;

    auto text = t.getCharPointer();
    juce::CharacterFunctions::readDoubleValue (text);
    return text.isEmpty();
}

VOReze_Slider* Vellix_XMod_Parameter_Display::controlFor (const juce::RangedAudioParameter& parameter) const
{
    VOReze_Slider* found = nullptr;

    // The sub-panel names each of its controls after the sub-parameter it is bound to.
    for (auto* sibling : getParentComponent() != nullptr ? getParentComponent()->getChildren() : juce::Array<juce::Component*>())
        if (auto* slider = dynamic_cast<VOReze_Slider*> (sibling); slider != nullptr && slider->getName() == parameter.getParameterID())
            found = slider;

    return found;
}

void Vellix_XMod_Parameter_Display::valueTyped()
{
    const auto raw = valueLabel.getText();
    auto* parameter = currentParameter.load();

    // The parameter's own reader first, as a host reads a typed text ("1/4 t", "0,25 s",
    // "250ms"); only a text it finds no value in is cut down to its plain number.
    auto read = parameter != nullptr ? zandrel::ProcessorParameterBase::readTypedValue (parameter, raw) : std::nullopt;

    if (parameter != nullptr && ! read.has_value() && isAcceptableEntry (raw))
        read = parameter->getValueForText (withoutLetters (raw));

    if (read.has_value())
    {
        auto v = *read;

        // A synced time takes the notch its control snaps to.
        if (auto* control = controlFor (*parameter))
        {
            const auto typed = parameter->convertFrom0to1 (v);

            if (const auto snapped = (float) control->typedValue (typed); snapped != typed)
                v = parameter->convertTo0to1 (snapped);
        }

        parameter->setValue (v);
        parameter->sendValueChangedMessageToListeners (v);
        return;
    }

    handleAsyncUpdate();
}

//==============================================================================
Vellix_Selected_XMod_Parameter_Display::Vellix_Selected_XMod_Parameter_Display (juce::AudioProcessorValueTreeState& tree,
                                                                                const juce::String& id)
    : Parameter_Display (tree)
    , parameterID (id)
{
    initLabelText();
}

Vellix_Selected_XMod_Parameter_Display::~Vellix_Selected_XMod_Parameter_Display() = default;

void Vellix_Selected_XMod_Parameter_Display::initLabelText()
{
    nameLabel.setEditable (false, false, false);
    nameLabel.setWantsKeyboardFocus (false);

    // The target is named from the start, also when it was held over from an earlier editor.
    if (auto* parameter = parameterTree.getParameter (parameterID))
    {
        currentParameter.store (parameter);
        currentValue.store (parameter->convertFrom0to1 (parameter->getValue()));
        nameLabel.setText (parameter->getName (50), juce::dontSendNotification);
    }

    timerCallback();
}

void Vellix_Selected_XMod_Parameter_Display::showParameter (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameterChanged (parameter->getParameterID(), 0.0f);
}

void Vellix_Selected_XMod_Parameter_Display::handleAsyncUpdate()
{
    takeReportedChange();
    auto* parameter = currentParameter.load();

    if (parameter == nullptr)
        return;

    const auto wasBusy = isUpdating.exchange (true);
    nameLabel.setText (parameter->getName (50), juce::dontSendNotification);
    nameLabel.setColour (textColourId, colourFor (*this, textColourId).withAlpha ((juce::uint8) 0xff));
    startTimer (displayTimeMs);
    isUpdating.store (wasBusy);
}

void Vellix_Selected_XMod_Parameter_Display::timerCallback()
{
    nameLabel.setColour (textColourId, colourFor (*this, textColourId).withAlpha (dimAlpha));
    stopTimer();
}

bool Vellix_Selected_XMod_Parameter_Display::isBright() const
{
    return nameLabel.findColour (textColourId).getAlpha() == 0xff;
}

void Vellix_Selected_XMod_Parameter_Display::resized()
{
    nameLabel.setBounds (getLocalBounds());
    labelFont = juce::Font ("Sintony", 0.55f * (float) getHeight(), juce::Font::plain);
    nameLabel.setFont (labelFont);
    nameLabel.setJustificationType (juce::Justification::centred);
}
