#pragma once

#include "browser/BrowserFileServices.h"
#include "browser/LibraryFilterModel.h"
#include "browser/ListSelection.h"
#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

class VOReze_UPB_PatchList;

/** The component over one patch row: the heart, the rank icon and, in program-change mode,
    marking and dragging. */
class PatchListboxRowComponent : public juce::Component
{
public:
    PatchListboxRowComponent (VOReze_UPB_PatchList& list, int row);

    void update (int row);
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The heart: only its middle 55 % takes clicks. Grey at rest; under the pointer or
        held it takes the row's text colour, black on the white pill of the selected row. */
    class FavButton : public juce::ToggleButton
    {
    public:
        bool hitTest (int x, int y) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        juce::Colour activeColour { juce::Colours::white };
    };

    int row = -1;
    juce::ValueTree rowData;
    VOReze_UPB_PatchList& list;
    juce::String dragDescription { "ProgramChange" };
    FavButton favButton;
    juce::Component alphaIcon;
    /** Whether the icons are coloured for the selected row. */
    bool wasSelected = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchListboxRowComponent)
};

/** The patch column: one row per listed patch. A click loads the patch through the metadata
    library; the column follows the library's selected entry, so loads from elsewhere move
    the highlight too. In program-change mode rows are marked and dragged onto slots instead.

    Deleting moves the file to the trash first and drops the library entry only when the
    trash took it. A patch whose folder cannot be read is drawn dimmed and marked; a click on
    it says why instead of loading, and deleting it drops its entry after asking. Message
    thread only. */
class VOReze_UPB_PatchList : public juce::Component,
                             public juce::ListBoxModel,
                             public juce::AsyncUpdater,
                             public VOReze_UPB_MDL_Manager::Listener
{
public:
    VOReze_UPB_PatchList (LibraryFilterModel& model,
                          VOReze_UPB_MDL_Manager& library,
                          VOReze_UPB_AlertManager& alertManager,
                          BrowserFileServices& files);
    ~VOReze_UPB_PatchList() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRow) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;

    void nodeSelected (juce::ValueTree& entry) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void handleAsyncUpdate() override;

    /** Highlights the row of a patch (of the library's selected one when empty) without
        loading it. */
    void updatePaintedPatchRow (const juce::String& name);

    /** Follows a patch made current by other means than a selection in the library (a
        host's session): the column takes it as its current entry and highlights its row, or,
        for an invalid entry (a patch the library does not hold), no row. Loads nothing. */
    void followCurrentPatch (const juce::ValueTree& entry);

    /** Load the nearest listed patch above or below the library's selected one that can load,
        passing over those that cannot; no wrap-around. When the selected patch has left the
        library (deleted), the step starts from the row where it stood. Nothing while an
        alert holds the window. */
    void selectPrev (bool = false);
    void selectNext (bool = false);

    /** Asks, then moves the selected patch's file to the trash and drops its entry; for a
        patch whose file is gone, asks whether to drop the entry alone. */
    void deleteSelectedPatch();
    /** Moves the file to the trash and drops the entry, or says why it stays; the entry of a
        file that is gone is dropped. */
    void deletePatchNamed (const juce::String& name);
    /** Shows the file, or says why it cannot. */
    void revealSelectedPatch();

    /** Why the listed patch cannot be loaded now (its folder cannot be read, its file is gone,
        holds another patch or no usable one), naming the folder or the file; empty when it
        can, wherever its file lies. The test every way of choosing a patch makes. */
    juce::String whyUnavailable (const juce::String& name);

    /** Why the listed patch has no own file to trash or show (see whyUnavailable); empty when
        it has one, even one that no longer loads. */
    juce::String whyNoOwnFile (const juce::String& name);

    /** Whether the row's patch loads now (see VOReze_UPB_MDL_Manager::canLoadPatch), its entry
        found without a walk of the library: a step or a random pick asks it of many rows. */
    bool canLoadRow (int row) const;

    /** Whether a row's file lies in a folder that cannot be read and cannot be reached by its
        path either. Files and folders are looked up once until the rows are next refreshed or
        clicked (a folder with one bounded walk, whatever rows show its files), so painting
        looks at a file only when its folder does not read. */
    bool isRowOutOfReach (int row);

    void setProgChangeMode (bool on);
    bool isProgChangeMode() const noexcept { return progChangeMode; }

    /** Marks for a drag onto the program-change slots. */
    void setAllMultiDragFalse();
    /** Copies of the marked rows in the column's order. */
    juce::ValueTree getSortedMultiDragChildren() const;
    void markRow (int row, juce::ModifierKeys modifiers);

    juce::ValueTree& dataTree() const { return model.patchTree; }

    LibraryFilterModel& model;
    VOReze_UPB_MDL_Manager& library;
    VOReze_UPB_AlertManager& alertManager;
    BrowserFileServices& files;
    juce::ListBox listBox;
    ListBoxSelection selection { listBox };
    TransformablePopup listPopup;
    juce::ValueTree currentEntry;
    int lastClickedRow = -1;
    int multiDragAnchor = -1;
    int edgePosition = 1;

    std::function<void()> onPatchDoubleClicked;

private:
    void doRowSelected (int row);
    void step (int delta);
    /** The library's entry of a row, by the filter model's look-up while the rows are those of
        the library now, else by name. */
    juce::ValueTree entryOfRow (int row) const;
    juce::String selectedName() const;
    void showWarning (const juce::String& message);

    /** Forgets what isRowOutOfReach found: a drive mounted since makes its patches load again. */
    void lookAfresh();

    std::map<juce::String, bool> outOfReachFolders;
    VOReze_UPB_MDL_Manager::FolderLooks folderLooks { true };

    bool progChangeMode = false;
    bool isRestoringSelection = false;
    /** The row of the current patch when it was last listed: steps start there once it has
        left the library. */
    int currentPatchRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_PatchList)
};
