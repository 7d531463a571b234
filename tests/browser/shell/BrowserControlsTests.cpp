/*
 * Drives a whole browser, opened through the BrowserShell fixture, by calling component handlers
 * directly: mouse handlers, triggerClick, and key presses on the open menu window. After each
 * action a test settles or pumps the message loop before it checks the result. BrowserControls
 * adds helpers that read and answer the newest alert and find a patch's row in the library list.
 * TearDown closes menus and resets the static font multiplier so that the next test starts clean.
 * Tests that open real menus first put the browser on the desktop, because a menu needs a focused
 * window.
 */
#include "ShellTestSupport.h"

#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_PatchInfo.h"
#include "gui/UPB_StyleSheet.h"
#include "support/CrowdedFolder.h"

namespace vellix::test
{
namespace
{
// A command-click's mouse-down carries both the command modifier and the left button.
const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier);
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

// Builds an event on c from the main mouse source, with c as both event component and originator.
// mouseWasDragged is true only when at differs from downAt, which the drag gestures rely on.
juce::MouseEvent mouseOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> downAt = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt, now, clicks, at != downAt);
}

/** The texts of a popup's items, in order. */
juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    // A MenuItemIterator made without the recursive flag yields only top-level items.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    return texts;
}

/** Runs the action of a popup item as choosing it would. */
void choose (juce::PopupMenu& menu, const juce::String& text)
{
    // Runs the first matching item that has an action. The action is run directly, so no menu
    // window is involved.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
            return it.getItem().action();

    ADD_FAILURE() << "no item " << text;
}

/** Picks an item of the menu that is open, with the keyboard, as a user would. */
bool chooseInOpenMenu (int index)
{
    // Waits for the menu window to become modal. Then it presses down index + 1 times, because the
    // first press moves from no highlight onto item 0. Return chooses the item, and the function
    // waits for the menu to close. It returns false if either wait fails.
    if (! pumpUntil ([]
                     { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }))
        return false;

    auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0);

    for (int i = 0; i <= index; ++i)
        window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return pumpUntil ([]
                      { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
}

class BrowserControls : public BrowserShell
{
protected:
    void TearDown() override
    {
        // fontSizeMultiplier is static and shared by every test, so it is reset here.
        juce::PopupMenu::dismissAllActiveMenus();
        UPB_StyleSheet::fontSizeMultiplier = 1.0f;
        BrowserShell::TearDown();
    }

    const VOReze_NotificationComponent* newestAlert() const
    {
        // The last notification is the newest. With none, the result is null.
        const auto& alerts = browser->alertManager.notifications;
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    juce::String alertText() const
    {
        const auto* alert = newestAlert();
        // Joined as "title: message", which gives texts such as "WARNING: ...".
        return alert == nullptr ? juce::String() : alert->getTitle() + ": " + alert->getMessage();
    }

    void answer (int button)
    {
        auto* alert = browser->alertManager.getNewestAlert();
        // ASSERT_NE returns only from answer when there is no alert.
        ASSERT_NE (alert, nullptr);
        alert->buttonPressed (button);
        settle();
    }

    void closeAlerts()
    {
        while (browser->alertManager.getNewestAlert() != nullptr)
            answer (browser->alertManager.getNewestAlert()->button2.isVisible() ? 1 : 0);
    }

    int patchRowOf (const juce::String& name)
    {
        auto& model = browser->libraryPanel.model;

        // Returns the first row with that patch name, or -1 when no row has it.
        for (int row = 0; row < model.patchTree.getNumChildren(); ++row)
            if (model.getPatchName (row) == name)
                return row;

        return -1;
    }
};

TEST_F (BrowserControls, TheFontSizeReachesEveryListTheSearchBoxAndEveryPopup)
{
    auto& b = open();
    settle();
    // With the y scale of 2 and a font size of 1.5, a popup item of 50 is expected as 50 × 2 × 1.5
    // = 150.
    const auto transform = juce::AffineTransform::scale (1.0f, 2.0f);
    b.setPopupTransform (transform);
    b.setFontSize (1.5f);

    auto& library = b.libraryPanel;
    const std::vector<std::pair<const char*, juce::AsyncUpdater*>> refreshed {
        { "directory list", &b.addCollectionMenu.directoryList },
        { "export list", &b.addCollectionMenu.importExportPanel.exportListBox },
        { "collection column", &library.collectionList },
        { "category column", &library.categoryList },
        { "types column", &library.typesList },
        { "timbres column", &library.timbresList },
        { "patch column", &library.patchList },
        { "program-change list", &library.programChangeList },
        { "search box", &library.patchHeader.searchBox },
        { "name box", &b.savePanel.boxes[SaveFormModel::nameBox] },
        { "add-tag field", &b.savePanel.addFields[3] },
        { "save page tag list", &b.savePanel.timbresList },
        { "patch information", &b.patchInfo },
        { "macro section", &b.macroSection },
    };

    // Right after setFontSize each of these must only have an update pending. The refresh is
    // asynchronous, so settle runs it before the heights are read.
    for (const auto& [what, child] : refreshed)
        EXPECT_TRUE (child->isUpdatePending()) << what;

    settle();

    const struct
    {
        const char* what;
        int rowHeight;
        int expected;
    } rows[] = {
        { "collection column", library.collectionList.listBox.getRowHeight(), 52 },
        { "timbres column", library.timbresList.listBox.getRowHeight(), 52 },
        { "patch column", library.patchList.listBox.getRowHeight(), 52 },
        { "program-change list", library.programChangeList.listBox.getRowHeight(), 52 },
        { "directory list", b.addCollectionMenu.directoryList.getRowHeight(), 104 },
        { "export list", b.addCollectionMenu.importExportPanel.exportListBox.getRowHeight(), 104 },
    };

    for (const auto& r : rows)
        EXPECT_EQ (r.rowHeight, r.expected) << r.what;

    // (50, 50) maps to y = 100, times 1.5.
    for (const auto* popup : { &b.addCollectionMenu.directoryList.popup, &library.collectionList.listPopup, &library.patchList.listPopup,
                               &b.savePanel.authorAutoFill.popup, &library.sortPopup })
        EXPECT_EQ (popup->getShownItemHeight(), 150);

    EXPECT_TRUE (library.programChangeList.popupTransform == transform);
    // refreshComponentForRow with no existing component returns a new row component, which the
    // test owns and deletes.
    auto* slotRow = dynamic_cast<ProgramChangeListRowComponent*> (library.programChangeList.refreshComponentForRow (3, false, nullptr));
    ASSERT_NE (slotRow, nullptr);
    EXPECT_EQ (slotRow->popup.getShownItemHeight(), 150) << "a slot row's menu follows the transform too";
    delete slotRow;
}

TEST_F (BrowserControls, ShowingTheProgramChangeColumnClearsThePatchRowWithoutLoadingAnything)
{
    auto& b = open();
    select ("Mine");
    settle();
    auto& list = b.libraryPanel.patchList.listBox;
    ASSERT_EQ (list.getSelectedRow (0), patchRowOf ("Mine"));
    // The recorder is added after select, so only the events of the two clicks below are counted.
    manager->listeners.add (&recorder);
    log.events.clear();

    b.bottomBar.progChangeButton.triggerClick();
    settle();
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_TRUE (b.libraryPanel.isProgramChangeShown());
    EXPECT_TRUE (b.libraryPanel.patchList.isProgChangeMode());
    // The column fraction is 0.1666 while the program-change column is shown and 0.2 after it is
    // hidden.
    EXPECT_FLOAT_EQ (b.libraryPanel.columnFraction, 0.1666f);
    EXPECT_TRUE ((bool) (*manager->guiProperties)[IDs::showProgChange]);

    b.bottomBar.progChangeButton.triggerClick();
    settle();
    EXPECT_EQ (list.getSelectedRow (0), patchRowOf ("Mine")) << "the current patch is highlighted again";
    EXPECT_FLOAT_EQ (b.libraryPanel.columnFraction, 0.2f);
    EXPECT_FALSE ((bool) (*manager->guiProperties)[IDs::showProgChange]);

    EXPECT_EQ (currentName(), "Mine");
    EXPECT_EQ (log.count ("changed"), 0) << "no patch was loaded on either click";
    manager->listeners.remove (&recorder);
}

TEST_F (BrowserControls, TheNoteSliderReturnsToC3AndACommandClickStartsNoDrag)
{
    auto& b = open();
    auto& slider = b.bottomBar.noteSlider;
    const juce::Point<float> middle { 20.0f, 30.0f };
    const juce::Point<float> above = middle.translated (0.0f, -100.0f);

    const auto press = [&] (juce::ModifierKeys mods)
    { slider.mouseDown (mouseOn (slider, middle, mods, middle)); };
    const auto dragUp = [&] (juce::ModifierKeys mods)
    {
        slider.mouseDrag (mouseOn (slider, above, mods, middle));
        slider.mouseUp (mouseOn (slider, above, mods.withoutMouseButtons(), middle));
    };

    // Each gesture starts from a value other than 60 where it should reset, so a reset is visible.
    // A plain drag starts at 60 and must end higher.
    const struct
    {
        const char* what;
        std::function<void()> gesture;
        double start;
        bool reset; // ends on 60, else moved up from the start
    } gestures[] = {
        { "a plain drag moves the note", [&]
          { press (leftButton); dragUp (leftButton); },
          60.0, false },
        { "a command-click sets C3 and drags nothing", [&]
          { press (command); dragUp (command); },
          80.0, true },
        { "also right after a plain drag", [&]
          { press (leftButton); dragUp (leftButton); slider.setValue (80.0); press (command); dragUp (leftButton); },
          80.0, true },
        { "a double-click sets C3", [&]
          { slider.mouseDoubleClick (mouseOn (slider, middle, leftButton, middle, 2)); },
          90.0, true },
    };

    for (const auto& g : gestures)
    {
        slider.setValue (g.start, juce::dontSendNotification);
        g.gesture();

        if (g.reset)
            EXPECT_EQ (slider.getValue(), 60.0) << g.what;
        else
            EXPECT_GT (slider.getValue(), g.start) << g.what;
    }

    slider.setValue (60.0, juce::dontSendNotification);
    // The async notification is delivered only by the message loop, so the loop runs until the
    // audition note follows.
    slider.setValue (70.0, juce::sendNotificationAsync);
    EXPECT_TRUE (runMessageLoopUntil ([this]
                                      { return manager->auditionNote == 70; }))
        << "the note to audition follows the slider";
    // With 60 shown as C3, 70 reads as Bb3.
    EXPECT_EQ (slider.getTextFromValue (70.0), "Bb3");
}

TEST_F (BrowserControls, SaveReadsQuickSaveOnlyWhileMovedOverWithCommandAndActsOnIt)
{
    auto& b = open();
    auto& save = b.bottomBar.saveButton;
    const juce::Point<float> inside { 10.0f, 10.0f };

    const struct
    {
        const char* what;
        std::function<void()> event;
        const char* text;
        bool quick;
    } steps[] = {
        { "moved with command", [&]
          { save.mouseMove (mouseOn (save, inside, juce::ModifierKeys::commandModifier)); },
          "Quick Save", true },
        { "moved without", [&]
          { save.mouseMove (mouseOn (save, inside, {})); },
          "Save", false },
        { "command again", [&]
          { save.mouseMove (mouseOn (save, inside, juce::ModifierKeys::commandModifier)); },
          "Quick Save", true },
        { "left with command still held", [&]
          { save.mouseExit (mouseOn (save, inside, juce::ModifierKeys::commandModifier)); },
          "Save", false },
    };

    for (const auto& s : steps)
    {
        s.event();
        EXPECT_EQ (save.getButtonText(), s.text) << s.what;
        EXPECT_EQ (save.quickSaveMode, s.quick) << s.what;
    }

    // A plain Save opens the save dialog at the form's name in the save folder.
    b.showSaveMenu();
    b.savePanel.saveLocation = user;
    b.savePanel.form.setBoxText (SaveFormModel::nameBox, "Fresh");
    save.triggerClick();
    settle();
    // The fake file services record each dialog's title, patterns and proposed file.
    ASSERT_EQ (files.titles.size(), 1);
    EXPECT_EQ (files.titles[0], "Save Patch");
    EXPECT_EQ (files.lastPatterns, "*.xml");
    EXPECT_EQ (files.lastProposed.getFullPathName(), user.getChildFile ("Fresh").getFullPathName()) << "the folder's child named by the form";

    // In quick-save mode the same click overwrites the current patch.
    select ("Mine");
    // The quick-save confirmation state is stored as false, and the form is shown the current
    // patch, before the command-click.
    manager->perUserState->getOrCreateChildWithName (IDs::QsConfimationState, nullptr).setProperty (IDs::state, false, nullptr);
    b.savePanel.patchSelected (manager->metadataLibrary->selectedNode);
    manager->listeners.add (&recorder);
    log.events.clear();
    save.mouseMove (mouseOn (save, inside, juce::ModifierKeys::commandModifier));
    save.triggerClick();
    settle();
    EXPECT_EQ (log.count ("overwritten"), 1);
    // The title count stays at 1 from the plain save, so quick save opened no dialog.
    EXPECT_EQ (files.titles.size(), 1) << "no dialog";
    manager->listeners.remove (&recorder);
}

TEST_F (BrowserControls, RandomLoadsAnotherListedPatchAndNothingWithFewerThanTwo)
{
    auto& b = open();
    const auto listed = [&]
    { return b.libraryPanel.patchList.getNumRows(); };

    // "Mi" matches only Mine. Random with one listed row must keep Init as the current patch.
    b.libraryPanel.model.setSearchText ("Mi");
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return listed() == 1; }));
    b.bottomBar.randomButton.triggerClick();
    settle();
    EXPECT_EQ (currentName(), "Init") << "a single row is never loaded by Random";

    b.libraryPanel.model.setSearchText ("in"); // Init and Mine
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return listed() == 2; }));
    select ("Init");
    settle();

    // With two rows, each of eight clicks must switch to the other patch.
    for (int click = 0; click < 8; ++click)
    {
        const auto before = currentName();
        b.bottomBar.randomButton.triggerClick();
        settle();
        EXPECT_NE (currentName(), before) << "click " << click;
        EXPECT_TRUE (currentName() == "Init" || currentName() == "Mine");
    }
}

TEST_F (BrowserControls, AuthorSuggestionsOfferUserAuthorsOnceAndFillTheForm)
{
    const struct
    {
        const char* patch;
        const char* author;
        const char* collection;
    } authors[] = {
        { "Mine", "Ann", "Pads" },
        { "Bright", "Factory Person", "Init" }, // a factory patch outside "User"
        { "Init", "Ann", "User" }, // a factory patch marked "User": offered, but Ann is there already
    };

    // The authors are set on the entries before open, so the library that the suggestions read
    // already holds them.
    for (const auto& a : authors)
    {
        auto entry = entryNamed (a.patch);
        entry.setProperty ("author", a.author, nullptr);
        entry.setProperty (collectionID, a.collection, nullptr);
    }

    auto& b = open();
    // A menu closes itself when none of the process's windows has the keyboard focus, which on
    // a busy display may come late to a window of its own: the browser holds it, as a user's does.
    b.addToDesktop (0);
    b.setVisible (true);
    b.toFront (true);
    // Waits until the window is showing, has a peer and the process is in the foreground. The menu
    // opened below depends on that focus.
    ASSERT_TRUE (pumpUntil ([&b]
                            { return b.isShowing() && b.getPeer() != nullptr && juce::Process::isForegroundProcess(); }));
    b.showSaveMenu();
    b.savePanel.authorAutoFill.triggerClick();
    settle();
    EXPECT_EQ (itemTexts (b.savePanel.authorAutoFill.popup.menu).joinIntoString ("|"), "Ann");

    // The first item is chosen with the keyboard, so the choice goes through the menu's own
    // callback.
    ASSERT_TRUE (chooseInOpenMenu (0));
    settle();
    EXPECT_EQ (b.savePanel.boxes[SaveFormModel::authorBox].getText(), "Ann");
    EXPECT_EQ (b.savePanel.formTree["author"].toString(), "Ann");
}

TEST_F (BrowserControls, AnAddTagFieldRefusesBlankAndCommaTextWithTheWarning)
{
    auto& b = open();
    b.addToDesktop (0); // the field takes the focus back after adding
    b.setVisible (true);
    b.showSaveMenu();
    settle();
    auto& field = b.savePanel.addFields[2]; // types

    const struct
    {
        const char* typed;
        bool refused;
    } cases[] = { { "   ", true }, { "Lead,Bass", true }, { "Lead", false } };

    for (const auto& c : cases)
    {
        field.setText (c.typed, true);
        field.addButton.triggerClick();
        settle();

        if (c.refused)
        {
            EXPECT_EQ (alertText(), "WARNING: Invalid text, please use valid characters.") << c.typed;
            EXPECT_EQ (field.getText(), c.typed) << "the text stays for correcting";
            closeAlerts();
        }
        else
        {
            EXPECT_EQ (newestAlert(), nullptr) << c.typed;
            EXPECT_TRUE (field.isEmpty());
            EXPECT_EQ (b.savePanel.formTree["types0"].toString(), "Lead") << "the new tag is chosen";
        }
    }
}

TEST_F (BrowserControls, LongNotesOpenTheOverlayOnlyWhileThePointerRestsOnThem)
{
    auto& b = open();
    auto& info = b.patchInfo;
    const auto longNotes = juce::String::repeatedString ("a long description ", 12);

    auto entry = entryNamed ("Mine");
    const auto show = [&] (const juce::String& notes)
    {
        entry.setProperty (notesID, notes, nullptr);
        info.setDisplay (entry);
    };
    const auto enter = [&]
    { info.notesLabel.mouseEnter (mouseOn (info.notesLabel, {}, {})); };
    const auto leave = [&]
    { info.notesLabel.mouseExit (mouseOn (info.notesLabel, {}, {})); };

    // The steps run in order and carry state between them, so an overlay opened by long notes
    // stays open after the notes become short until the pointer leaves.
    const struct
    {
        const char* what;
        std::function<void()> step;
        bool open;
    } steps[] = {
        { "short notes stay on their line", [&]
          { show ("warm"); enter(); },
          false },
        { "leaving", leave, false },
        { "long notes open the overlay", [&]
          { show (longNotes); enter(); },
          true },
        { "leaving closes it", leave, false },
        { "open again", enter, true },
        { "the notes become short while open", [&]
          { show ("short"); },
          true },
        { "leaving still closes it", leave, false },
    };

    for (const auto& s : steps)
    {
        s.step();
        // Every step checks that the overlay, the tags heading that it covers, and the label's
        // hidden text all agree.
        EXPECT_EQ (info.isNotesOverlayOpen(), s.open) << s.what;
        EXPECT_EQ (info.notesOverlay.isVisible(), s.open) << s.what;
        EXPECT_EQ (info.tagsHeading.isVisible(), ! s.open) << s.what << ": the overlay covers the tags";
        EXPECT_EQ (info.notesLabel.hideText, s.open) << s.what;
    }
}

TEST_F (BrowserControls, DirectoryRowsArePaintedAndOfferTheirMenu)
{
    const auto extra = root.getChildFile ("extra");
    ASSERT_TRUE (extra.createDirectory().wasOk());
    ASSERT_TRUE (extra.getChildFile ("a.xml").replaceWithText ("<x/>"));
    ASSERT_TRUE (extra.getChildFile ("b.xml").replaceWithText ("<x/>"));
    // Counted as a scan lists it: a linked folder like any, and a link back up adds nothing.
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk() && elsewhere.getChildFile ("c.xml").replaceWithText ("<x/>"));
    // The link to "elsewhere" adds its one file. The link back to extra must add nothing, so the
    // count below is a.xml, b.xml and c.xml: 3.
    ASSERT_TRUE (elsewhere.createSymbolicLink (extra.getChildFile ("Elsewhere"), false));
    ASSERT_TRUE (extra.createSymbolicLink (extra.getChildFile ("Loop"), false));
    manager->currentDirectories.add (extra);

    auto& b = open();
    b.libraryPanel.addCollectionButton.triggerClick();
    settle();
    auto& list = b.addCollectionMenu.directoryList;
    // Three rows, where row 2 is the added folder, the only row offering Remove.
    ASSERT_EQ (list.getModel()->getNumRows(), 3);
    list.selectRow (2);

    const auto image = list.createComponentSnapshot (list.getLocalBounds(), true, 1.0f);
    const auto& sheet = b.lookAndFeel.getStyleSheet();
    const auto rowHeight = list.getRowHeight();
    // Pixels at x = 3 in the middle of each row check the alternating backgrounds and the lighter
    // selected row.
    EXPECT_EQ (image.getPixelAt (3, rowHeight / 2), sheet.getBackgroundColour()) << "even rows";
    EXPECT_EQ (image.getPixelAt (3, rowHeight + rowHeight / 2), sheet.getDarkBackgroundColour()) << "odd rows";
    EXPECT_GT (image.getPixelAt (3, 2 * rowHeight + rowHeight / 2).getBrightness(), sheet.getBackgroundColour().getBrightness())
        << "the selected row is lighter";

    const struct
    {
        int row;
        const char* items;
    } menus[] = { { 0, "Show Folder|No. of Files" }, { 1, "Show Folder|No. of Files" }, { 2, "Remove|Show Folder|No. of Files" } };

    for (const auto& m : menus)
    {
        list.selectRow (m.row);
        list.getModel()->listBoxItemClicked (m.row, mouseOn (list, {}, rightButton));
        EXPECT_EQ (itemTexts (list.popup.menu).joinIntoString ("|"), m.items) << m.row;
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
    }

    list.selectRow (2);
    // The menu from the last right-click on row 2 is left as it was, so a left click must not
    // rebuild or clear it.
    list.getModel()->listBoxItemClicked (2, mouseOn (list, {}, leftButton));
    EXPECT_EQ (itemTexts (list.popup.menu).joinIntoString ("|"), "Remove|Show Folder|No. of Files") << "a plain click builds no menu";

    choose (list.popup.menu, "Show Folder");
    ASSERT_EQ (files.revealed.size(), 1u);
    EXPECT_EQ (files.revealed[0], extra);

    choose (list.popup.menu, "No. of Files");
    // The count runs in the background, so the loop is pumped until its alert appears or the wait
    // of 20000 ends.
    pumpUntil ([this]
               { return alertText().startsWith ("Compatible Files Found"); },
               20000);
    EXPECT_EQ (alertText(), "Compatible Files Found: 3");
    closeAlerts();

    // A count that stops at its bound says so, and does not pass its number off as the total.
    ASSERT_TRUE (crowdFolder (extra));
    choose (list.popup.menu, "No. of Files");
    pumpUntil ([this]
               { return alertText().startsWith ("Compatible Files Found"); },
               20000);
    EXPECT_TRUE (alertText().startsWith ("Compatible Files Found: More than 50,000 files and folders: counting stopped there.\n"))
        << alertText();
    EXPECT_TRUE (alertText().endsWith (" compatible file(s) among those counted.")) << alertText();
    closeAlerts();

    // Remove asks first, saying how many patches leave the browser.
    // The question shows once the library's thread has looked for the folder's patches elsewhere.
    choose (list.popup.menu, "Remove");
    // The folder's patches are looked up on the library's thread. Finishing that work lets the
    // question appear before settle.
    manager->metadataLibrary->finishBackgroundWork();
    settle();
    EXPECT_TRUE (alertText().endsWith ("Do you want to continue?")) << alertText();
    EXPECT_TRUE (manager->currentDirectories.contains (extra));
    // Button 0 confirms the removal.
    answer (0);
    EXPECT_FALSE (manager->currentDirectories.contains (extra));
}

TEST_F (BrowserControls, TheImportReportSaysWhatWasImportedAndWhatWasLeftOut)
{
    auto& b = open();

    const struct
    {
        int imported, invalid, duplicates;
        const char* text;
    } reports[] = {
        { 3, 0, 0, "SUCCESS: Imported 3 patches.\n" },
        { 0, 0, 0, "WARNING: No valid patches found.\n" },
        { 2, 1, 0, "SUCCESS: Imported 2 patches.\n1 invalid patches found.\n0 duplicate patches found.\nInvalid and Duplicate patches have not been imported." },
        { 0, 0, 4, "WARNING: No valid patches found.\n0 invalid patches found.\n4 duplicate patches found.\nInvalid and Duplicate patches have not been imported." },
    };

    for (const auto& r : reports)
    {
        b.showImportAlert (r.imported, r.invalid, r.duplicates);
        EXPECT_EQ (alertText(), r.text);
        answer (0);
        // OK must start a refresh. The loop waits until that refresh has ended and no alert is
        // left, before the next report.
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return ! b.libraryPanel.refreshTask.isRunInProgress() && newestAlert() == nullptr; }))
            << "OK starts the refresh";
    }
}

TEST_F (BrowserControls, TheSaveDialogsAnswerIsCheckedBeforeAnythingIsWritten)
{
    auto& b = open();
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto stray = user.getChildFile ("Stray.xml"); // on disk, but no patch of the library
    ASSERT_TRUE (stray.replaceWithText ("keep me"));
    const auto patchNameIn = [] (const juce::File& file)
    { return PatchFile::readFile (file).getChildWithName (metaDataID)[nameID].toString(); };

    const struct
    {
        const char* what;
        juce::File chosen;
        // An answer of -1 means there is no alert to answer. strayKept defaults to true, so only
        // the replacing cases leave it out.
        juce::File written; // holds a patch of `name` afterwards; none when nothing may be written
        juce::String name;
        juce::String alert; // the start of the alert shown, if any
        int answer;
        bool strayKept = true;
    } cases[] = {
        { "cancelled", {}, {}, {}, {}, -1 },
        { "a plain name", user.getChildFile ("Pad.xml"), user.getChildFile ("Pad.xml"), "Pad", {}, -1 },
        { "another extension stays part of the name", user.getChildFile ("Pad v1.2"), user.getChildFile ("Pad v1.2.xml"), "Pad v1.2", {}, -1 },
        { "a name another patch file carries", user.getChildFile ("Bright.xml"), {}, {}, "WARNING: A patch named 'Bright' already exists", -1 },
        { "a name that is no file name", user.getChildFile ("a:b.xml"), {}, {}, "WARNING: The patch name 'a:b' cannot be used", -1 },
        { "a file the dialog did not ask about, kept", user.getChildFile ("Stray"), {}, {}, "WARNING: 'Stray.xml' already exists. Do you want to replace it?", 1 },
        { "the same file, replaced when the answer is yes", user.getChildFile ("Stray"), stray, "Stray", "WARNING: 'Stray.xml' already exists", 0, false },
        { "a folder the library does not list", elsewhere.getChildFile ("Far.xml"), elsewhere.getChildFile ("Far.xml"), "Far",
          "WARNING: Could not find the directory for your newly saved patch", 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        b.showSaveMenu();
        b.savePanel.saveLocation = user;
        files.nextChoice = c.chosen;
        b.doSaveAs();
        settle();

        // An empty expected alert makes startsWith true for any text, so those cases check nothing
        // about alerts.
        EXPECT_TRUE (alertText().startsWith (c.alert)) << alertText();

        if (c.answer >= 0)
            answer (c.answer);

        closeAlerts();

        // With a file to be written, its patch name and the current patch are both checked.
        // Otherwise, apart from the stray file, the chosen name with ".xml" must not exist.
        if (c.written != juce::File())
        {
            EXPECT_EQ (patchNameIn (c.written), c.name);
            EXPECT_EQ (currentName(), c.name) << "the saved patch is the current one";
        }
        else if (c.chosen != juce::File() && c.chosen.withFileExtension ("xml") != stray)
        {
            EXPECT_FALSE (c.chosen.withFileExtension ("xml").exists()) << "nothing written";
        }

        if (c.strayKept)
            EXPECT_EQ (stray.loadFileAsString(), "keep me");
    }

    EXPECT_EQ (patchNameIn (factory.getChildFile ("Bright.xml")), "Bright") << "the other patch is untouched";

    // A write that fails (here the file's place is taken by a folder) is reported and changes nothing.
    ASSERT_TRUE (user.getChildFile ("Blocked.xml").createDirectory().wasOk());
    const auto current = currentName();
    b.showSaveMenu();
    b.savePanel.saveLocation = user;
    files.nextChoice = user.getChildFile ("Blocked");
    b.doSaveAs();
    settle();
    answer (0); // replace it
    EXPECT_TRUE (alertText().startsWith ("WARNING: Could not write the patch file")) << alertText();
    EXPECT_EQ (currentName(), current);
    EXPECT_TRUE (user.getChildFile ("Blocked.xml").isDirectory());
    closeAlerts();
    // The "could not find the directory" case was answered 1, so elsewhere must not have been
    // added.
    EXPECT_FALSE (manager->currentDirectories.contains (elsewhere)) << "the folder is added only when asked";
}

TEST_F (BrowserControls, FoldersAreChosenThroughTheFileServices)
{
    auto& b = open();
    const auto chosen = root.getChildFile ("somewhere");
    ASSERT_TRUE (chosen.createDirectory().wasOk());

    // The save folder, from the add-collection menu's folder button.
    b.showSaveMenu();
    b.savePanel.folderButton.triggerClick();
    // nextChoice is set before the click that opens the folder dialog, and the fake returns it as
    // the chosen folder.
    files.nextChoice = chosen;
    b.addCollectionMenu.saveFolderButton.triggerClick();
    settle();
    EXPECT_EQ (files.titles.joinIntoString ("|"), "Select a directory to save your patch...");
    EXPECT_EQ (b.savePanel.saveLocation, chosen);
    EXPECT_EQ (manager->perUserState->getChildWithName (IDs::LastDirectorySaved)[IDs::state].toString(), chosen.getFullPathName());
    EXPECT_EQ (b.addCollectionMenu.saveLocationLabel.getText(), "Save Location: " + chosen.getFullPathName());

    // A cancelled dialog changes nothing.
    files.nextChoice = juce::File();
    b.addCollectionMenu.saveFolderButton.triggerClick();
    settle();
    EXPECT_EQ (b.savePanel.saveLocation, chosen);

    // A folder to add; a parent of a listed folder is refused.
    const struct
    {
        juce::File folder;
        bool added;
    } additions[] = { { chosen, true }, { root, false } };

    // chosen is accepted. root, a parent of a listed folder, is refused with an alert. The rows
    // are deselected before each add.
    for (const auto& a : additions)
    {
        files.titles.clear();
        files.nextChoice = a.folder;
        b.addCollectionMenu.directoryList.deselectAllRows();
        b.addCollectionMenu.addButton.triggerClick();
        settle();
        EXPECT_EQ (files.titles.joinIntoString ("|"), "Select a directory to add to the browser");
        EXPECT_EQ (manager->currentDirectories.contains (a.folder), a.added) << a.folder.getFullPathName();
        EXPECT_EQ (newestAlert() != nullptr, ! a.added);
        closeAlerts();
    }
}

TEST (BrowserFileServices, EveryChooserNamesOpenOrSaveModeAsTheBuiltInChooserRequires)
{
    // The built-in chooser (used where no desktop dialog exists) asserts on flags without a mode.
    for (const auto flags : { BrowserFileServices::saveFileFlags, BrowserFileServices::openFileFlags, BrowserFileServices::directoryFlags })
        juce::FileBrowserComponent chooser (flags, juce::File::getSpecialLocation (juce::File::tempDirectory), nullptr, nullptr);

    EXPECT_NE (BrowserFileServices::directoryFlags & juce::FileBrowserComponent::canSelectDirectories, 0);
    EXPECT_EQ (BrowserFileServices::directoryFlags & juce::FileBrowserComponent::canSelectFiles, 0);
}
} // namespace
} // namespace vellix::test

namespace vellix::test
{
namespace
{
TEST (PatchInfoTags, EveryTagShowsItsWholeTextAtEveryFontSize)
{
    // The first tag's box is as wide as its text plus the left inset: it must still hold the
    // whole word, not its first letters and an ellipsis.
    const auto oldMultiplier = UPB_StyleSheet::fontSizeMultiplier;
    UPB_StyleSheet::fontSizeMultiplier = 1.0f;
    VOReze_UPB_PatchInfo info (nullptr);
    info.setBounds (0, 0, 1600, 160);

    juce::ValueTree entry ("Entry");
    entry.setProperty ("category", "Pad", nullptr);
    entry.setProperty ("types", "Bass", nullptr);
    entry.setProperty ("types0", "Lead", nullptr);

    // The browser's font sizes, chosen in the settings while the panel is open.
    for (const auto multiplier : { 1.0f, 1.2f, 1.5f })
    {
        UPB_StyleSheet::fontSizeMultiplier = multiplier;
        info.setDisplay (entry);

        // For each of the first three tag labels, the text must fit the label's single-line area.
        // shortenedText, given the width rounded up, must return the whole text unchanged.
        for (int k = 0; k < 3; ++k)
        {
            const auto& tag = info.tagLabels[(size_t) k];
            const auto textWidth = tag.getFont().getStringWidthFloat (tag.getText());
            EXPECT_LE (textWidth, (float) tag.singleLineTextArea().getWidth()) << tag.getText() << " at " << multiplier;
            EXPECT_EQ (InfoLabel::shortenedText (tag.getText(), tag.getWidth(), (int) std::ceil (textWidth)), tag.getText());
        }
    }

    UPB_StyleSheet::fontSizeMultiplier = oldMultiplier;
}

TEST (BrowserMenus, OpenBesideThePointerSoNoItemIsUnderIt)
{
    installTolerantXErrorHandler();
    juce::Component owner;
    TransformablePopup popup;
    popup.addItem (1, "Delete Patch", [] {});
    popup.addItem (2, "Show Patch File", [] {});

    for (const auto pointer : { juce::Point<int> (400, 300), juce::Point<int> (1400, 1500) })
    {
        // The pointer is moved, and the test waits until the desktop reports the new position
        // before the menu opens.
        juce::Desktop::setMousePosition (pointer);
        ASSERT_TRUE (pumpUntil ([pointer]
                                { return juce::Desktop::getMousePosition() == pointer; }));

        popup.showPopupMenu ({}, &owner);
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (window, nullptr);
        // The menu's screen bounds must not contain the pointer, yet must lie within 12 pixels of
        // it.
        EXPECT_FALSE (window->getScreenBounds().contains (pointer)) << window->getScreenBounds().toString();
        EXPECT_TRUE (window->getScreenBounds().expanded (12).contains (pointer)) << window->getScreenBounds().toString();

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }
}
} // namespace
} // namespace vellix::test

namespace vellix::test
{
namespace
{
TEST_F (BrowserControls, AFinishedRefreshListsEveryCollectionForExportAlsoAfterAnImport)
{
    auto& b = open();
    closeAlerts();
    b.libraryPanel.addCollectionButton.triggerClick();
    settle();
    ASSERT_TRUE (b.addCollectionMenu.isVisible());

    const auto exportListed = [&b] (const juce::String& collection)
    { return b.addCollectionMenu.importExportPanel.exportListTree.getChildWithName (collection).isValid(); };

    ASSERT_FALSE (exportListed ("Fresh"));

    const struct
    {
        const char* road;
        const char* collection;
        std::function<void()> start;
    } roads[] = {
        { "the refresh button", "Fresh", [&b]
          { b.libraryPanel.refreshButton.triggerClick(); } },
        { "the import report's OK", "Imported", [&b, this]
          {
              b.showImportAlert (1, 0, 0);
              answer (0);
          } },
    };

    for (const auto& road : roads)
    {
        // Each road writes a patch with a new collection name into the user folder, then starts a
        // refresh in its own way.
        auto patch = makePatch (juce::String (road.collection) + " Patch", { { ids::VCFFreq, "800" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, road.collection, nullptr);
        writePatch (user.getChildFile (juce::String (road.collection) + " Patch.xml"), patch);

        road.start();
        // Waits until the patch is in the library and the refresh has ended. The export list must
        // then offer the collection while the menu stays open.
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return entryNamed (juce::String (road.collection) + " Patch").isValid()
                                                   && ! b.libraryPanel.refreshTask.isRunInProgress(); }))
            << road.road;
        settle();

        EXPECT_TRUE (exportListed (road.collection)) << road.road << ": the open menu offers the new collection";
        EXPECT_TRUE (b.addCollectionMenu.isVisible()) << road.road;
        closeAlerts();
    }
}

TEST_F (BrowserControls, PopupItemsTakeTheirHeightFromTheEditorsScaleWhenItIsSet)
{
    auto& b = open();
    settle();

    // The editor sets the font size while it builds, and its scale only once it has a size.
    b.setFontSize (1.2f);

    const struct
    {
        float scale;
        int expected;
    } cases[] = { { 0.5f, 30 }, { 0.4594f, 27 }, { 1.0f, 60 } };

    for (const auto& c : cases)
    {
        const auto transform = juce::AffineTransform::scale (c.scale);
        b.setPopupTransform (transform);

        for (const auto* popup : { &b.addCollectionMenu.directoryList.popup, &b.libraryPanel.collectionList.listPopup,
                                   &b.libraryPanel.patchList.listPopup, &b.savePanel.authorAutoFill.popup, &b.libraryPanel.sortPopup })
            EXPECT_EQ (popup->getShownItemHeight(), c.expected) << c.scale;

        // The program-change list keeps the same transform for its slot menus.
        EXPECT_TRUE (b.libraryPanel.programChangeList.popupTransform == transform) << c.scale;
    }
}
} // namespace
} // namespace vellix::test
