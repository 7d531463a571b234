/*
 * Runs the editor's top bar and ties it to the patch browser, the patch manager and the
 * per-instance settings tree. Browse and Save do not show the browser directly; they write
 * `isBrowserVisible` in the settings tree, and valueTreePropertyChanged shows or hides the browser
 * and lights the matching button. The patch manager's patchChanged and edits to the current
 * patch's metadata both keep the heart in step; favouriteClicked writes the mark through the
 * browser and reverts the heart when that fails. The browser's font scale is read at setup and
 * followed through the settings tree.
 */
#pragma once

#include "layout/Vellix_EditorGeometry.h"
#include "gui/CurrentModifiers.h"
#include "gui/DrawableButton.h"
#include "gui/HeaderComponent_LookAndFeel.h"
#include "gui/Logos.h"
#include "gui/HeaderIcons.h"
#include "parameters/StateNodes.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace zandrel::gui
{
/** The bar across the top of the editor: logo, Browse and the favourite heart on the left, the
    parameter display in the middle, previous/next patch, Save and Settings on the right. It
    opens and closes the patch browser through `isBrowserVisible` of the per-instance tree,
    keeps the heart in step with the current patch and applies the browser's font scale.

    Calling order: constructor, setPerInstanceSettings, setPatchBrowser, the settings click,
    setPatchManager. Message thread only.
*/
template <typename ParamDisplay, typename PatchBrowser>
class PluginHeaderComponent : public juce::Component,
                              public juce::ValueTree::Listener,
                              public VOReze_UniversalPatchManager::Listener
{
public:
    // The mouse listener covers children too, so mouseUp also sees clicks that land on the
    // parameter display.
    explicit PluginHeaderComponent (juce::AudioProcessorValueTreeState& tree)
        : parameterTree (tree)
        , paramDisplay (std::make_unique<ParamDisplay> (tree))
    {
        setLookAndFeel (&headerLookAndFeel);
        logo.setImage (Logos::getHeaderLogo());
        logo.setImagePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
        addAndMakeVisible (logo);
        settingsButton.setTooltip ("Settings");
        addAndMakeVisible (settingsButton);
        addAndMakeVisible (*paramDisplay);
        addMouseListener (this, true);
    }

    // Only the sources that were actually set are unsubscribed, so each of them must still exist
    // here.
    ~PluginHeaderComponent() override
    {
        setLookAndFeel (nullptr);

        if (patchManager != nullptr)
        {
            patchManager->listeners.remove (this);
            patchManager->currentPatch.removeListener (this);
        }

        if (perInstanceSettings != nullptr)
            perInstanceSettings->removeListener (this);

        removeMouseListener (this);
    }

    // The pointer is kept, not copied, so the settings tree must outlive the header.
    virtual void setPerInstanceSettings (juce::ValueTree* settings)
    {
        perInstanceSettings = settings;

        if (perInstanceSettings != nullptr)
            perInstanceSettings->addListener (this);
    }

    void setPatchBrowser (PatchBrowser* browser)
    {
        patchBrowser = browser;

        if (patchBrowser == nullptr)
            return;

        // With no settings tree the browser starts hidden; otherwise it follows the stored flag.
        patchBrowser->setVisible (perInstanceSettings != nullptr && (bool) (*perInstanceSettings)[Keys::isBrowserVisible]);

        // Browse, Save, the heart and the patch arrows are added only once a browser exists, since
        // their actions call it.
        browseButton.setTooltip ("Browse");
        browseButton.onClick = [this]
        { browseClicked(); };
        addAndMakeVisible (browseButton);

        saveButton.setTooltip ("Save");
        saveButton.onClick = [this]
        { saveClicked(); };
        addAndMakeVisible (saveButton);

        addAndMakeVisible (favouriteButton);
        favouriteButton.setClickingTogglesState (true);

        previousButton.setName ("PrevPatch");
        previousButton.onClick = [this]
        { patchBrowser->selectPrev (false); };
        addAndMakeVisible (previousButton);
        nextButton.setName ("NextPatch");
        nextButton.onClick = [this]
        { patchBrowser->selectNext (false); };
        addAndMakeVisible (nextButton);

        // Closing and a successful init-patch load both write the flag; the browser is hidden by
        // valueTreePropertyChanged, not here.
        patchBrowser->onClose = [this]
        { setBrowserVisible (false); };
        patchBrowser->onInitPatch = [this]
        {
            // A refusal is told inside the browser, which stays open to show it.
            if (patchBrowser->loadInitPatch())
                setBrowserVisible (false);
        };

        const auto fontSize = perInstanceSettings != nullptr ? (double) perInstanceSettings->getProperty (Keys::UPBFontSize, 0) : 0.0;
        // The stored size scales in steps of 0.1; e.g. 2 gives 1.2, and a missing property gives
        // 1.0.
        patchBrowser->setFontSize ((float) (1.0 + 0.1 * fontSize));
    }

    void setPatchManager (VOReze_UniversalPatchManager* manager)
    {
        patchManager = manager;

        if (patchManager == nullptr)
            return;

        patchManager->listeners.add (this);
        // Listening to the current patch tree lets a favourite change in its metadata reach the
        // heart without a patch change.
        patchManager->currentPatch.addListener (this);
        favouriteButton.onClick = [this]
        { favouriteClicked(); };
        // The first call sets the heart for the patch already loaded.
        patchChanged (patchManager);
    }

    void patchChanged (VOReze_UniversalPatchManager* manager) override
    {
        if (manager == nullptr)
            return;

        // The pointer refers to a member of the manager and stays valid only while the manager
        // lives.
        currentMetadata = &manager->currentMetadata;
        favouriteButton.setToggleState (isCurrentPatchFavourite(), juce::dontSendNotification);
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        // Metadata changes only ever update the heart and return early, so they never reach the
        // browser-visibility checks below.
        if (tree.hasType (metadataType))
        {
            if (property == favouriteID)
                favouriteButton.setToggleState ((bool) tree[property], juce::dontSendNotification);

            return;
        }

        if (property == Keys::isBrowserVisible)
        {
            const auto visible = (bool) tree[property];

            if (patchBrowser != nullptr)
                patchBrowser->setVisible (visible);

            // Browse is lit when the browser is open on its load menu, Save when it is open on its
            // save menu, neither when closed.
            const auto saveMode = patchBrowser != nullptr && patchBrowser->isSaveMenuVisible();
            browseButton.setToggleState (visible && ! saveMode, juce::dontSendNotification);
            saveButton.setToggleState (visible && saveMode, juce::dontSendNotification);
        }
        else if (property == Keys::UPBFontSize && patchBrowser != nullptr)
        {
            patchBrowser->setFontSize ((float) (1.0 + 0.1 * (double) tree[property]));
        }
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        const auto e = event.getEventRelativeTo (this);
        const auto displayBounds = paramDisplay->getBounds();

        // A click toggles the browser only if it both started and ended on the display, no value
        // is being edited, the display's timer has run out and Browse is wired.
        if (displayBounds.contains (e.getPosition()) && displayBounds.contains (e.getMouseDownPosition())
            && ! paramDisplay->isValueBeingEdited() && ! paramDisplay->isTimerRunning() && browseButton.onClick)
            browseButton.onClick();
    }

    void paint (juce::Graphics& g) override
    {
        using Colours = HeaderComponent_LookAndFeel::Colours;
        const auto w = getWidth(), h = getHeight();
        g.fillAll (juce::Colour (0xff333335));

        // The gradient runs from 5 px below the top to 5 px above the bottom, with the dark middle
        // stop at 0.6.
        juce::ColourGradient gradient (Colours::lightGrey, 2.0f, 5.0f, Colours::darkGrey, 2.0f, (float) (h - 5), false);
        gradient.addColour (0.6, juce::Colour (0xff333334));
        g.setGradientFill (gradient);
        g.fillRect (1, 4, juce::jmax (0, w - 2), juce::jmax (0, h - 8));

        g.setColour (Colours::paramDisplayColour);
        g.fillRoundedRectangle (Vellix_EditorGeometry::getHeaderWell (layout), 9.0f);
    }

    void resized() override
    {
        // The layout is kept because paint draws the display's well from it.
        layout = Vellix_EditorGeometry::layoutHeader (getWidth(), getHeight());
        paramDisplay->setBounds (layout.display);
        leftArea = layout.leftArea;
        rightArea = layout.rightArea;
        logo.setBounds (layout.logo);
        favouriteButton.setBounds (layout.favourite);
        browseButton.setBounds (layout.browse);
        previousButton.setBounds (layout.previous);
        nextButton.setBounds (layout.next);
        saveButton.setBounds (layout.save);
        settingsButton.setBounds (layout.settings);
    }

    juce::AudioProcessorValueTreeState& parameterTree;
    juce::ValueTree* perInstanceSettings = nullptr;
    HeaderComponent_LookAndFeel headerLookAndFeel;
    DrawableButton settingsButton = iconButton (HeaderIcons::settings);
    juce::ImageComponent logo;
    PatchBrowser* patchBrowser = nullptr;
    DrawableButton browseButton = iconButton (HeaderIcons::browse), saveButton = iconButton (HeaderIcons::save);
    DrawableButton favouriteButton { HeaderIcons::heartFilled, svgSize (HeaderIcons::heartFilled), HeaderComponent_LookAndFeel::Colours::offWhite,
                                     HeaderIcons::heartOutline, svgSize (HeaderIcons::heartOutline), HeaderComponent_LookAndFeel::Colours::offWhite };
    std::unique_ptr<ParamDisplay> paramDisplay;
    VOReze_UniversalPatchManager* patchManager = nullptr;
    juce::ValueTree* currentMetadata = nullptr;
    DrawableButton previousButton = iconButton (HeaderIcons::upFilled), nextButton = iconButton (HeaderIcons::downFilled);
    juce::Rectangle<int> leftArea, rightArea;
    const int layoutUnit = 150, inset = 12;

protected:
    Vellix_EditorGeometry::HeaderLayout layout;

    static int svgSize (const char* svg) { return (int) std::strlen (svg); }

    /** A one-icon button: white while pressed, off-white otherwise. */
    static DrawableButton iconButton (const char* svg)
    {
        return DrawableButton (svg, svgSize (svg), juce::Colours::white, HeaderComponent_LookAndFeel::Colours::offWhite, HeaderComponent_LookAndFeel::Colours::offWhite);
    }

private:
    static inline const juce::Identifier metadataType { "metadata" };
    static inline const juce::Identifier favouriteID { "favourite" };
    static inline const juce::Identifier nameID { "name" };

    struct Keys
    {
        static inline const juce::Identifier& isBrowserVisible = Constants::StateNodes::isBrowserVisible;
        static inline const juce::Identifier& UPBFontSize = Constants::StateNodes::UPBFontSize;
    };

    void setBrowserVisible (bool visible)
    {
        // Only the flag is written, without undo; showing and hiding happen in
        // valueTreePropertyChanged. With no settings tree nothing changes.
        if (perInstanceSettings != nullptr)
            perInstanceSettings->setProperty (Keys::isBrowserVisible, visible, nullptr);
    }

    void refreshToggles()
    {
        // Rerunning the visibility handler relights Browse and Save after the browser switches
        // menu while the flag stays the same.
        if (perInstanceSettings != nullptr)
            valueTreePropertyChanged (*perInstanceSettings, Keys::isBrowserVisible);
    }

    void browseClicked()
    {
        // Open on the save menu: switch to the load menu and stay open; otherwise pick the load
        // menu and toggle visibility.
        if (patchBrowser->isVisible() && patchBrowser->isSaveMenuVisible())
        {
            patchBrowser->showLoadMenu (true);
            refreshToggles();
            return;
        }

        patchBrowser->showLoadMenu (true);
        setBrowserVisible (! patchBrowser->isVisible());
    }

    void saveClicked()
    {
        // With the command key held, Save stores at once without opening any menu.
        if (getCurrentModifiers().isCommandDown())
        {
            patchBrowser->doQuickSave();
            return;
        }

        // Open on the load menu: switch to the save menu and stay open; otherwise pick the save
        // menu and toggle visibility.
        if (patchBrowser->isVisible() && ! patchBrowser->isSaveMenuVisible())
        {
            patchBrowser->showSaveMenu();
            refreshToggles();
            return;
        }

        patchBrowser->showSaveMenu();
        setBrowserVisible (! patchBrowser->isVisible());
    }

    void favouriteClicked()
    {
        // The click has already toggled the heart, so state is the wanted mark and the revert sets
        // the opposite back.
        const auto state = favouriteButton.getToggleState();
        auto entry = findLibraryEntry();

        // No current patch or no library entry to write to: the heart must not claim a change.
        if (currentMetadata == nullptr || ! currentMetadata->isValid() || ! entry.isValid())
        {
            favouriteButton.setToggleState (! state, juce::dontSendNotification);
            return;
        }

        // The current metadata, and with it this heart, follow only a file that was rewritten.
        if (! patchBrowser->setPatchFavState (state, entry))
            favouriteButton.setToggleState (! state, juce::dontSendNotification);

        // The list is refilled after every attempted write, whether or not it succeeded.
        patchBrowser->populatePatchListbox (true);
    }

    /** What the current patch's file holds, as its library entry knows it. A patch restored
        from a session carries the mark the session was saved with, which the file may have
        changed since; the current metadata speaks only for a patch the library lacks. */
    bool isCurrentPatchFavourite() const
    {
        if (currentMetadata == nullptr || ! currentMetadata->isValid())
            return false;

        const auto entry = findLibraryEntry();
        // The library entry's mark wins when it has one; otherwise the current metadata's mark is
        // used.
        const auto& holder = entry.hasProperty (favouriteID) ? entry : *currentMetadata;
        return (bool) holder[favouriteID];
    }

    juce::ValueTree findLibraryEntry() const
    {
        if (patchManager == nullptr || currentMetadata == nullptr || patchManager->metadataLibrary == nullptr)
            return {};

        // Entries are matched by name, so the first library entry with the current patch's name is
        // used; no match gives an invalid tree.
        return patchManager->metadataLibrary->libraryTree.getChildWithProperty (nameID, (*currentMetadata)[nameID]);
    }
};
} // namespace zandrel::gui
