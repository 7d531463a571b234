/*
 * Shows four rotary knobs in a row, each with a label beneath, and renames the labels from the
 * macro labels of whichever entry the metadata manager reports as selected. The section registers
 * as a listener on that manager for its whole lifetime. A pending async update only repaints the
 * knobs.
 */
#include "browser/VOReze_UPB_MacroSection.h"

#include "gui/UPB_StyleSheet.h"
#include "patchlibrary/PatchBrowserIDs.h"

VOReze_UPB_MacroSection::VOReze_UPB_MacroSection (VOReze_UPB_MDL_Manager* library)
    : metadataLibrary (library)
{
    // Knob and label n share the component ID n, from 1 to 4, and each knob turns continuously
    // from 0 to 1.
    for (int i = 0; i < 4; ++i)
    {
        const auto n = juce::String (i + 1);
        auto& knob = knobs[(size_t) i];
        addAndMakeVisible (knob);
        knob.setName ("Macro" + n);
        knob.setComponentID (n);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (0.0, 1.0, 0.0);

        auto& label = labels[(size_t) i];
        addAndMakeVisible (label);
        label.setText ("MACRO " + n, juce::dontSendNotification);
        label.setComponentID (n);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (UPB_StyleSheet::getOswaldFont());
    }

    // A null manager leaves the labels at their defaults. Otherwise the manager must outlive the
    // section, because the destructor unregisters from it.
    if (metadataLibrary != nullptr)
        metadataLibrary->listeners.add (this);
}

VOReze_UPB_MacroSection::~VOReze_UPB_MacroSection()
{
    if (metadataLibrary != nullptr)
        metadataLibrary->listeners.remove (this);
}

juce::String VOReze_UPB_MacroSection::labelFor (const juce::ValueTree& entry, int n)
{
    // The index is clamped to 0..3, so an n outside 1 to 4 reads the stored label of the nearest
    // macro.
    const auto text = entry[macroLabelID[(size_t) juce::jlimit (0, 3, n - 1)]].toString();
    return text.isNotEmpty() ? text : "Macro " + juce::String (n);
}

void VOReze_UPB_MacroSection::setLabels (const juce::ValueTree& entry)
{
    for (int i = 0; i < 4; ++i)
        labels[(size_t) i].setText (labelFor (entry, i + 1), juce::dontSendNotification);
}

void VOReze_UPB_MacroSection::nodeSelected (juce::ValueTree& entry)
{
    // Only an entry with a true selected flag renames the labels; any other notification leaves
    // them as they are.
    if ((bool) entry[selectedID])
        setLabels (entry);
}

void VOReze_UPB_MacroSection::handleAsyncUpdate()
{
    for (auto& knob : knobs)
        knob.repaint();
}

void VOReze_UPB_MacroSection::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

void VOReze_UPB_MacroSection::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // a is an eighth of the width, so the centres at a, 3a, 5a and 7a fall in the middle of each
    // quarter. At 400 by 100 pixels the knobs are 80 pixels square, centred at x = 50, 150, 250
    // and 350 and y = 40, and the 80 by 20 labels centre at y = 87.
    const auto a = (int) (w * 0.125f);
    const auto c = (int) (h * 0.8f);
    const auto yk = (int) (h * 0.4f);
    const auto e = (int) (h * 0.2f);
    const auto yl = (int) (h * 0.875f);

    for (int n = 1; n <= 4; ++n)
    {
        knobs[(size_t) n - 1].setSize (c, c);
        knobs[(size_t) n - 1].setCentrePosition ((2 * n - 1) * a, yk);
        labels[(size_t) n - 1].setSize (c, e);
        labels[(size_t) n - 1].setCentrePosition ((2 * n - 1) * a, yl);
    }
}
