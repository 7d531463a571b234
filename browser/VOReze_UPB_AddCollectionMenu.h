#pragma once

#include "browser/BrowserFileServices.h"
#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_ImpExp_Collection.h"
#include "browser/VOReze_UPB_ListHeader.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class VOReze_UPB_BottomBar;
class VOReze_UPB_Saving;

/** The list of patch directories: factory, user, then the extra ones. A folder that is away
    or cannot be read is drawn dimmed and marked, as its patches are in the patch column; what
    is away is looked at again whenever the list is updated (and the menu opened). */
class AddCollectionListBox : public juce::ListBox,
                             private juce::ListBoxModel,
                             public juce::AsyncUpdater
{
public:
    AddCollectionListBox (VOReze_UPB_AlertManager& alertManager, juce::Array<juce::File>& directories,
                          BrowserFileServices& files = BrowserFileServices::getDefault());
    ~AddCollectionListBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void handleAsyncUpdate() override;

    void initPopup (bool withRemove);
    void showNumFiles();
    void deleteSelection();

    VOReze_UPB_AlertManager& alertManager;
    juce::Array<juce::File>& directories;
    BrowserFileServices& files;
    TransformablePopup popup;

    /** Run by the row menu's "Remove" in place of deleteSelection, when set: the menu asks first. */
    std::function<void()> onRemoveSelection;

    /** Whether the row's folder is away or cannot be read. */
    bool isRowOutOfReach (int row);

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    std::map<std::pair<int, juce::String>, bool> outOfReach; // by row and path, until the next update

    class FileCount;
    std::unique_ptr<FileCount> fileCount; // the count "No. of Files" asked for last
};

/** The pane in which the user chooses the folders the library is built from, and imports or
    exports collections. It edits the patch manager's directory list in place; the browser
    refreshes the library when the list changed while the menu was open. Message thread only. */
class VOReze_UPB_AddCollectionMenu : public juce::Component
{
public:
    VOReze_UPB_AddCollectionMenu (VOReze_UniversalPatchManager& patchManager,
                                  juce::Array<juce::File>& directories,
                                  juce::Array<juce::File>& defaultDirectories,
                                  std::shared_ptr<juce::ValueTree>& guiState,
                                  VOReze_UPB_MDL_Manager* metadataLibrary,
                                  juce::String libraryFilePath,
                                  VOReze_UPB_AlertManager& alertManager,
                                  BrowserFileServices& files = BrowserFileServices::getDefault());
    ~VOReze_UPB_AddCollectionMenu() override;

    void setOpened();
    /** Whether the directory list differs from the one the menu opened with. */
    bool directoriesChanged() const;
    void addDirectory (juce::File dir);
    void paint (juce::Graphics&) override;
    void resized() override;

    struct WhiteBorder : public juce::Component
    {
        WhiteBorder() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override;
    };

    std::shared_ptr<juce::ValueTree>& guiState;
    VOReze_UniversalPatchManager& patchManager;
    juce::Array<juce::File>& directories;
    juce::Array<juce::File>& defaultDirectories;
    juce::Array<juce::File> directoriesAtOpen;
    VOReze_UPB_AlertManager& alertManager;
    VOReze_UPB_MDL_Manager* metadataLibrary;
    BrowserFileServices& files;
    AddCollectionListBox directoryList;
    juce::Label saveLocationLabel;
    juce::ImageButton saveFolderButton, closeButton, addButton, removeButton;
    juce::TextButton resetButton { "RESET" };
    VOReze_UPB_ListHeader directoriesHeader { "DIRECTORIES TO USE" }, footerHeader { "" };
    juce::String lastChosenDirectory;
    WhiteBorder whiteBorder;
    VOReze_UPB_ImpExp_Collection importExportPanel;

    std::function<void()> onMenuClosed;
    VOReze_UPB_BottomBar* bottomBar = nullptr;
    VOReze_UPB_Saving* savePanel = nullptr;

private:
    void chooseDirectoryToAdd();
    void showDuplicateWarning();
    void askReset();
    void askRemove();

    /** Places a folder chosen with the add button: appended, or in place of the selected
        factory or user folder, which is then asked about as a removal is. */
    void placeChosenDirectory (const juce::File& chosen, int selectedRow);

    /** Asks whether to change the directory list to after, saying how many patches leave
        the browser with it; on Yes the list becomes after (`chosen` then being the folder last
        placed in it, when one was) and those patches leave. The question shows once the
        library's thread has looked for them, unless the list changed or the page closed
        meanwhile; a second request while one is being worked out is dropped. */
    void confirmDirectoryChange (const juce::String& intro,
                                 const juce::Array<juce::File>& after,
                                 bool sayWhenNoneLeave,
                                 const juce::String& chosen = {});

    void askDirectoryChange (const juce::String& intro,
                             const juce::Array<juce::File>& before,
                             const juce::Array<juce::File>& after,
                             const VOReze_UPB_MDL_Manager::Leaving& fates,
                             bool sayWhenNoneLeave,
                             const juce::String& chosen);

    bool patchesLeft = false; // since the menu opened
    bool questionPending = false; // a question's answer is awaited from the library's thread
    int openings = 0; // counts the page's openings, so an answer knows the page it was asked on
};
