/*
 * Builds and drives the editor's bottom strip. The constructor makes both sliders rotary with no
 * text box, makes the tempo slider display-only, takes the tempo icon's outline from SVG data and,
 * only when the parameter tree has an undo manager, adds undo and redo buttons that call it.
 * setMidiCCManager then wires the learn toggle and Clear to the mapping store and listens to its
 * state tree. valueTreePropertyChanged keeps the toggle and Clear's visibility in step with the
 * store's learn flag. resized places every part from Vellix_EditorGeometry::layoutFooter.
 */
#include "gui/PluginFooterComponent.h"

#include "layout/Vellix_EditorGeometry.h"
#include "gui/HeaderIcons.h"
#include "parameters/StateNodes.h"

#include <cstring>

namespace zandrel::gui
{
namespace
{
const auto& learnID = Constants::StateNodes::MidiLearn;
using Colours = HeaderComponent_LookAndFeel::Colours;

// The length comes from strlen, so each icon's data must end with a null character and hold none
// before its end.
int svgSize (const char* svg) { return (int) std::strlen (svg); }
} // namespace

PluginFooterComponent::PluginFooterComponent (juce::AudioProcessorValueTreeState& tree, bool)
    : treeState (tree)
    , forkButton (HeaderIcons::tuneOn, svgSize (HeaderIcons::tuneOn), Colours::offWhite, HeaderIcons::tuneOffWide, svgSize (HeaderIcons::tuneOffWide), Colours::offWhite)
    , undoButton (HeaderIcons::undo, svgSize (HeaderIcons::undo), juce::Colours::white, Colours::offWhite, Colours::offWhite)
    , redoButton (HeaderIcons::redo, svgSize (HeaderIcons::redo), juce::Colours::white, Colours::offWhite, Colours::offWhite)
{
    setLookAndFeel (&headerLookAndFeel);

    for (auto* slider : { &tuningSlider, &tempoSlider })
    {
        slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*slider);
    }

    tuningSlider.setTooltip ("Tuning");
    // The tempo slider neither takes clicks nor is enabled; it only shows a value set elsewhere.
    tempoSlider.setInterceptsMouseClicks (false, false);
    tempoSlider.setEnabled (false);
    tempoSlider.setTooltip ("Tempo");

    // If the data cannot be parsed, the icon keeps an empty path and paint draws nothing in its
    // area.
    if (auto icon = juce::Drawable::createFromImageData (HeaderIcons::tempo, std::strlen (HeaderIcons::tempo)))
    {
        tempoIcon.setPath (icon->getOutlineAsPath());
        tempoIcon.setFill (Colours::offWhite);
    }

    addAndMakeVisible (forkButton);
    // The fork button is shown but lets clicks pass to whatever lies beneath it.
    forkButton.setInterceptsMouseClicks (false, false);

    if (auto* undoManager = treeState.undoManager)
    {
        undoButton.setTooltip ("Undo");
        addAndMakeVisible (undoButton);
        // The lambdas keep the raw undo manager pointer, so that manager must outlive these
        // buttons.
        undoButton.onClick = [undoManager]
        { undoManager->undo(); };
        redoButton.setTooltip ("Redo");
        addAndMakeVisible (redoButton);
        redoButton.onClick = [undoManager]
        { undoManager->redo(); };
    }
}

PluginFooterComponent::~PluginFooterComponent()
{
    // The look-and-feel is detached here, before the headerLookAndFeel member is destroyed; the
    // listener is removed only if a store was ever set.
    setLookAndFeel (nullptr);

    if (midiCCManager != nullptr)
        midiCCManager->getState().removeListener (this);
}

void PluginFooterComponent::setMidiCCManager (zandrel::MidiCCManager* manager)
{
    midiCCManager = manager;

    if (midiCCManager == nullptr)
        return;

    // Because clicking toggles the state before onClick runs, the toggle's new state is what is
    // written; the write passes the tree's undo manager, which may be null.
    midiLearnButton.onClick = [this]
    {
        auto tree = midiCCManager->getState();

        if (tree.isValid())
            tree.setProperty (learnID, midiLearnButton.getToggleState(), treeState.undoManager);
    };

    clearMappingsButton.onClick = [this]
    { midiCCManager->removeAllMappings(); };
    // Every change of learn, including this button's own write, comes back through
    // valueTreePropertyChanged.
    midiCCManager->getState().addListener (this);

    midiLearnButton.setButtonText ("CC");
    midiLearnButton.setClickingTogglesState (true);
    addAndMakeVisible (midiLearnButton);
    clearMappingsButton.setButtonText ("Clear");
    addChildComponent (clearMappingsButton);

    // The editor may open while learning is on: start from the stored state.
    showLearnState ((bool) midiCCManager->getState()[learnID]);
}

void PluginFooterComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Properties other than learn are ignored.
    if (property != learnID)
        return;

    showLearnState ((bool) tree[property]);

    // The parent is repainted as well, so anything else it draws sees the new learn state.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void PluginFooterComponent::showLearnState (bool learning)
{
    // dontSendNotification keeps this from running onClick and writing learn again.
    midiLearnButton.setToggleState (learning, juce::dontSendNotification);
    clearMappingsButton.setVisible (learning);
}

void PluginFooterComponent::resized()
{
    const auto l = Vellix_EditorGeometry::layoutFooter (getWidth(), getHeight());
    forkButton.setBounds (l.fork);
    tuningSlider.setBounds (l.tuning);
    tempoIconArea = l.tempoIcon;
    tempoSlider.setBounds (l.tempo);
    redoButton.setBounds (l.redo);
    undoButton.setBounds (l.undo);
    midiLearnButton.setBounds (l.learn);
    clearMappingsButton.setBounds (l.clear);
}

void PluginFooterComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff333335));

    // The inner area is inset 2 px at the sides and 5 px at top and bottom, clamped at 0; e.g. 400
    // by 40 gives (2, 5, 396, 30), filled one pixel larger.
    const juce::Rectangle<int> inner (2, 5, juce::jmax (0, w - 4), juce::jmax (0, h - 10));
    juce::ColourGradient gradient (Colours::lightGrey, 2.0f, 5.0f, juce::Colour (0xff333334), 2.0f, (float) (5 + inner.getHeight()), false);
    // The constructor's two stops are dropped and replaced so the dark colour is reached at 0.8
    // and the lowest fifth stays flat.
    gradient.clearColours();
    gradient.addColour (0.0, Colours::lightGrey);
    gradient.addColour (0.8, juce::Colour (0xff333334));
    g.setGradientFill (gradient);
    g.fillRect (inner.expanded (1));

    tempoIcon.drawWithin (g, tempoIconArea, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace zandrel::gui
