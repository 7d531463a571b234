#pragma once

#include "browser/BrowserFileServices.h"
#include "browser/SaveFormModel.h"
#include "gui/TextBar.h"
#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_EditList.h"
#include "browser/VOReze_UPB_ListHeader.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The browser's save page: the four tag lists with their add-tag fields, the Name, Author
    and Notes boxes with author suggestions, and the save folder. The form itself lives in a
    SaveFormModel; it is restored from `IVT_State` when the page is built and stored there
    when it goes, so a half-typed form survives the editor closing. Message thread only. */
class VOReze_UPB_Saving : public juce::Component,
                          public VOReze_UniversalPatchManager::Listener,
                          public VOReze_UPB_MDL_Manager::Listener
{
public:
    VOReze_UPB_Saving (std::shared_ptr<juce::ValueTree>& guiProperties,
                       VOReze_UniversalPatchManager& patchManager,
                       VOReze_UPB_AlertManager& alertManager,
                       BrowserFileServices& files = BrowserFileServices::getDefault());
    ~VOReze_UPB_Saving() override;

    /** Rebuilds the tag lists from the library; with `keepFormTags`, the form's own tags stay
        chosen whether the library holds them or not (a tag typed but not yet saved). */
    void setSaveMenuVTs (bool keepFormTags = false);
    void refreshListboxes();
    void clearTextBoxes();
    void patchSelected (juce::ValueTree& entry);
    void chooseDirectory();
    void showInvalidLocationWarning();

    void nodeSelected (juce::ValueTree& entry) override;
    void nodeRemoved (juce::ValueTree& entry) override;

    void lookAndFeelChanged() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The focus order: the four add-tag fields each followed by its add button, then the
        Name, Author and Notes boxes. The macro boxes have no place on this page and so no
        place in the order either. */
    std::vector<juce::Component*> getFocusOrder();

    /** A field with its own add button (a child of the panel). */
    struct AddNewComp : public TextBar
    {
        AddNewComp()
            : TextBar (false)
        {
        }
        juce::ImageButton addButton;
    };

    /** The small triangle beside "Author" that opens the suggestions. */
    struct AutoFillComponent : public juce::ShapeButton
    {
        AutoFillComponent();
        TransformablePopup popup;
        juce::StringArray suggestions;
    };

    struct WhiteBorder : public juce::Component
    {
        WhiteBorder() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override;
    };

    std::function<void (juce::String)> onSaveLocationChanged;

    VOReze_UPB_AlertManager& alertManager;
    VOReze_UniversalPatchManager& patchManager;
    VOReze_UPB_MDL_Manager* metadataLibrary;
    std::shared_ptr<juce::ValueTree>& guiProperties;
    BrowserFileServices& files;

    SaveFormModel form;
    juce::ValueTree& formTree;

    VOReze_UPB_EditList collectionList, categoryList, typesList, timbresList;
    VOReze_UPB_ListHeader collectionHeader { "Collection" }, categoryHeader { "Category" }, typesHeader { "Types" },
        timbresHeader { "Timbres" }, metadataHeader { "Metadata" };
    std::array<TextBar, SaveFormModel::numBoxes> boxes { TextBar (false), TextBar (false), TextBar (false), TextBar (false),
                                                         TextBar (false), TextBar (false), TextBar (false) };
    std::array<std::unique_ptr<VOReze_UPB_ListHeader>, SaveFormModel::numBoxes> boxHeaders;
    AutoFillComponent authorAutoFill;
    std::array<AddNewComp, 4> addFields;

    juce::File saveLocation;
    juce::ImageButton refreshButton, folderButton;
    WhiteBorder whiteBorder;

private:
    void addTag (int listIndex);
    void showAuthorSuggestions();
    VOReze_UPB_EditList& listAt (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_Saving)
};
