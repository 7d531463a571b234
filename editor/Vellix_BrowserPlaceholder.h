#pragma once

#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Stands where the patch browser goes until the browser exists: the calls the header, the
    view and the editor make of it, with the browser's own parts reduced to what the shell
    needs (stepping to the previous or next patch of the library, load and save modes, the
    close and init handlers). Message thread only. */
class Vellix_BrowserPlaceholder : public juce::Component
{
public:
    explicit Vellix_BrowserPlaceholder (VOReze_UniversalPatchManager& manager);

    void showLoadMenu (bool closeAddCollectionMenu);
    void showSaveMenu();
    bool isSaveMenuVisible() const noexcept { return saveMenuVisible; }
    void doQuickSave();
    void setPatchFavState (bool favourite, juce::ValueTree& libraryEntry);
    void loadInitPatch();
    void setFontSize (float scale) { fontScale = scale; }
    float getFontSize() const noexcept { return fontScale; }
    void setPopupTransform (juce::AffineTransform transform) { popupTransform = transform; }
    juce::AffineTransform getPopupTransform() const noexcept { return popupTransform; }

    /** The patch list's steps: the entry above or below the selected one of the library; none
        at either end. */
    void selectPrev (bool);
    void selectNext (bool);
    void populatePatchListbox (bool) { }

    void paint (juce::Graphics&) override;

    /** The bottom bar's Close and Init Patch actions; the header replaces them. */
    std::function<void()> onClose = [this]
    { setVisible (false); };
    std::function<void()> onInitPatch = [this]
    { loadInitPatch(); };

    /** What quick save does; the browser writes the current patch's file. */
    std::function<void()> quickSave;

private:
    void step (int delta);

    VOReze_UniversalPatchManager& patchManager;
    bool saveMenuVisible = false;
    float fontScale = 1.0f;
    juce::AffineTransform popupTransform;
};
