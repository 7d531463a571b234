/*
 * Lays out and paints the whole instrument view: the effect strip, the main section, and a dimming
 * overlay and shadow under the patch browser. When the picture archive cannot be read, a black
 * face covers everything except the browser. The processor's state tree switches between extended
 * and collapsed layouts, picks the background picture and shows the browser overlay. The per-user
 * tree sets the browser's font size. The view is also a command target for settings, patch
 * stepping, the extended view and the CC map.
 */
#include "editor/Vellix_GUI.h"

#include "browser/VOReze_UPB_AlertManager.h"
#include "gui/AreaDownscale.h"
#include "gui/Display.h"
#include "gui/ImageHandler.h"
#include "gui/Paths.h"
#include "gui/VOReze_Slider.h"
#include "layout/Vellix_EditorGeometry.h"
#include "parameters/StateNodes.h"
#include "plugin/VellixAudioProcessor.h"

namespace SN = Constants::StateNodes;

namespace
{
const juce::String keyboardBackgroundKey { "3D/vellix-backgrounds/vellix-keyboard-background.png" };
const juce::String fadersBackgroundKey { "3D/vellix-backgrounds/vellix-faders-background.png" };

/** Rows of the background picture above the main section. */
constexpr int collapsedPictureTop = 370;

// A fresh ImageHandler is made on each call. When the result is invalid or empty, paint draws only
// black.
juce::Image loadImage (const juce::String& key)
{
    return ImageHandler().getImage (key);
}
} // namespace

Vellix_GUI::Vellix_GUI (juce::AudioProcessorValueTreeState& tree,
                        VellixAudioProcessor& p,
                        juce::ValueTree* data,
                        juce::AudioProcessorEditor& e,
                        std::shared_ptr<juce::ValueTree> user,
                        VOReze_UPB_AlertManager& alerts)
    : processorData (data)
    , editor (e)
    , userState (std::move (user))
    , fxSection (tree, *this, p, p.getClipboard(), alerts)
    , mainSection (tree, *this, p, userState, fxSection.xmodPanel, alerts)
    , patchBrowser (p.getPatchManager())
    , alertManager (&alerts)
    , background (loadImage (keyboardBackgroundKey))
    , processor (p)
{
    fxSection.setName ("fxSection");
    mainSection.setName ("mainSection");
    // Both sections let clicks on their empty areas through to what lies below, while their
    // children still receive clicks.
    mainSection.setInterceptsMouseClicks (false, true);
    fxSection.setInterceptsMouseClicks (false, true);

    browserOverlay.opacity = 0.4f;
    addAndMakeVisible (browserOverlay);
    addAndMakeVisible (fxSection);
    addAndMakeVisible (mainSection);

    // Without the pictures the controls cannot be drawn; the texts, lights and key edges
    // some draw of their own would float on the black face, so the face covers them. It
    // takes no clicks, and the patch browser stays above it.
    blankFace.opacity = 1.0f;
    blankFace.setInterceptsMouseClicks (false, false);
    addChildComponent (blankFace);
    blankFace.setVisible (! Paths::Images.isArchiveReadable());

    addAndMakeVisible (browserShadow);
    // Added last, so the browser and its shadow sit above the blank face and both sections.
    addAndMakeVisible (patchBrowser);

    // Listens to the processor's tree for the extended mode, the sequencer picture and browser
    // visibility.
    if (processorData != nullptr)
        processorData->addListener (this);

    if (userState != nullptr)
    {
        userState->addListener (this);
        // Applies the stored font size at once, before any change in the user tree arrives.
        valueTreePropertyChanged (*userState, SN::UPBFontSize);
    }

    patchBrowser.setOpaque (true);
}

Vellix_GUI::~Vellix_GUI()
{
    if (userState != nullptr)
        userState->removeListener (this);

    if (processorData != nullptr)
        processorData->removeListener (this);
}

void Vellix_GUI::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (! background.isValid() || background.getWidth() == 0 || background.getHeight() == 0)
        return;

    // Collapsed, only the rows from 370 down are drawn, stretched over the whole view. For
    // example, a 1000-row picture shows rows 370–999. The clamp keeps at least one row when the
    // picture is shorter than 371 rows.
    const auto source = extended ? background.getBounds()
                                 : background.getBounds().withTop (juce::jmin (collapsedPictureTop, background.getHeight() - 1));
    const auto area = getLocalBounds();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // At a physical scale of 1 or more, or with an empty area, the source rows are stretched
    // straight into the view.
    if (scale >= 0.999f || area.isEmpty())
    {
        g.drawImage (background, area.getX(), area.getY(), area.getWidth(), area.getHeight(), source.getX(), source.getY(),
                     source.getWidth(), source.getHeight());
        return;
    }

    // Shrunk: the picture averaged down to the screen's pixels once per size, then copied
    // pixel for pixel, so the background's small letters keep every stroke.
    const auto width = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale));

    // The shrunk copy is rebuilt only when the picture, the source rows or the target size change.
    // For example, a 1290×700 area at scale 0.5 needs a 645×350 copy.
    if (shrunkFrom != background || shrunkArea != source || shrunk.getWidth() != width || shrunk.getHeight() != height)
    {
        shrunk = zandrel::gui::downscaleByArea (background, source, width, height);
        shrunkFrom = background;
        shrunkArea = source;
    }

    juce::Graphics::ScopedSaveState state (g);
    // Low quality, because the transform draws the copy at about 1/scale in logical units, which
    // maps one of its pixels to one screen pixel.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (shrunk, juce::AffineTransform::scale ((float) area.getWidth() / (float) width, (float) area.getHeight() / (float) height).translated (area.getPosition().toFloat()));
}

void Vellix_GUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The extended layout gives the first rectangles. toggleExtendCollapseView then applies the
    // stored mode, which counts as extended when the tree is missing or lacks the key.
    const auto layout = Vellix_EditorGeometry::layoutView (w, h, true);
    browserOverlay.setBounds (0, 0, w, h);
    blankFace.setBounds (0, 0, w, h);
    fxSection.setBounds (layout.fxSection);
    mainSection.setBounds (layout.mainSection);
    browserShadow.setBounds (0, 0, w, h);
    patchBrowser.setBounds (layout.browser);

    toggleExtendCollapseView (processorData != nullptr ? (bool) processorData->getProperty (SN::ExtendMode, true) : true);
    // Alerts are placed again after every resize, once the sections have their final bounds.
    layoutAlerts();
}

void Vellix_GUI::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The processor may write other keys of its tree on other threads; only these are ours,
    // and they are written on the message thread.
    if (property == SN::UPBFontSize)
    {
        // UPBFontSize counts tenths above 1: a stored 3 gives a font scale of 1.3, and 0 gives
        // 1.0.
        patchBrowser.setFontSize ((float) ((double) tree[property] * 0.1 + 1.0));
    }
    else if (property == SN::isBrowserVisible && tree.hasType (SN::ProcessorStateNode))
    {
        // The per-user copy of this key is never read: the overlay follows the tree the
        // header opens and closes the browser with.
        browserOverlay.setVisible ((bool) tree[property]);
    }
    else if (property == SN::ExtendMode)
    {
        const auto value = (bool) tree[property];
        toggleExtendCollapseView (value);
        // The extended flag is set after the layout change; paint reads it to choose the picture's
        // rows.
        extended = value;
        repaint();
    }
    else if (property == SN::SequencerVisible)
    {
        // The faders picture shows while the sequencer is visible, and the keyboard picture
        // otherwise. paint rebuilds its shrunk copy on the next draw because shrunkFrom no longer
        // matches.
        background = loadImage ((bool) tree[property] ? fadersBackgroundKey : keyboardBackgroundKey);
        repaint();
    }
}

void Vellix_GUI::toggleExtendCollapseView (bool extend)
{
    const auto layout = Vellix_EditorGeometry::layoutView (getWidth(), getHeight(), extend);
    fxSection.setVisible (extend);

    // Without the cross-modulation panel no slider shows the focus corners.
    callOnAllChildren<VOReze_Slider> (this, [extend] (VOReze_Slider* slider)
                                      {
                                          slider->isXModPanelShown = extend;
                                          slider->repaint(); });

    // Extended needs both rectangles again, because collapsing moved the main section.
    if (extend)
    {
        fxSection.setBounds (layout.fxSection);
        mainSection.setBounds (layout.mainSection);
    }
    else
    {
        // Collapsed only moves the main section to the top-left; it keeps its size from the last
        // layout.
        mainSection.setTopLeftPosition (0, 0);
    }

    layoutAlerts();
}

juce::Rectangle<int> Vellix_GUI::getAlertBounds() const
{
    // Computed fresh on each call from the view size, the main section's size and whether the
    // strip is visible.
    return Vellix_EditorGeometry::getAlertBounds ({ getWidth(), getHeight() },
                                                  { mainSection.getWidth(), mainSection.getHeight() },
                                                  fxSection.isVisible());
}

void Vellix_GUI::layoutAlerts()
{
    // Nothing is placed until the alert manager has a parent. An empty alert area falls back to
    // the parent's full bounds.
    if (alertManager == nullptr || alertManager->parent == nullptr)
        return;

    if (alertManager->alertBounds.isEmpty())
        alertManager->alertBounds = alertManager->parent->getLocalBounds();

    // Notifications keep their own corner; only alerts fill the alert area.
    for (auto& shown : alertManager->notifications)
        if (auto* alert = dynamic_cast<VOReze_UPB_Alert*> (shown.get()))
            alert->setBounds (alertManager->alertBounds);
}

void Vellix_GUI::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // The five commands this view answers; each has a case in getCommandInfo and in perform.
    commands.addArray ({ openSettingsCommand, previousPatchCommand, nextPatchCommand, showExtendedPanelCommand, showCCMapCommand });
}

void Vellix_GUI::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // Every command is listed under Edit, with the command modifier (Cmd on macOS, Ctrl elsewhere)
    // plus the given key.
    const auto set = [&result] (const juce::String& name, int key)
    {
        result.setInfo (name, name, "Edit", 0);
        result.addDefaultKeypress (key, juce::ModifierKeys::commandModifier);
    };

    switch (commandID)
    {
        case openSettingsCommand:
            set ("Open settings", ',');
            break;
        case previousPatchCommand:
            set ("Previous patch", juce::KeyPress::upKey);
            break;
        case nextPatchCommand:
            set ("Next patch", juce::KeyPress::downKey);
            break;
        case showExtendedPanelCommand:
            set ("Show extended panel", 'x');
            break;
        case showCCMapCommand:
            set ("Show CC Map", 'c');
            break;
        default:
            break;
    }
}

// Returns true for any ID, including one it does not handle.
bool Vellix_GUI::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case openSettingsCommand:
            if (openSettings)
                openSettings();
            break;
        case previousPatchCommand:
            patchBrowser.selectPrev (false);
            break;
        case nextPatchCommand:
            patchBrowser.selectNext (false);
            break;
        case showExtendedPanelCommand:
            if (processorData != nullptr)
                processorData->setProperty (SN::ExtendMode, ! (bool) processorData->getProperty (SN::ExtendMode, true), nullptr);
            break;
        case showCCMapCommand:
        {
            // A handle to the CC manager's state tree. Writing through it changes the shared tree,
            // so everything listening to MidiLearn sees the toggle.
            auto midiTree = processor.getMidiCCManager().getState();
            midiTree.setProperty (SN::MidiLearn, ! (bool) midiTree[SN::MidiLearn], nullptr);
            break;
        }
        default:
            break;
    }

    return true;
}
