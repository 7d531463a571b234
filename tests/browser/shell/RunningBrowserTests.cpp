/*
 * Tests the patch browser running in a window of its own, fed mouse and key events through that
 * window's peer so hit tests, click counts and focus take the same paths as under a real mouse and
 * keyboard. Each RunningBrowser test starts with a shown browser over the shell's manager; send
 * and click build gestures from raw events on a private clock, and settle or pumpUntil run the
 * message loop until the result is in. RunningBrowserAlerts adds helpers that wait for the newest
 * alert, click its buttons by text, pick row-menu items by keyboard, reread the stored library
 * through a second library object and add patches to disk and to the in-memory library at once.
 * Tests arrange files and entries, drive gestures, then check rows, the library tree, the stored
 * file and the alerts.
 */
#include "ShellTestSupport.h"

#include <algorithm>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "browser/LibraryReports.h"
#include "patchlibrary/CollectionFile.h"
#include "patchlibrary/RegularFile.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/LibraryCopies.h"
#include "support/NamedPipeTrap.h"
#include "support/ScopedFileSizeLimit.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace vellix::test
{
namespace
{
// Button states for a press or a drag. send treats an empty set as a move or a release, so a
// gesture pairs one of these with {}.
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

// Perceived brightness of one pixel, from 0 for black to 1 for white. Pixel checks compare it
// against a reference pixel taken from the same snapshot, never against a fixed colour.
float brightnessAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPerceivedBrightness();
}

/** The framed browser in a window of its own, driven through that window as the system
    delivers mouse and key events, so hit tests, click counts and focus are the real ones. */
class RunningBrowser : public BrowserShell
{
protected:
    // The global scale is forced to 1 before the window opens, so component coordinates, row
    // positions and snapshot pixels match one to one.
    void SetUp() override
    {
        BrowserShell::SetUp();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        showNewBrowser();
    }

    /** A new browser over the manager, in a window of its own. */
    void showNewBrowser()
    {
        // Any earlier browser is destroyed first. A test can call this again to get a browser
        // built from what the manager holds now, for example after it wrote the library file or
        // changed the directory list.
        browser.reset();
        auto& b = open();
        // With no style flags, addToDesktop still gives the browser a peer of its own. Every send
        // and key press goes through that peer, so it has to exist before any gesture.
        b.addToDesktop (0);
        b.setVisible (true);
        b.toFront (true);
        // Waits until the window is really showing and has its peer. Until then getPeer() in send
        // would return null.
        ASSERT_TRUE (pumpUntil ([&b]
                                { return b.isShowing() && b.getPeer() != nullptr; }));
        settle();
    }

    void TearDown() override
    {
        // Closes any popup a test left open, such as a right click's menu, before the shell tears
        // the browser down.
        juce::PopupMenu::dismissAllActiveMenus();
        BrowserShell::TearDown();
    }

    // The library panel's patch list. Its listBox supplies row positions and row components to the
    // helpers below.
    VOReze_UPB_PatchList& patchList() { return browser->libraryPanel.patchList; }

    // Delivers one raw mouse event at a point in the browser's coordinates. The modifiers decide
    // what the event is: a button set after no button is a press, a button set again is a drag,
    // and {} after a button is a release.
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // A clock of our own, so that gestures far apart never count as one multi-click.
        eventTime += 20;
        // The system sets the keys held before it delivers the mouse event.
        juce::ModifierKeys::currentModifiers = mods;
        // The event enters through the peer, as the platform's own events do, so JUCE performs the
        // hit test and picks the component that receives it.
        browser->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
    }

    /** Moves there, presses and releases; `clicks` presses in quick succession. */
    void click (juce::Point<float> at, juce::ModifierKeys button = leftButton, int clicks = 1)
    {
        // One second on top of send's 20 ms steps puts this gesture's first press far from any
        // earlier one, so it never counts as that one's next click. The presses inside the loop
        // stay 20 ms apart, so clicks = 2 makes a double-click.
        eventTime += 1000;
        // A move onto the point comes first, so the target sees the pointer arrive before it is
        // pressed, as under a real mouse.
        send (at, {});

        // Each round is one press and one release at the same point. clicks = 2 gives press,
        // release, press, release.
        for (int i = 0; i < clicks; ++i)
        {
            send (at, button);
            send (at, {});
        }

        // Lets the browser finish what the click started (repaints, async updates) before the
        // caller checks anything.
        settle();
    }

    // Converts a point in c's own coordinates into the browser's, the space that send expects.
    juce::Point<float> inBrowser (juce::Component& c, juce::Point<float> local) const
    {
        return browser->getLocalPoint (&c, local);
    }

    juce::Point<float> rowCentre (const juce::String& name)
    {
        // findPatchRow returns a negative row for a name that is not listed. The EXPECT then
        // reports the name.
        const auto row = browser->libraryPanel.model.findPatchRow (name);
        EXPECT_GE (row, 0) << name;
        const auto area = patchList().listBox.getRowPosition (row, true).toFloat();
        // The point lies 30% of the way across the row rather than at its centre. For a row from x
        // 0 to 400 it falls at x 120, half the row's height down.
        return inBrowser (patchList().listBox, area.getCentre().withX (area.getX() + 0.3f * area.getWidth()));
    }

    // Null when the name is not listed or when its row has no component, as with a row scrolled
    // out of view. Callers check for null before using it.
    PatchListboxRowComponent* rowOf (const juce::String& name)
    {
        const auto row = browser->libraryPanel.model.findPatchRow (name);
        return dynamic_cast<PatchListboxRowComponent*> (patchList().listBox.getComponentForRowNumber (row));
    }

    /** A point on the heart of a row, `across` (0 to 1) of its width from the left. */
    juce::Point<float> onHeart (const juce::String& name, float across)
    {
        // The row component is looked up each time, so the point is taken from the heart as it is
        // laid out now.
        auto* row = rowOf (name);
        EXPECT_NE (row, nullptr) << name;

        if (row == nullptr)
            return {};

        // favButton is the row's heart. Points are placed in its own bounds and then converted to
        // browser coordinates.
        auto& heart = row->favButton;
        // across picks the x inside the heart, and y is always its vertical middle. For a heart 20
        // wide, across 0.5 gives x 10 and 0.1 gives x 2.
        return inBrowser (heart, { across * (float) heart.getWidth(), 0.5f * (float) heart.getHeight() });
    }

    // Reads the patch file again from disk and returns its metadata's favourite flag as text, "1"
    // once a heart has been written into the file.
    juce::String fileFavourite (const juce::File& file) const
    {
        // An empty ValueTree yields an empty string here, so a file that no longer reads as a
        // patch gives "" rather than "0".
        return PatchFile::readFile (file).getChildWithName (metaDataID)[favID].toString();
    }

    // Starts at the wall clock. send adds 20 ms per event and click or commandClick add 1000 ms
    // per gesture, so times only grow across a test.
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

TEST_F (RunningBrowser, AHeartShowsWhatThePatchFileHoldsAfterAClick)
{
    auto& b = *browser;
    // A scratch folder that is not in the manager's directory list.
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());

    // Bright's only file now lies outside the patch folders, Mine's no longer reads as a patch
    // and Locked's owner marked it read-only. Twin's own file has gone, while the User folder
    // holds another file of its name.
    const auto movedBright = elsewhere.getChildFile ("Bright.xml");
    ASSERT_TRUE (factory.getChildFile ("Bright.xml").moveFileTo (movedBright));
    // The entry is repointed at the moved file, so Bright's only file now lies outside every patch
    // folder.
    entryNamed ("Bright").setProperty (pathID, movedBright.getFullPathName(), nullptr);
    const auto twin = makePatch ("Twin", { { ids::VCFFreq, "100" } });
    // The User folder's Twin.xml is a real patch of that name. The entry appended below points at
    // a file that was never written.
    const auto twinInFolders = writePatch (user.getChildFile ("Twin.xml"), twin);
    // The entry's path names a file in a folder that does not exist. A click on its heart must not
    // fall back to the other Twin.xml in the User folder.
    manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (twin, elsewhere.getChildFile ("gone/Twin.xml").getFullPathName()), nullptr);
    const auto mineFile = user.getChildFile ("Mine.xml");
    // Text that reads as XML but not as a patch, so the entry's own file cannot be rewritten.
    ASSERT_TRUE (mineFile.replaceWithText ("<notAPatch/>"));
    const auto locked = makePatch ("Locked", { { ids::VCFFreq, "100" } });
    const auto lockedFile = writePatch (user.getChildFile ("Locked.xml"), locked);
    // The entry joins the library before the file is made read-only, so the library lists it as an
    // ordinary patch.
    manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (locked, lockedFile.getFullPathName()), nullptr);
    ASSERT_TRUE (lockedFile.setReadOnly (true));
    // Rebuilds the list from the library tree, so the rows include the entries appended above.
    b.libraryPanel.updatePatches();
    settle();

    // heartAfter is whether the click may turn the heart on. alerts is how many notifications that
    // one click should leave behind.
    const struct
    {
        const char* what;
        const char* patch;
        juce::File file;
        bool heartAfter;
        size_t alerts;
    } cases[] = {
        { "a file in the patch folders is rewritten", "Init", factory.getChildFile ("Init.xml"), true, 0 },
        { "a file outside the patch folders", "Bright", movedBright, true, 0 },
        { "a file gone, another of its name in the folders", "Twin", twinInFolders, false, 1 },
        { "a file that does not read as a patch", "Mine", mineFile, false, 1 },
        { "a read-only file, which says why", "Locked", lockedFile, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The exact text before the click, so a refused case can prove its file was left byte for
        // byte.
        const auto before = c.file.loadFileAsString();
        auto* row = rowOf (c.patch);
        ASSERT_NE (row, nullptr);
        // Every case starts with its heart off, so a successful click turns it from off to on.
        ASSERT_FALSE (row->favButton.getToggleState());

        click (onHeart (c.patch, 0.5f));

        // The row component is looked up again after the click, so the checks read the row as it
        // is now.
        row = rowOf (c.patch);
        ASSERT_NE (row, nullptr);
        // The heart, the row's data and the library entry are checked separately. All three must
        // agree with what reached the file.
        EXPECT_EQ (row->favButton.getToggleState(), c.heartAfter) << "the heart";
        EXPECT_EQ ((bool) row->rowData[favID], c.heartAfter) << "the row";
        EXPECT_EQ ((bool) entryNamed (c.patch)[favID], c.heartAfter) << "the library";

        // A written heart shows as "1" in the file. A refused one leaves the whole text unchanged.
        if (c.heartAfter)
            EXPECT_EQ (fileFavourite (c.file), "1");
        else
            EXPECT_EQ (c.file.loadFileAsString(), before) << "the file is untouched";

        EXPECT_EQ (b.alertManager.notifications.size(), c.alerts);
        // Cleared after each case so the next one counts only the alerts it causes.
        b.alertManager.notifications.clear();
    }
}

TEST_F (RunningBrowser, TheHeartIsDrawnOnEveryRowAlsoUnderThePointer)
{
    // Pixels of the heart's box that stand out from the pill behind it.
    const auto heartPixels = [this] (const juce::String& name)
    {
        // Returns -1 when the row has no component, which fails the > 20 check below.
        auto* row = rowOf (name);

        if (row == nullptr)
            return -1;

        // The snapshot is taken from the heart's parent row, so it includes the pill drawn behind
        // the heart and not the heart button alone.
        auto* listRow = row->getParentComponent();
        const auto area = listRow->getLocalArea (&row->favButton, row->favButton.getLocalBounds());
        // area is the heart's bounds in its parent's coordinates. Children are included at scale
        // 1, so one image pixel is one component pixel.
        const auto image = listRow->createComponentSnapshot (area, true, 1.0f);
        // The pixel at (1, 1) of the heart's box is taken as the pill's colour behind the heart.
        const auto pill = brightnessAt (image, 1, 1);
        int count = 0;

        // Counts the pixels whose brightness differs from the pill's by more than 0.15. A heart
        // drawn in the pill's own shade would count close to zero.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += std::abs (brightnessAt (image, x, y) - pill) > 0.15f ? 1 : 0;

        return count;
    };

    // Mine becomes the selected row, so two of the cases cover a selected row.
    select ("Mine");
    settle();
    // The selected row is checked before anything else, since the selected and unselected cases
    // depend on it.
    ASSERT_EQ (patchList().listBox.getSelectedRow (0), browser->libraryPanel.model.findPatchRow ("Mine"));

    const struct
    {
        const char* what;
        const char* patch;
        bool pointerOnHeart;
    } cases[] = {
        { "another row at rest", "Bright", false },
        { "another row under the pointer", "Bright", true },
        { "the selected row at rest", "Mine", false },
        { "the selected row under the pointer", "Mine", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty modifier set makes this a plain move: either onto the middle of the heart or to
        // (2, 2) near the browser's corner, away from every row.
        send (c.pointerOnHeart ? onHeart (c.patch, 0.5f) : juce::Point<float> (2.0f, 2.0f), {});
        settle();
        ASSERT_NE (rowOf (c.patch), nullptr);
        // isOver shows the move really reached the heart, or really left it, before the pixels are
        // counted.
        EXPECT_EQ (rowOf (c.patch)->favButton.isOver(), c.pointerOnHeart);
        EXPECT_GT (heartPixels (c.patch), 20) << "the heart stands out from its row";
    }
}

TEST_F (RunningBrowser, OnlyTheMiddleOfTheHeartTogglesItAndItsEdgesLoadTheRow)
{
    const auto brightFile = factory.getChildFile ("Bright.xml");
    const struct
    {
        float across;
        bool toggles;
    } cases[] = { { 0.1f, false }, { 0.3f, true }, { 0.5f, true }, { 0.7f, true }, { 0.9f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.across);
        // Init is made current each round, so a click that loads the row shows up as a change of
        // the current name.
        select ("Init");
        settle();
        // Read again each round, because an earlier case may have flipped Bright's heart.
        const auto before = (bool) entryNamed ("Bright")[favID];

        click (onHeart ("Bright", c.across));

        // A toggle flips the library's flag. A click beside the middle keeps it.
        EXPECT_EQ ((bool) entryNamed ("Bright")[favID], c.toggles ? ! before : before);

        // Only a toggling click writes the file. The value expected is the opposite of the flag
        // before the click.
        if (c.toggles)
            EXPECT_EQ (fileFavourite (brightFile), before ? "0" : "1");

        EXPECT_EQ (currentName(), c.toggles ? "Init" : "Bright") << "a click beside the live middle loads the row";
    }
}

TEST_F (RunningBrowser, ADoubleClickOnARowLoadsItAndClosesTheBrowserOutsideProgramChangeMode)
{
    auto& b = *browser;
    const struct
    {
        const char* what;
        bool programChangeMode;
        const char* loaded;
        bool closes;
    } cases[] = {
        { "program-change mode", true, "Init", false },
        { "the patch list", false, "Bright", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The previous case may have closed the browser with its double-click, so it is shown
        // again.
        b.setVisible (true);
        select ("Init");
        settle();

        // triggerClick toggles the mode, so it is pressed only when the mode differs from the one
        // the case needs.
        if (patchList().isProgChangeMode() != c.programChangeMode)
            b.bottomBar.progChangeButton.triggerClick();

        settle();
        // The mode is confirmed before the gesture, so a failure below is about the double-click
        // and not the setup.
        ASSERT_EQ (patchList().isProgChangeMode(), c.programChangeMode);

        // Two presses of one gesture, 20 ms apart, reach the list as a double-click.
        click (rowCentre ("Bright"), leftButton, 2);

        EXPECT_EQ (currentName(), c.loaded);
        // In program-change mode the browser stays open and Init stays current. In the patch list
        // the double-click loads Bright and hides the browser.
        EXPECT_EQ (b.isVisible(), ! c.closes);
    }
}

TEST_F (RunningBrowser, ARowDraggedOntoTheSlotsCarriesOneNameOrTheMarkedSet)
{
    auto& b = *browser;
    // Rows carry a drag onto the slots only in program-change mode, so the mode is turned on
    // first.
    b.bottomBar.progChangeButton.triggerClick();
    settle();
    ASSERT_TRUE (patchList().isProgChangeMode());
    auto& container = b.libraryPanel;
    // Command with the left button marks rows for a multi-row drag instead of selecting them.
    const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier);

    // The drag image's text: how far its lit pixels reach, at the image's full resolution.
    const auto litWidthOfDragImage = [&container] (const juce::Array<juce::Component*>& before)
    {
        // The drag image is a new child of the panel: the first child missing from before is taken
        // as it.
        for (auto* child : container.getChildren())
        {
            if (before.contains (child))
                continue;

            // Snapshot at twice the component's size. right is one past the last column holding a
            // pixel with alpha above 128, so it measures the lit text, not the image's full width.
            const auto image = child->createComponentSnapshot (child->getLocalBounds(), true, 2.0f);
            int right = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 128)
                        right = juce::jmax (right, x + 1);

            return right;
        }

        // -1 when no new child appeared, which fails the EXPECT_NEAR below.
        return -1;
    };

    // description is the drag's description text. label is the text the drag image should show:
    // the dragged name alone, or with a count of the other marked rows.
    const struct
    {
        const char* what;
        std::vector<const char*> marked;
        const char* dragged;
        const char* description;
        juce::String label;
    } cases[] = {
        { "one marked row", { "Mine" }, "Mine", "ProgramChange", "Mine" },
        { "three marked rows", { "Init", "Bright", "Mine" }, "Mine", "ProgramChangeMulti", "Mine + 2 more" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears the marks left by the previous case.
        patchList().setAllMultiDragFalse();
        settle();

        // Each mark is its own gesture: a move, a command-press and a release, a second apart from
        // the last, so two marks never merge into a double-click.
        for (const auto* name : c.marked)
        {
            const auto at = rowCentre (name);
            eventTime += 1000;
            send (at, {});
            send (at, command);
            send (at, {});
            settle();
        }

        // Every name must be marked before the drag starts, so the description can reflect the
        // whole set.
        ASSERT_EQ (patchList().getSortedMultiDragChildren().getNumChildren(), (int) c.marked.size());
        // The panel's children before the drag, so the drag image can be told apart once it is
        // added.
        const auto childrenBefore = container.getChildren();
        const auto from = rowCentre (c.dragged);
        eventTime += 1000;
        send (from, {});
        // A press without command starts the drag gesture on the row.
        send (from, leftButton);
        // Two moves downward with the button held, 4 and 8 pixels from the press, turn the gesture
        // into a drag.
        send (from.translated (0.0f, 4.0f), leftButton);
        send (from.translated (0.0f, 8.0f), leftButton);
        settle();

        ASSERT_TRUE (container.isDragAndDropActive());
        EXPECT_EQ (container.getCurrentDragDescription().toString(), c.description);

        auto* row = rowOf (c.dragged);
        ASSERT_NE (row, nullptr);
        // The label is drawn 0.8 of the row high and shown at 0.9 of its size.
        const auto expected = 0.9f * juce::Font (0.8f * (float) row->getHeight()).getStringWidthFloat (c.label);
        // A tolerance of 4 pixels allows for antialiasing at the glyphs' edges.
        EXPECT_NEAR ((float) litWidthOfDragImage (childrenBefore), expected, 4.0f) << c.label;

        // The release ends the drag. pumpUntil waits until the panel no longer reports one, so the
        // next case starts clean.
        send (from.translated (0.0f, 8.0f), {});
        settle();
        ASSERT_TRUE (pumpUntil ([&container]
                                { return ! container.isDragAndDropActive(); }));
    }
}

TEST_F (RunningBrowser, TheSearchBoxClearsGivesUpTheFocusOnReturnAndEscapeAndOffersNoMenu)
{
    auto& box = browser->libraryPanel.patchHeader.searchBox;
    auto& model = browser->libraryPanel.model;
    // Focuses the box, types three characters through the peer and checks that the list was
    // filtered down to one patch.
    const auto typeInto = [&]
    {
        box.grabKeyboardFocus();
        EXPECT_TRUE (pumpUntil ([&box]
                                { return box.hasKeyboardFocus (true); }));

        // Each key carries its character as text, so the box inserts it as a typed letter.
        for (const auto character : juce::String ("bri"))
            browser->getPeer()->handleKeyPress (juce::KeyPress (character, {}, character));

        settle();
        EXPECT_EQ (box.getText(), "bri");
        EXPECT_EQ (model.patchTree.getNumChildren(), 1) << "the owner follows the typing";
    };

    {
        SCOPED_TRACE ("the clear button");
        typeInto();
        ASSERT_TRUE (box.clearButton.isShowing());
        // A real click on the clear button, converted into browser coordinates.
        click (inBrowser (box.clearButton, box.clearButton.getLocalBounds().getCentre().toFloat()));
        EXPECT_EQ (box.getText(), "");
        EXPECT_TRUE (box.showPlaceholder);
        // All three patches return, which shows the owner was told the box was emptied and not
        // only the box itself.
        EXPECT_EQ (model.patchTree.getNumChildren(), 3) << "the owner heard the box emptied";
    }

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key == juce::KeyPress::returnKey ? "return" : "escape");
        // true notifies the owner that the box is now empty, so each round types into an empty box
        // with the full list behind it.
        box.setText ({}, true);
        settle();
        typeInto();
        // Sent through the peer, so the box's own key handling decides what Return and Escape do.
        browser->getPeer()->handleKeyPress (juce::KeyPress (key));
        settle();
        EXPECT_FALSE (box.hasKeyboardFocus (true));
        // Return and Escape leave the text as typed and insert no character of their own.
        EXPECT_EQ (box.getText(), "bri") << "nothing was inserted";
    }

    {
        SCOPED_TRACE ("a right click");
        // A right click 10 pixels into the box, left of the clear button.
        click (inBrowser (box, box.getLocalBounds().getCentre().toFloat().withX (10.0f)), rightButton);
        // Runs the loop for 100 ms, so a menu that opens asynchronously would have time to show.
        pumpFor (100);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        // dismissAllActiveMenus returns true only when it closed a menu, so true would mean the
        // right click opened one.
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    }
}

TEST_F (RunningBrowser, OnlyTheSearchHeaderCarriesTheBoxAndTakesItsTitleToTheLeft)
{
    auto& library = browser->libraryPanel;

    // The columns of the header's own picture where the title's letters are lit.
    const auto titleColumns = [] (VOReze_UPB_ListHeader& header)
    {
        // Snapshot without the header's children, taken at scale 1 so columns match component
        // pixels.
        const auto image = header.createComponentSnapshot (header.getLocalBounds(), false, 1.0f);
        // The top-left pixel is taken as the header's background.
        const auto background = image.getPixelAt (0, 0);
        juce::Range<int> lit;

        // Walks column by column and stops at the first lit pixel of each, so lit grows from the
        // leftmost to the rightmost column holding any part of the title.
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - background.getPerceivedBrightness()) > 0.2f)
                {
                    // A Range starts empty, so the first lit column seeds it and later ones widen
                    // it by union.
                    lit = lit.isEmpty() ? juce::Range<int> (x, x + 1) : lit.getUnionWith (juce::Range<int> (x, x + 1));
                    break;
                }

        return lit;
    };

    const struct
    {
        const char* what;
        VOReze_UPB_ListHeader* header;
        bool search;
    } cases[] = {
        { "collection", &library.collectionHeader, false },
        { "patch", &library.patchHeader, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& header = *c.header;
        // Both cases need a header wide enough for the proportions below to mean something.
        const auto w = header.getWidth(), h = header.getHeight();
        ASSERT_GT (w, 100);
        EXPECT_EQ (header.searchMode, c.search);

        if (c.search)
        {
            // The box fills the middle half in width and 60% in height. For a header 400 by 40
            // that is x 100, y 8, 200 wide and 24 high.
            EXPECT_EQ (header.searchBox.getBounds(), juce::Rectangle<int> (juce::roundToInt (0.25 * w), juce::roundToInt (0.2 * h), juce::roundToInt (0.5 * w), juce::roundToInt (0.6 * h)));
            header.searchBox.setVisible (false); // only the title is looked at
            const auto lit = titleColumns (header);
            header.searchBox.setVisible (true);
            ASSERT_FALSE (lit.isEmpty());
            // Which typeface answers to the name varies, so no glyph width is assumed here.
            EXPECT_GT (lit.getStart(), 8) << "blanks before the title";
            // The title has to start before the box's left edge, a quarter of the width in.
            EXPECT_LT (lit.getStart(), juce::roundToInt (0.25 * w)) << "the title starts left of the box";
        }
        else
        {
            EXPECT_TRUE (header.searchBox.getBounds().isEmpty());
            const auto lit = titleColumns (header);
            ASSERT_FALSE (lit.isEmpty());
            // A centred title has start + end close to the width. In a header 400 wide, a title
            // from 180 to 220 sums to 400; the tolerance is w / 20, here 20.
            EXPECT_NEAR (lit.getStart() + lit.getEnd(), w, w / 20) << "the title is centred";
        }
    }
}

TEST_F (RunningBrowser, TheSelectedPatchNamesTheMacrosAndListsItsTagsInOrder)
{
    auto& b = *browser;
    // The entry is changed in the library tree itself, so selecting it shows these values.
    auto bright = entryNamed ("Bright");
    // Label 1 is set, label 2 empty, label 3 missing and label 4 set. The expected result shows
    // that empty and missing both fall back to "Macro N".
    bright.setProperty ("macro_label1", "Cutoff", nullptr);
    bright.setProperty ("macro_label2", "", nullptr);
    bright.removeProperty ("macro_label3", nullptr);
    bright.setProperty ("macro_label4", "drive AMT", nullptr);

    // Counts down, so removing a property never shifts one that has not been looked at yet.
    for (int i = bright.getNumProperties(); --i >= 0;)
        if (const auto key = bright.getPropertyName (i).toString(); key.startsWith ("types") || key.startsWith ("timbres"))
            bright.removeProperty (key, nullptr);

    // Stored out of order: the panel orders them itself.
    bright.setProperty (categoryID, "Lead", nullptr);
    bright.setProperty ("timbres1", " Warm,Soft ", nullptr);
    bright.setProperty ("timbres0", "Dark", nullptr);
    bright.setProperty ("types1", "Poly", nullptr);
    bright.setProperty ("types0", "Mono", nullptr);
    // The expected tags show the category first, then the typesID text, then types0, types1,
    // timbres0 and timbres1 in index order, with commas and outer spaces gone: "Mono,Poly,"
    // becomes MonoPoly and " Warm,Soft " becomes WarmSoft.
    bright.setProperty (typesID, "Mono,Poly,", nullptr);

    select ("Bright");
    settle();
    ASSERT_EQ (currentName(), "Bright");

    juce::StringArray macros;

    // One label per macro slot, read in slot order.
    for (auto& label : b.macroSection.labels)
        macros.add (label.getText());

    EXPECT_EQ (macros.joinIntoString ("|"), "Cutoff|Macro 2|Macro 3|drive AMT");

    juce::StringArray tags;
    int lastX = -1;

    // Empty labels are unused slots and are skipped.
    for (auto& tag : b.patchInfo.tagLabels)
    {
        if (tag.getText().isEmpty())
            continue;

        tags.add (tag.getText());

        // A label with no width did not fit the panel and has no position to compare.
        if (tag.getWidth() > 0) // the tags that fit the panel, left to right
        {
            // Each laid-out tag must lie right of the one before, so the layout keeps the order
            // the text checks.
            EXPECT_GT (tag.getX(), lastX) << tag.getText() << " lies right of the tag before";
            lastX = tag.getX();
        }
    }

    EXPECT_EQ (tags.joinIntoString ("|"), "Lead|MonoPoly|Mono|Poly|Dark|WarmSoft");
    EXPECT_EQ (b.patchInfo.nameLabel.getText(), "Bright");

    // An entry reported without being selected changes neither panel.
    auto other = entryNamed ("Mine").createCopy();
    other.setProperty ("macro_label1", "Other", nullptr);
    other.setProperty (categoryID, "Other", nullptr);
    other.setProperty (selectedID, false, nullptr);
    b.macroSection.nodeSelected (other);
    b.patchInfo.nodeSelected (other);
    // Both panels still show Bright's values: a report for an entry that is not selected changes
    // neither.
    EXPECT_EQ (b.macroSection.labels[0].getText(), "Cutoff");
    EXPECT_EQ (b.patchInfo.tagLabels[0].getText(), "Lead");
}

} // namespace
} // namespace vellix::test

namespace vellix::test
{
namespace
{
/** The running browser with its alerts answered by clicks on their buttons. */
class RunningBrowserAlerts : public RunningBrowser
{
protected:
    VOReze_UPB_Alert* shownAlert()
    {
        // The result of the wait is not checked, so the caller gets the newest alert even when it
        // never showed, or null when there is none.
        pumpUntil ([this]
                   {
                       auto* alert = browser->alertManager.getNewestAlert();
                       return alert != nullptr && alert->isShowing(); });
        return browser->alertManager.getNewestAlert();
    }

    juce::String shownMessage()
    {
        // No alert gives an empty string, so a caller's contains or startsWith check fails with
        // the message printed.
        auto* alert = shownAlert();
        return alert != nullptr ? alert->getMessage() : juce::String();
    }

    /** The names of a tag list's selected rows from `firstRow` on, joined by commas. */
    template <typename TagList>
    static juce::String pickedTags (TagList& list, int firstRow)
    {
        // Rows before firstRow are left out. Names come from the list's model in row order, so the
        // result follows the list's sorting.
        juce::StringArray names;

        for (int row = firstRow; row < list.getNumRows(); ++row)
            if (list.isRowSelected (row))
                names.add (list.model.getRowName (row));

        return names.joinIntoString (",");
    }

    /** Answers the collection page's question with Delete, and waits for the deletion's task,
        which trashes the files behind its progress alert. */
    void confirmCollectionDelete (VOReze_UPB_ImpExp_Collection& panel)
    {
        // Delete starts a task instead of acting at once, so the wait below covers the work behind
        // the progress alert.
        clickAlertButton ("Delete");
        ASSERT_TRUE (pumpUntil ([&panel]
                                { return ! panel.deleteTask.isRunInProgress(); }));
        settle();
    }

    /** Clicks the shown alert's button with this text. */
    void clickAlertButton (const juce::String& text)
    {
        // A button counts only when it is showing and its text matches exactly.
        auto* alert = shownAlert();
        ASSERT_NE (alert, nullptr) << "no alert for " << text;

        // Only these three button members are searched. A text on none of them ends in FAIL below.
        for (auto* button : { &alert->button1, &alert->button2, &alert->button3 })
        {
            if (button->isShowing() && button->getButtonText() == text)
            {
                // The alert goes, or shows what follows (a notice that a store ended may take
                // its place at once).
                const auto message = alert->getMessage();
                click (inBrowser (*button, button->getLocalBounds().getCentre().toFloat()));
                // The click has worked once the newest alert is another object (or none) or this
                // one shows different text.
                ASSERT_TRUE (pumpUntil ([this, alert, message]
                                        {
                                            const auto* newest = browser->alertManager.getNewestAlert();
                                            return newest != alert || newest->getMessage() != message; }))
                    << "still shown after " << text << ": " << message;
                settle();
                return;
            }
        }

        // Reached only when no showing button carries the text. The alert's message is printed to
        // show what was on screen.
        FAIL() << "no button " << text << " on: " << alert->getMessage();
    }

    /** Right-clicks a row and picks an item of its menu with the keyboard, as a user would. */
    void chooseFromRowMenu (const juce::String& name, int item)
    {
        // A right click on the row opens its popup menu, which runs as a modal component.
        click (rowCentre (name), rightButton);
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        // The menu is the modal component at index 0, and keys go straight to it.
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);

        // item + 1 presses of Down: the first press highlights item 0, so item 1 takes two
        // presses.
        for (int i = 0; i <= item; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        // Return picks the highlighted item. The wait below lasts until the menu has closed.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        settle();
    }

    /** The brightest pixel of a row's name, where a name is drawn. */
    float brightestNamePixel (const juce::String& name)
    {
        // Only the name's area is scanned: the middle half of the row's height, from x 2 to a
        // quarter of its width.
        auto& listBox = patchList().listBox;
        // A name that is not listed gives a negative row here, so callers check listed first.
        const auto area = listBox.getRowPosition (browser->libraryPanel.model.findPatchRow (name), true);
        const auto image = listBox.createComponentSnapshot (area, true, 1.0f);
        float brightest = 0.0f;

        for (int y = image.getHeight() / 4; y < 3 * image.getHeight() / 4; ++y)
            for (int x = 2; x < image.getWidth() / 4; ++x)
                brightest = juce::jmax (brightest, brightnessAt (image, x, y));

        return brightest;
    }

    // True when the patch list's model currently holds a row of this name, after every filter.
    bool listed (const juce::String& name) { return browser->libraryPanel.model.findPatchRow (name) >= 0; }

    /** A click with the command key held from the move onto the target on. */
    void commandClick (juce::Point<float> at)
    {
        // Command is held from the move onto the target through the release, then cleared with a
        // final move. A quick save on the save button needs exactly that.
        const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
        eventTime += 1000;
        send (at, command);
        send (at, command.withFlags (juce::ModifierKeys::leftButtonModifier));
        send (at, command);
        send (at, {});
        settle();
    }

    // Clicks the middle of a component, converted into browser coordinates.
    void clickOn (juce::Component& c) { click (inBrowser (c, c.getLocalBounds().getCentre().toFloat())); }

    /** Clicks into the text field and types the text there, key by key, as a user does. */
    void typeInto (juce::Component& field, const juce::String& text)
    {
        // A click puts the focus in the field, so the key presses that follow land there.
        clickOn (field);

        for (const auto character : text)
            browser->getPeer()->handleKeyPress (juce::KeyPress (character, {}, character));
    }

    /** The library as its file holds it, read by a library of its own. */
    juce::ValueTree storedEntry (const juce::String& name)
    {
        // A heart, a rank or a delete reaches the file on the library's thread, after the click.
        manager->metadataLibrary->finishBackgroundWork();
        // A second library object over the same file. Only what reached the file shows in it, not
        // the running library's memory.
        VOReze_UPB_MDL_Manager reread (nullptr, manager->metadataLibrary->libraryFile);
        // The reread uses the manager's directory list, so its entries are checked against the
        // same folders.
        reread.directories = &manager->currentDirectories;
        reread.populateVTFromFile();
        // A copy, so the entry outlives reread when this function returns. An invalid tree means
        // the file holds no entry of that name.
        return reread.libraryTree.getChildWithProperty (nameID, name).createCopy();
    }

    /** The user's own trash, under the test's XDG_DATA_HOME. */
    juce::File userTrash() const
    {
        // The freedesktop trash location under XDG_DATA_HOME. Tests assert that it lies inside the
        // scratch root before relying on it.
        return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Trash");
    }

    /** Adds a patch file to the library as a refresh would have found it. */
    juce::File addPatch (const juce::File& file, const juce::String& name, const juce::String& collection, const juce::String& frequency = "300")
    {
        // The file and the library entry are written together, without a refresh. The library file
        // is not written; callers that need it stored call writeToFile.
        auto patch = makePatch (name, { { ids::VCFFreq, frequency } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, collection, nullptr);
        writePatch (file, patch);
        // The entry's path is the file's full path, as parsePatchMetadata reads it from the patch.
        manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (patch, file.getFullPathName()), nullptr);
        return file;
    }
};

TEST_F (RunningBrowserAlerts, APatchWhoseFolderCannotBeReadIsMarkedSaysWhyAndCanBeRemoved)
{
    auto& b = *browser;

    // The Factory folder is moved away while the browser is open (a drive unmounted, say).
    const auto away = root.getChildFile ("Patches away");
    // The whole Factory folder moves away, so its entries point into a folder that no longer
    // exists.
    ASSERT_TRUE (factory.moveFileTo (away));
    // The list is rebuilt, so the rows are marked against the folders as they are now.
    b.libraryPanel.updatePatches();
    settle();
    ASSERT_TRUE (listed ("Bright") && listed ("Mine"));

    {
        SCOPED_TRACE ("the row is marked: its name is dimmed");
        // A marked name's brightest pixel must be at least 0.15 below that of an ordinary row.
        EXPECT_LT (brightestNamePixel ("Bright"), brightestNamePixel ("Mine") - 0.15f);
    }

    {
        SCOPED_TRACE ("a click says which folder cannot be read and loads nothing");
        // A single click on the unusable row answers with an alert instead of loading it.
        click (rowCentre ("Bright"));
        const auto message = shownMessage();
        EXPECT_TRUE (message.contains ("\"Bright\" cannot be used: its folder cannot be read")) << message;
        EXPECT_TRUE (message.contains (factory.getFullPathName())) << message;
        // Init was current before and is still current.
        EXPECT_EQ (currentName(), "Init");
        clickAlertButton ("OK");
        // After the alert, the highlight returns to the current patch and not to the clicked row.
        EXPECT_EQ (patchList().listBox.getSelectedRow(), b.libraryPanel.model.findPatchRow ("Init")) << "the current patch keeps the highlight";

        // Two presses of one gesture make a double-click, which normally loads and closes.
        click (rowCentre ("Bright"), leftButton, 2);
        EXPECT_TRUE (b.isVisible()) << "a double-click does not close the browser over a patch that did not load";
        EXPECT_EQ (currentName(), "Init");
        clickAlertButton ("OK");
    }

    {
        SCOPED_TRACE ("Show Patch File says why it shows nothing");
        // Item 1 of the row menu is Show Patch File. It explains instead of handing anything to
        // the file manager.
        chooseFromRowMenu ("Init", 1);
        EXPECT_TRUE (shownMessage().contains (factory.getFullPathName()));
        EXPECT_TRUE (files.revealed.empty());
        clickAlertButton ("OK");
    }

    {
        SCOPED_TRACE ("Delete Patch asks, then removes the entry and touches no file");
        // Item 0 of the row menu is Delete Patch. For an entry whose folder cannot be read it
        // offers Remove instead of the trash.
        chooseFromRowMenu ("Bright", 0);
        const auto question = shownMessage();
        EXPECT_TRUE (question.contains (factory.getFullPathName())) << question;
        EXPECT_TRUE (question.endsWith ("Remove \"Bright\" from the library?")) << question;
        clickAlertButton ("Remove");

        EXPECT_FALSE (entryNamed ("Bright").isValid());
        EXPECT_FALSE (listed ("Bright"));
        // The moved file itself is untouched.
        EXPECT_TRUE (away.getChildFile ("Bright.xml").existsAsFile());
        EXPECT_TRUE (files.asked.empty()) << "nothing was handed to the trash";
        EXPECT_TRUE (entryNamed ("Init").isValid()) << "the other patches of the folder stay";

        // storedEntry waits for the library's background store before rereading, so this checks
        // the file and not only memory.
        EXPECT_FALSE (storedEntry ("Bright").isValid()) << "the library file follows";
        EXPECT_TRUE (storedEntry ("Init").isValid());
    }

    {
        SCOPED_TRACE ("a User folder deleted by hand is made again by a Refresh, empty: away as a folder holding no patch file");
        // The whole User folder goes, Mine.xml included.
        ASSERT_TRUE (user.deleteRecursively());
        click (inBrowser (b.libraryPanel.refreshButton, b.libraryPanel.refreshButton.getLocalBounds().getCentre().toFloat()));
        // Refresh runs as a task, so the checks wait until it has finished.
        ASSERT_TRUE (pumpUntil ([&b]
                                { return ! b.libraryPanel.refreshTask.isRunInProgress(); }));
        settle();
        // The refresh made the User folder again, empty.
        EXPECT_TRUE (user.isDirectory());
        // Mine's entry stays, as any entry in a folder that holds no patch file does.
        EXPECT_TRUE (entryNamed ("Mine").isValid());
        EXPECT_TRUE (listed ("Mine"));
        EXPECT_TRUE (entryNamed ("Init").isValid()) << "the Factory folder is still away: its entries stay";
    }

    {
        SCOPED_TRACE ("deleting the collection says what cannot be found and removes its entries, touching no file");
        click (inBrowser (b.libraryPanel.addCollectionButton, b.libraryPanel.addCollectionButton.getLocalBounds().getCentre().toFloat()));
        auto& panel = b.addCollectionMenu.importExportPanel;
        ASSERT_TRUE (panel.isShowing());
        // The export list's row is found by collection name, so its index follows the list's
        // order.
        const auto row = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("Init"));
        ASSERT_GE (row, 0);
        // Selects the Init collection on the page before pressing Delete.
        click (inBrowser (panel.exportListBox, panel.exportListBox.getRowPosition (row, true).getCentre().toFloat()));
        click (inBrowser (panel.deleteButton, panel.deleteButton.getLocalBounds().getCentre().toFloat()));
        const auto question = shownMessage();
        // The count covers every entry of the collection whose file cannot be reached.
        EXPECT_TRUE (question.contains ("2 of its patches cannot be found")) << question << " (Init, and Mine of the emptied User folder)";
        confirmCollectionDelete (panel);

        // Both unreachable entries go, while their files stay where they are.
        EXPECT_FALSE (entryNamed ("Init").isValid());
        EXPECT_FALSE (entryNamed ("Mine").isValid());
        EXPECT_FALSE (panel.exportListTree.getChildWithName ("Init").isValid());
        EXPECT_TRUE (away.getChildFile ("Init.xml").existsAsFile());
        EXPECT_TRUE (files.asked.empty());
        // Nothing was trashed, so no report follows the delete.
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "nothing to report";
    }
}

// Removing an extra folder from the Directories list, and the list's Reset, first say how many
// patches leave the browser; No changes nothing, Yes takes them out of the library and the
// browser, touching no file, and they stay out after the refresh that closing the page starts.
// Adding the folder again brings them back.
TEST_F (RunningBrowserAlerts, RemovingAFolderFromTheListOrResettingItSaysHowManyPatchesLeaveAndTakesThemOut)
{
    const auto folder = root.getChildFile ("My Folder");
    const juce::StringArray mine { "One", "Two", "Three" };

    // Three patches of one collection in an extra folder, written to disk and to the library.
    for (const auto& name : mine)
        addPatch (folder.getChildFile (name + ".xml"), name, "Mine Too");

    const auto otherUser = root.getChildFile ("Other User");
    addPatch (otherUser.getChildFile ("Theirs.xml"), "Theirs", "Theirs");
    // Index 1 of the directory list is the User row. Here it holds another folder with one patch.
    manager->currentDirectories.set (1, otherUser);
    // The extra folder becomes row 2 of the directories page.
    manager->currentDirectories.add (folder);
    // Stored, so the new browser's library starts from these entries.
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    // A fresh browser shows the changed directory list and the new entries.
    showNewBrowser();

    auto& b = *browser;
    auto& menu = b.addCollectionMenu;
    auto& list = menu.directoryList;
    // Opens the directories page through the button, as a user does.
    const auto openMenu = [&]
    {
        clickOn (b.libraryPanel.addCollectionButton);
        ASSERT_TRUE (list.isShowing());
        settle();
    };
    // Closing the page starts a refresh. This waits for its task and the updates that follow.
    const auto closeMenuAndWaitForTheRefresh = [&]
    {
        clickOn (menu.closeButton);
        ASSERT_TRUE (pumpUntil ([&b]
                                { return ! b.libraryPanel.refreshTask.isRunInProgress(); }));
        settle();
    };
    // Selects a directories row with a real click and checks that the selection took.
    const auto selectRow = [&] (int row)
    {
        click (inBrowser (list, list.getRowPosition (row, true).getCentre().toFloat()));
        ASSERT_EQ (list.getSelectedRow (0), row);
    };
    auto& panel = menu.importExportPanel;
    // Whether the collections page lists a collection by this name.
    const auto collectionListed = [&panel] (const juce::String& name)
    { return panel.exportListTree.getChildWithName (name).isValid(); };

    for (const auto& name : mine)
        ASSERT_TRUE (listed (name)) << name;

    {
        SCOPED_TRACE ("Remove asks first, and No keeps everything");
        openMenu();
        // Row 2 is My Folder.
        selectRow (2);
        clickOn (menu.removeButton);
        const auto question = shownMessage();
        // The question counts the three patches of My Folder.
        EXPECT_TRUE (question.contains ("3 patches")) << question;
        clickAlertButton ("No");
        // No kept the list at three folders.
        EXPECT_EQ (manager->currentDirectories.size(), 3);

        for (const auto& name : mine)
            EXPECT_TRUE (entryNamed (name).isValid()) << name;
    }

    {
        SCOPED_TRACE ("Yes takes the folder and its patches out, and the refresh keeps them out");
        ASSERT_TRUE (collectionListed ("Mine Too"));
        // Theirs is selected on the collections page. Its row lies below Mine Too, so removing
        // Mine Too moves it up.
        const auto theirs = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("Theirs"));
        ASSERT_GT (theirs, panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("Mine Too")));
        click (inBrowser (panel.exportListBox, panel.exportListBox.getRowPosition (theirs, true).getCentre().toFloat()));
        ASSERT_EQ (panel.getSelectedRowCollection(), "Theirs");

        selectRow (2);
        clickOn (menu.removeButton);
        // Yes removes row 2 at once, before the page closes.
        clickAlertButton ("Yes");
        EXPECT_EQ (manager->currentDirectories.size(), 2);

        // The collections follow as the patches leave, before the page closes.
        EXPECT_FALSE (collectionListed ("Mine Too"));
        EXPECT_TRUE (collectionListed ("Theirs"));
        EXPECT_EQ (panel.getSelectedRowCollection(), "Theirs") << "the selection stays on its collection as the rows move";
        // The refresh after closing must not bring the removed folder's patches back.
        closeMenuAndWaitForTheRefresh();

        for (const auto& name : mine)
        {
            EXPECT_FALSE (entryNamed (name).isValid()) << name;
            EXPECT_FALSE (listed (name)) << name;
            // The entries are gone from the stored library too, while their files stay in place.
            EXPECT_FALSE (storedEntry (name).isValid()) << name;
            EXPECT_TRUE (folder.getChildFile (name + ".xml").existsAsFile()) << name;
        }

        EXPECT_TRUE (listed ("Theirs") && listed ("Init"));
        EXPECT_TRUE (files.asked.empty()) << "nothing was handed to the trash";
    }

    {
        SCOPED_TRACE ("Reset says the User folder's patch leaves");
        openMenu();
        EXPECT_EQ (panel.getSelectedRowCollection(), "Theirs");
        // Reset puts the default folders back, so the other User folder's patch leaves.
        clickOn (menu.resetButton);
        const auto question = shownMessage();
        // One patch leaves: Theirs.
        EXPECT_TRUE (question.contains ("1 patch")) << question;
        clickAlertButton ("Yes");
        // Row 1 is the default User folder again.
        EXPECT_EQ (manager->currentDirectories[1], user);

        // Its collection went with it, and Delete offers no other in its place.
        EXPECT_FALSE (collectionListed ("Theirs"));
        // No other collection takes Theirs' place as the selection.
        EXPECT_EQ (panel.getSelectedRowCollection(), "");
        clickOn (panel.deleteButton);
        // With no collection selected, Delete only asks for one and trashes nothing.
        EXPECT_EQ (shownMessage(), "Please select a collection from the list.");
        clickAlertButton ("OK");
        EXPECT_TRUE (files.asked.empty()) << "nothing was handed to the trash";
        closeMenuAndWaitForTheRefresh();
        EXPECT_FALSE (entryNamed ("Theirs").isValid());
        EXPECT_FALSE (listed ("Theirs"));
        EXPECT_TRUE (otherUser.getChildFile ("Theirs.xml").existsAsFile());
        EXPECT_TRUE (listed ("Mine"));
    }

    {
        SCOPED_TRACE ("the folder added again brings its patches back");
        openMenu();
        // ScriptedFiles answers the next folder chooser with this folder.
        files.nextChoice = folder;
        clickOn (menu.addButton);
        // The folder is added back as a third row.
        ASSERT_EQ (manager->currentDirectories.size(), 3);
        closeMenuAndWaitForTheRefresh();

        for (const auto& name : mine)
            EXPECT_TRUE (listed (name)) << name;
    }
}

// The question for removing a folder shows once the library's thread has looked for its patches
// in the folders that stay. Asked for again meanwhile, it shows once; when the list changed, the
// page closed (or closed and opened again) or the browser closed meanwhile, the answer shows no
// question and nothing leaves. Each time, Remove then asks afresh.
TEST_F (RunningBrowserAlerts, TheRemovalQuestionShowsOnceAndOnlyForTheListAndPageItWasAskedFor)
{
    // Three patches of one collection in an extra folder, as in the removal test.
    const auto folder = root.getChildFile ("My Folder");
    const juce::StringArray mine { "One", "Two", "Three" };

    for (const auto& name : mine)
        addPatch (folder.getChildFile (name + ".xml"), name, "Mine Too");

    manager->currentDirectories.add (folder);
    // The list the removal question is asked for. Each case must end with the list equal to this.
    const auto listAsked = manager->currentDirectories;
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    showNewBrowser();

    const auto another = root.getChildFile ("Another");
    ASSERT_TRUE (another.createDirectory().wasOk());
    // The removal question starts with this text, which is how questionsShown picks it out.
    const juce::String intro ("This will remove the directory from the list.");

    // Opens the page only when it is hidden, then selects row 2, the added folder.
    const auto openPageAtTheFolder = [&]
    {
        auto& b = *browser;

        if (! b.addCollectionMenu.isVisible())
            clickOn (b.libraryPanel.addCollectionButton);

        auto& list = b.addCollectionMenu.directoryList;
        ASSERT_TRUE (list.isShowing());
        settle();
        click (inBrowser (list, list.getRowPosition (2, true).getCentre().toFloat()));
        ASSERT_EQ (list.getSelectedRow (0), 2);
    };
    // Counts the notifications that are removal questions. With no browser the count is 0.
    const auto questionsShown = [&]
    {
        return browser == nullptr ? 0
                                  : (int) std::count_if (browser->alertManager.notifications.begin(), browser->alertManager.notifications.end(),
                                                         [&intro] (const auto& alert)
                                                         { return alert->getMessage().startsWith (intro); });
    };

    // meanwhile runs between the Remove click and the library thread's answer. asked is whether
    // that answer may still show its question.
    const struct
    {
        const char* what;
        std::function<void()> meanwhile;
        bool asked;
    } cases[] {
        { "Remove clicked again", [&]
          { browser->addCollectionMenu.removeButton.onClick(); },
          true },
        { "a folder added to the list", [&]
          { browser->addCollectionMenu.addDirectory (another); },
          false },
        { "the page closed", [&]
          { browser->addCollectionMenu.closeButton.onClick(); },
          false },
        { "the page closed and opened again", [&]
          {
              browser->addCollectionMenu.closeButton.onClick();
              browser->libraryPanel.addCollectionButton.onClick();
          },
          false },
        { "the browser closed", [&]
          { browser.reset(); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The previous case may have closed the browser.
        if (browser == nullptr)
            showNewBrowser();

        openPageAtTheFolder();

        // Asked, and changed meanwhile, without a turn of the message loop: the answer comes after.
        browser->addCollectionMenu.removeButton.onClick();
        // Runs synchronously right after Remove, with no turn of the message loop, so the count is
        // still pending.
        c.meanwhile();
        // Lets the library thread finish its count. settle then delivers the answer on the message
        // thread.
        manager->metadataLibrary->finishBackgroundWork();
        settle();

        // At most one question, and only when nothing changed in the meantime.
        EXPECT_EQ (questionsShown(), c.asked ? 1 : 0);

        if (c.asked)
        {
            EXPECT_TRUE (shownMessage().contains ("3 patches")) << shownMessage();
            clickAlertButton ("No");
        }

        // Nothing leaves, whether the question was answered No or never shown.
        for (const auto& name : mine)
            EXPECT_TRUE (entryNamed (name).isValid()) << name;

        // Undoes the folder that one case added, so the list can be compared with the list that
        // was asked about.
        manager->currentDirectories.removeAllInstancesOf (another);
        EXPECT_EQ (manager->currentDirectories, listAsked);

        // Nothing is left waiting: Remove asks afresh.
        if (browser == nullptr)
            showNewBrowser();

        // Remove asked again must show a fresh question. questionsShown expects 1.
        openPageAtTheFolder();
        clickOn (browser->addCollectionMenu.removeButton);
        EXPECT_TRUE (shownMessage().contains ("3 patches")) << shownMessage();
        EXPECT_EQ (questionsShown(), 1);
        clickAlertButton ("No");
    }
}

// With the User row selected, "+" replaces that folder, and the replace does what a remove and
// an add do: it first says how many patches leave (a patch the new folder holds under a name
// of theirs, the same sound included, is its own and counts them no less), No changes nothing,
// and Yes takes them out, so the refresh lists the new folder's patches as their files describe
// them, none of them reported as a duplicate, and the refresh after that changes nothing.
// Putting the old folder back brings its patches back with their hearts.
TEST_F (RunningBrowserAlerts, ReplacingAFolderSaysHowManyPatchesLeaveAndTakesThemOutAsRemovingDoes)
{
    // Four User patches. Mine comes from the shell, which makes five in the User folder.
    addPatch (user.getChildFile ("One.xml"), "One", "Mine");
    addPatch (user.getChildFile ("Two.xml"), "Two", "Mine");
    addPatch (user.getChildFile ("Shared.xml"), "Shared", "Mine", "1000");
    addPatch (user.getChildFile ("Pad.xml"), "Pad", "Mine");
    const auto newUser = root.getChildFile ("New User");
    // A Shared of another sound (2000 against 1000) in the new folder.
    writePatch (newUser.getChildFile ("Shared.xml"), makePatch ("Shared", { { ids::VCFFreq, "2000" } }));
    writePatch (newUser.getChildFile ("Fresh.xml"), makePatch ("Fresh", { { ids::VCFFreq, "3000" } }));
    // The new folder's Pad has the same frequency as the User Pad, addPatch's default "300".
    writePatch (newUser.getChildFile ("Pad.xml"), makePatch ("Pad", { { ids::VCFFreq, "300" } }));
    // Stored, so the new browser and its refreshes start from these entries.
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    showNewBrowser();

    auto& b = *browser;
    auto& menu = b.addCollectionMenu;
    auto& list = menu.directoryList;
    const auto closeMenuAndWaitForTheRefresh = [&]
    {
        clickOn (menu.closeButton);
        ASSERT_TRUE (pumpUntil ([&b]
                                { return ! b.libraryPanel.refreshTask.isRunInProgress(); }));
        settle();
    };
    // Selects row 1, the User row, before "+", so the chosen folder replaces it instead of being
    // added.
    const auto replaceUserFolderBy = [&] (const juce::File& folder)
    {
        if (! list.isShowing())
            clickOn (b.libraryPanel.addCollectionButton);

        ASSERT_TRUE (list.isShowing());
        settle();
        click (inBrowser (list, list.getRowPosition (1, true).getCentre().toFloat()));
        ASSERT_EQ (list.getSelectedRow (0), 1);
        files.nextChoice = folder;
        clickOn (menu.addButton);
    };

    // Hearts on One and Pad, written into their User files.
    for (const auto* name : { "One", "Pad" })
    {
        click (onHeart (name, 0.5f));
        ASSERT_EQ (fileFavourite (user.getChildFile (juce::String (name) + ".xml")), "1") << name;
    }

    // Pad is listed from that file, and its heart matches in memory and in the stored library.
    const auto padAsListed = [&] (const juce::File& file, const juce::String& heart)
    {
        EXPECT_TRUE (listed ("Pad"));
        EXPECT_EQ (entryNamed ("Pad")[pathID].toString(), file.getFullPathName());
        EXPECT_EQ (entryNamed ("Pad")[favID].toString(), heart);
        EXPECT_EQ (storedEntry ("Pad")[favID].toString(), heart);
    };

    {
        SCOPED_TRACE ("the replace asks first, and No keeps everything");
        replaceUserFolderBy (newUser);
        const auto question = shownMessage();
        EXPECT_TRUE (question.contains ("replace the User Directory")) << question;
        // Five patches leave, Shared and Pad counted even though the new folder holds files of
        // those names.
        EXPECT_TRUE (question.contains ("no longer list 5 patches.")) << question << " (Mine, One, Two, Shared and Pad)";
        clickAlertButton ("No");
        // No kept the User row as it was.
        EXPECT_EQ (manager->currentDirectories[1], user);

        for (const auto* name : { "Mine", "One", "Two", "Shared", "Pad" })
            EXPECT_TRUE (entryNamed (name).isValid()) << name;
    }

    {
        SCOPED_TRACE ("Yes takes the old folder's patches out, and the refresh lists the new folder's");
        replaceUserFolderBy (newUser);
        clickAlertButton ("Yes");
        // Yes puts the new folder in the User row at once.
        EXPECT_EQ (manager->currentDirectories[1], newUser);
        closeMenuAndWaitForTheRefresh();
        // A patch the new folder holds under a left patch's name is not reported as a duplicate.
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "no duplicates reported: " << shownMessage();

        for (const auto* name : { "Mine", "One", "Two" })
        {
            EXPECT_FALSE (listed (name)) << name;
            EXPECT_FALSE (storedEntry (name).isValid()) << name;
        }

        EXPECT_TRUE (listed ("Fresh") && listed ("Shared") && listed ("Init"));
        EXPECT_EQ (entryNamed ("Shared")[pathID].toString(), newUser.getChildFile ("Shared.xml").getFullPathName());
        // Pad now comes from the new folder's file, whose heart was never set, so "0".
        padAsListed (newUser.getChildFile ("Pad.xml"), "0");
        // The old folder's files stay on disk.
        EXPECT_TRUE (user.getChildFile ("One.xml").existsAsFile());
        EXPECT_TRUE (files.asked.empty()) << "nothing was handed to the trash";
    }

    {
        SCOPED_TRACE ("a Refresh after it lists the new folder's patches as they were");
        // A second refresh must leave everything as the first one did.
        clickOn (b.libraryPanel.refreshButton);
        ASSERT_TRUE (pumpUntil ([&b]
                                { return ! b.libraryPanel.refreshTask.isRunInProgress(); }));
        settle();
        padAsListed (newUser.getChildFile ("Pad.xml"), "0");
        // The heart written earlier is still in the old file.
        EXPECT_EQ (fileFavourite (user.getChildFile ("Pad.xml")), "1") << "the old folder's file is left as it was";
    }

    {
        SCOPED_TRACE ("the old folder put back brings its patches back with their hearts");
        // Putting the old folder back is a replace as well: three patches of the new folder leave.
        replaceUserFolderBy (user);
        const auto question = shownMessage();
        EXPECT_TRUE (question.contains ("no longer list 3 patches.")) << question << " (Fresh, and the new folder's Shared and Pad)";
        clickAlertButton ("Yes");
        closeMenuAndWaitForTheRefresh();
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "no duplicates reported: " << shownMessage();
        EXPECT_TRUE (listed ("Mine") && listed ("One") && listed ("Two"));
        EXPECT_FALSE (listed ("Fresh"));
        EXPECT_EQ (entryNamed ("Shared")[pathID].toString(), user.getChildFile ("Shared.xml").getFullPathName());
        // The hearts come back from the old files themselves.
        EXPECT_EQ (entryNamed ("One")[favID].toString(), "1");
        padAsListed (user.getChildFile ("Pad.xml"), "1");
    }
}

// Reset follows the rule adding a folder does: with the User row replaced and a folder inside
// the default User folder added, Reset is refused with the reason and the list stays, so no
// folder is ever scanned twice. With that folder removed, Reset counts only the patches that
// will not come back: a patch the default User folder holds a copy of stays, and the refresh
// lists it there with what only the library held of it.
TEST_F (RunningBrowserAlerts, ResetNeverNestsFoldersAndCountsOnlyThePatchesThatWillNotComeBack)
{
    const auto otherUser = root.getChildFile ("Other User");
    addPatch (otherUser.getChildFile ("Theirs.xml"), "Theirs", "Theirs");
    // Shared lives in the other User folder, and a byte-for-byte copy goes into the default User
    // folder.
    const auto shared = addPatch (otherUser.getChildFile ("Shared.xml"), "Shared", "Theirs", "1234");
    ASSERT_TRUE (shared.copyFileTo (user.getChildFile ("Shared.xml")));
    // Set only in the library entry, not in either file, so it can only survive through the
    // library.
    entryNamed ("Shared").setProperty (alphaID, 3, nullptr);
    // Row 1 holds the other User folder.
    manager->currentDirectories.set (1, otherUser);
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    showNewBrowser();

    auto& b = *browser;
    auto& menu = b.addCollectionMenu;
    auto& list = menu.directoryList;
    // A folder inside the default User folder, which a Reset would otherwise make scanned twice.
    const auto inner = user.getChildFile ("Sub");
    ASSERT_TRUE (inner.createDirectory().wasOk());

    clickOn (b.libraryPanel.addCollectionButton);
    ASSERT_TRUE (list.isShowing());
    settle();
    // No row is selected, so "+" adds a row instead of replacing one.
    ASSERT_LT (list.getSelectedRow (0), 0);
    files.nextChoice = inner;
    clickOn (menu.addButton);
    ASSERT_EQ (manager->currentDirectories.size(), 3);
    const auto withInner = manager->currentDirectories;

    {
        SCOPED_TRACE ("Reset with a folder inside the default User folder listed");
        // Reset is refused while a folder inside the default User folder is listed.
        clickOn (menu.resetButton);
        const auto warning = shownMessage();
        EXPECT_TRUE (warning.startsWith ("The User Directory cannot be reset to its default location")) << warning;
        EXPECT_TRUE (warning.contains (inner.getFullPathName())) << warning;
        clickAlertButton ("OK");
        // The refusal leaves the list exactly as it was.
        EXPECT_EQ (manager->currentDirectories, withInner);
    }

    {
        SCOPED_TRACE ("that folder removed, Reset counts what will not come back");
        // Row 2 is the inner folder. It holds no patch, so its removal counts none.
        click (inBrowser (list, list.getRowPosition (2, true).getCentre().toFloat()));
        ASSERT_EQ (list.getSelectedRow (0), 2);
        clickOn (menu.removeButton);
        EXPECT_TRUE (shownMessage().contains ("No patches leave the browser.")) << shownMessage();
        clickAlertButton ("Yes");

        // Only Theirs leaves. Shared has a copy in the default User folder and is not counted.
        clickOn (menu.resetButton);
        const auto question = shownMessage();
        EXPECT_TRUE (question.contains ("no longer list 1 patch.")) << question;
        clickAlertButton ("Yes");
        // The list is back to the defaults.
        EXPECT_EQ (manager->currentDirectories, manager->defaultDirectories);

        clickOn (menu.closeButton);
        ASSERT_TRUE (pumpUntil ([&b]
                                { return ! b.libraryPanel.refreshTask.isRunInProgress(); }));
        settle();
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "no duplicates reported: " << shownMessage();
        EXPECT_FALSE (listed ("Theirs"));
        EXPECT_TRUE (listed ("Shared") && listed ("Mine"));
        // Shared now points at the default User folder's copy.
        EXPECT_EQ (entryNamed ("Shared")[pathID].toString(), user.getChildFile ("Shared.xml").getFullPathName());
        // The value only the library held survives the move to the other file.
        EXPECT_EQ ((int) entryNamed ("Shared")[alphaID], 3);
        EXPECT_TRUE (otherUser.getChildFile ("Theirs.xml").existsAsFile());
    }
}

// A patch whose file is deleted by hand from a folder that reads. Beside other patch files (a
// patch saved outside the folders): a click says the file cannot be found, and the next Refresh
// takes it out. The last patch file of its folder (saved outside and alone there, or the last
// User patch): the folder holds no patch now, as an unmounted drive's mount point does, so the
// entry stays through a Refresh, and a click says what is true (the file is not in that folder,
// which holds no patch now), not that the folder cannot be read. Delete Patch removes it.
TEST_F (RunningBrowserAlerts, APatchDeletedByHandSaysItsFileIsNotInItsFolderAndLeavesOrCanBeRemoved)
{
    const auto mySounds = root.getChildFile ("My Sounds");
    const auto alone = root.getChildFile ("Alone");

    const struct
    {
        const char* what;
        juce::String name;
        juce::File file;
        juce::File folder;
        std::function<void()> setUp;
        bool leavesAtTheRefresh;
    } cases[] = {
        { "saved outside, beside another patch file", "Outside", mySounds.getChildFile ("Outside.xml"), {}, [&]
          {
              // Other.xml is a patch file not in the library, so the folder still holds a patch
              // once Outside.xml is deleted.
              addPatch (mySounds.getChildFile ("Outside.xml"), "Outside", "Mine");
              writePatch (mySounds.getChildFile ("Other.xml"), makePatch ("Other", { { ids::VCFFreq, "800" } }));
          },
          true },
        { "saved outside, alone in its folder", "Lonely", alone.getChildFile ("Lonely.xml"), alone, [&]
          {
              addPatch (alone.getChildFile ("Lonely.xml"), "Lonely", "Mine");
              // A file that is not a patch, so the folder exists and holds no patch once
              // Lonely.xml is deleted.
              ASSERT_TRUE (alone.getChildFile ("notes.txt").replaceWithText ("not a patch"));
          },
          false },
        { "the last User patch", "Mine", user.getChildFile ("Mine.xml"), user, [] {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The case's files and entries are added, stored, and a new browser is opened over them.
        c.setUp();
        ASSERT_TRUE (manager->metadataLibrary->writeToFile());
        showNewBrowser();
        auto& b = *browser;
        ASSERT_TRUE (listed (c.name));
        // The file goes behind the library's back, with the browser open.
        ASSERT_TRUE (c.file.deleteFile());

        // A click loads nothing and explains instead.
        click (rowCentre (c.name));
        const auto message = shownMessage();
        EXPECT_EQ (currentName(), "Init");

        if (c.leavesAtTheRefresh)
        {
            EXPECT_TRUE (message.contains ("\"" + c.name + "\" cannot be used: its file cannot be found.")) << message;
            EXPECT_TRUE (message.contains (c.file.getFullPathName())) << message;
        }
        else
        {
            // The text for a folder that reads but now holds no patch. The folder's path follows
            // it.
            const juce::String why ("its file cannot be found in this folder, which holds no patch now; it can still be removed from the library.\n");
            EXPECT_TRUE (message.contains ("\"" + c.name + "\" cannot be used: " + why + c.folder.getFullPathName())) << message;
        }

        // A folder that reads is never described as unreadable or unmounted.
        EXPECT_FALSE (message.contains ("cannot be read") || message.contains ("not mounted")) << message;
        clickAlertButton ("OK");

        // A real Refresh through the button, waited for until its task ends.
        clickOn (b.libraryPanel.refreshButton);
        ASSERT_TRUE (pumpUntil ([&b]
                                { return ! b.libraryPanel.refreshTask.isRunInProgress(); }));
        settle();
        // Only an entry whose folder still holds patch files leaves at the refresh.
        EXPECT_EQ (entryNamed (c.name).isValid(), ! c.leavesAtTheRefresh);
        EXPECT_EQ (listed (c.name), ! c.leavesAtTheRefresh);
        EXPECT_TRUE (listed ("Init"));

        // Leaving cases end here after checking the stored library.
        if (c.leavesAtTheRefresh)
        {
            EXPECT_FALSE (storedEntry (c.name).isValid());
            continue;
        }

        // Item 0, Delete Patch, offers removing the entry, since there is no file to trash.
        chooseFromRowMenu (c.name, 0);
        const auto question = shownMessage();
        EXPECT_TRUE (question.contains ("which holds no patch now")) << question;
        EXPECT_TRUE (question.endsWith ("Remove \"" + c.name + "\" from the library?")) << question;
        clickAlertButton ("Remove");
        EXPECT_FALSE (entryNamed (c.name).isValid());
        EXPECT_FALSE (listed (c.name));
        EXPECT_FALSE (storedEntry (c.name).isValid());
        EXPECT_TRUE (files.asked.empty()) << "nothing was handed to the trash";
    }
}

TEST_F (RunningBrowserAlerts, DeletingACollectionOrAPatchWithoutATrashFolderMakesItAndNamesWhatStays)
{
    auto& b = *browser;
    auto& library = *manager->metadataLibrary;
    // With desktopTrash set, deletes are expected to move the files into the XDG trash checked
    // below.
    files.desktopTrash = true;

    // A fresh account: no trash folder at all.
    const auto trash = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Trash");
    // The trash lies inside the scratch root, so the test never touches a real account's trash.
    ASSERT_TRUE (trash.getFullPathName().startsWith (root.getFullPathName()));
    ASSERT_FALSE (trash.exists());

    juce::Array<juce::File> gigFiles;

    // Two patches of one collection, written to disk and to the library.
    for (const auto* name : { "Gig A", "Gig B" })
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, "MyGigs", nullptr);
        gigFiles.add (writePatch (user.getChildFile (juce::String (name) + ".xml"), patch));
        library.libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (patch, gigFiles.getLast().getFullPathName()), nullptr);
    }

    // Stored and listed before the page opens.
    ASSERT_TRUE (library.writeToFile());
    b.libraryPanel.updatePatches();
    settle();

    // The default editor's browser: its reports name what fits its alerts there.
    b.setBounds (0, 0, 2449, 1381);
    auto& panel = b.addCollectionMenu.importExportPanel;
    click (inBrowser (b.libraryPanel.addCollectionButton, b.libraryPanel.addCollectionButton.getLocalBounds().getCentre().toFloat()));
    ASSERT_TRUE (b.addCollectionMenu.isShowing());

    // Selects MyGigs on the collections page, presses Delete and answers the question.
    const auto deleteMyGigs = [&]
    {
        const auto row = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("MyGigs"));
        ASSERT_GE (row, 0);
        click (inBrowser (panel.exportListBox, panel.exportListBox.getRowPosition (row, true).getCentre().toFloat()));
        ASSERT_EQ (panel.getSelectedRowCollection(), "MyGigs");
        click (inBrowser (panel.deleteButton, panel.deleteButton.getLocalBounds().getCentre().toFloat()));
        EXPECT_TRUE (shownMessage().startsWith ("Move the selected collection \"MyGigs\" to the trash?"));
        confirmCollectionDelete (panel);
    };

    {
        SCOPED_TRACE ("a trash that cannot be made: each file is named in its folder and keeps its entry");
        ASSERT_TRUE (trash.getParentDirectory().createDirectory().wasOk());
        // A plain file where the trash folder would go, so the folder cannot be made.
        ASSERT_TRUE (trash.replaceWithText ("a file where the trash would be"));
        deleteMyGigs();
        const auto report = shownMessage();
        // Both files are reported as kept.
        EXPECT_TRUE (report.startsWith ("2 file(s) could not be moved to the trash")) << report;

        const auto folder = gigFiles[0].getParentDirectory().getFullPathName();
        // The reason line the report ends with.
        const auto reason = "\n" + LibraryReports::trashReasonLine ("the trash folder cannot be made: " + trash.getFullPathName());
        // The folder may be shown in full or shortened to fit the alert, so either form is
        // accepted.
        EXPECT_TRUE (report.endsWith ("\n\nIn " + LibraryReports::shownName (folder, LibraryReports::longestShownPath) + ": Gig A, Gig B" + reason)
                     || report.endsWith ("\n\nIn " + LibraryReports::shownName (folder, LibraryReports::shortestShownPath) + ": Gig A, Gig B" + reason))
            << report;

        for (const auto& file : gigFiles)
        {
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_TRUE (entryNamed (file.getFileNameWithoutExtension()).isValid());
        }

        clickAlertButton ("OK");
        // The blocking file goes, so the next delete can make the trash.
        ASSERT_TRUE (trash.deleteFile());
    }

    {
        SCOPED_TRACE ("no trash folder: it is made, the files go in with their info, the entries go");
        deleteMyGigs();

        for (const auto& file : gigFiles)
        {
            const auto name = file.getFileName();
            EXPECT_FALSE (file.exists());
            // Each file lands under files with its own name.
            EXPECT_TRUE (trash.getChildFile ("files").getChildFile (name).existsAsFile()) << name;
            // The matching .trashinfo file lies under info.
            const auto info = trash.getChildFile ("info").getChildFile (name + ".trashinfo").loadFileAsString();
            const auto lines = juce::StringArray::fromLines (info);
            ASSERT_EQ (lines.size(), 4) << info;
            EXPECT_EQ (lines[0], "[Trash Info]");
            // Spaces in the path appear as %20 in the Path line.
            EXPECT_EQ (lines[1], "Path=" + file.getFullPathName().replace (" ", "%20"));
            // Only the date part of DeletionDate is compared.
            EXPECT_TRUE (lines[2].startsWith ("DeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d"))) << info;
            EXPECT_FALSE (entryNamed (file.getFileNameWithoutExtension()).isValid());
        }

        // The collection disappears once its patches have gone.
        EXPECT_FALSE (panel.exportListTree.getChildWithName ("MyGigs").isValid());
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "nothing to report";
        click (inBrowser (b.addCollectionMenu.closeButton, b.addCollectionMenu.closeButton.getLocalBounds().getCentre().toFloat()));
    }

    {
        SCOPED_TRACE ("Delete Patch through the row menu, into the same trash");
        chooseFromRowMenu ("Mine", 0);
        // A patch with a readable file is offered the trash, not a removal.
        EXPECT_EQ (shownMessage(), "Move \"Mine\" to the trash?");
        clickAlertButton ("Delete");
        EXPECT_FALSE (user.getChildFile ("Mine.xml").exists());
        EXPECT_TRUE (trash.getChildFile ("files/Mine.xml").existsAsFile());
        EXPECT_TRUE (trash.getChildFile ("info/Mine.xml.trashinfo").existsAsFile());
        EXPECT_FALSE (entryNamed ("Mine").isValid());
        EXPECT_FALSE (listed ("Mine"));
    }
}

// The user's data folder, and so the trash, on a full disk (the file-size limit leaves no room
// for a byte, as a full disk does): no patch goes to the trash without an info file to restore it
// from. Deleting a collection keeps each of its patches in its folder and in the library, as the
// library file holds it for the next start too, and says once which could not be moved and why;
// deleting one patch says so too. With room again, the same collection goes.
TEST_F (RunningBrowserAlerts, OnAFullDiskDeletingACollectionOrAPatchKeepsThemAndSaysWhyOnce)
{
    auto& b = *browser;
    files.desktopTrash = true;
    const auto trash = userTrash();
    ASSERT_TRUE (trash.getFullPathName().startsWith (root.getFullPathName()));

    std::map<juce::String, juce::String> gigs; // name, file's text

    // Gig 01 to Gig 12. Padding to two digits keeps the map in name order: "Gig 01" sorts before
    // "Gig 10".
    for (int i = 1; i <= 12; ++i)
    {
        const auto name = "Gig " + juce::String (i).paddedLeft ('0', 2);
        // Each file's text is kept, to prove later that the file was left byte for byte.
        gigs[name] = addPatch (user.getChildFile (name + ".xml"), name, "MyGigs").loadFileAsString();
    }

    // Stored, so storedEntry can show the entries surviving in the file.
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    b.libraryPanel.updatePatches();
    settle();

    // The default editor's browser: its reports name what fits its alerts there.
    b.setBounds (0, 0, 2449, 1381);
    auto& panel = b.addCollectionMenu.importExportPanel;
    clickOn (b.libraryPanel.addCollectionButton);
    ASSERT_TRUE (b.addCollectionMenu.isShowing());

    // Held from the answer until what the browser shows next has been read.
    std::optional<ScopedFileSizeLimit> fullDisk;

    // The limit is set after the question shows and before it is answered, so only the deletion's
    // writes meet it.
    const auto deleteMyGigs = [&] (bool onAFullDisk)
    {
        const auto row = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("MyGigs"));
        ASSERT_GE (row, 0);
        click (inBrowser (panel.exportListBox, panel.exportListBox.getRowPosition (row, true).getCentre().toFloat()));
        clickOn (panel.deleteButton);
        EXPECT_TRUE (shownMessage().startsWith ("Move the selected collection \"MyGigs\" to the trash?"));

        if (onAFullDisk)
            fullDisk.emplace (0);

        confirmCollectionDelete (panel);
    };

    // A write past the process's file-size limit fails with EFBIG, whose system text is what the
    // report gives as the reason.
    const auto reason = LibraryReports::trashReasonLine ("the trash's info file cannot be written in "
                                                         + trash.getChildFile ("info").getFullPathName() + ": " + juce::String (std::strerror (EFBIG)));
    // Neither files nor info may hold anything. No info file means no file was moved either.
    const auto trashHoldsNothing = [&]
    {
        EXPECT_EQ (trash.getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (trash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no info, no temporary file";
    };

    {
        SCOPED_TRACE ("a collection: every patch stays, file and entry, and the report gives the reason once");
        deleteMyGigs (true);
        const auto report = shownMessage();
        // The limit is lifted once the report has been read.
        fullDisk.reset();

        EXPECT_TRUE (report.startsWith ("12 file(s) could not be moved to the trash and stay where they are:\n\nIn ")) << report;
        EXPECT_TRUE (report.endsWith ("\n" + reason)) << report;
        // The indexes are equal only when "Reason:" occurs once (or not at all, which endsWith
        // above rules out).
        EXPECT_EQ (report.indexOf ("Reason:"), report.lastIndexOf ("Reason:")) << report;

        for (const auto& [name, text] : gigs)
        {
            // Each patch's file is unchanged.
            EXPECT_EQ (user.getChildFile (name + ".xml").loadFileAsString(), text) << name;
            EXPECT_TRUE (entryNamed (name).isValid()) << name;
            EXPECT_TRUE (listed (name)) << name;
            // The entries are still in the stored library, ready for the next start.
            EXPECT_TRUE (storedEntry (name).isValid()) << name;
        }

        trashHoldsNothing();
        // The collection stays on the page, since none of its patches left.
        EXPECT_TRUE (panel.exportListTree.getChildWithName ("MyGigs").isValid());
        clickAlertButton ("OK");
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "told once";
        clickOn (b.addCollectionMenu.closeButton);
    }

    {
        SCOPED_TRACE ("a patch through the row menu");
        chooseFromRowMenu ("Gig 01", 0);
        EXPECT_EQ (shownMessage(), "Move \"Gig 01\" to the trash?");
        // The limit is set after the question and before Delete.
        fullDisk.emplace (0);
        clickAlertButton ("Delete");
        const auto warning = shownMessage();
        fullDisk.reset();

        // The warning names the patch, its file and the same reason line as the collection's
        // report.
        EXPECT_EQ (warning, "\"Gig 01\" could not be moved to the trash, so it stays in the library.\n" + user.getChildFile ("Gig 01.xml").getFullPathName() + "\n" + reason);
        EXPECT_EQ (user.getChildFile ("Gig 01.xml").loadFileAsString(), gigs["Gig 01"]);
        EXPECT_TRUE (listed ("Gig 01"));
        EXPECT_TRUE (storedEntry ("Gig 01").isValid());
        trashHoldsNothing();
        clickAlertButton ("OK");
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "told once";
    }

    {
        SCOPED_TRACE ("room again: the collection goes, each file with its info");
        // The page was closed above, so it is opened again.
        clickOn (b.libraryPanel.addCollectionButton);
        deleteMyGigs (false);

        for (const auto& [name, text] : gigs)
        {
            EXPECT_FALSE (user.getChildFile (name + ".xml").exists()) << name;
            // Each file's text survives in the trash.
            EXPECT_EQ (trash.getChildFile ("files/" + name + ".xml").loadFileAsString(), text) << name;
            EXPECT_TRUE (trash.getChildFile ("info/" + name + ".xml.trashinfo").loadFileAsString().startsWith ("[Trash Info]\nPath=")) << name;
            EXPECT_FALSE (entryNamed (name).isValid()) << name;
        }

        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "nothing to report";
    }
}

// A Save As into a folder the browser does not list, the offer to add the folder declined: the
// patch is the user's like any other. It loads again, shows its file, and its heart and tags go
// into that file.
TEST_F (RunningBrowserAlerts, APatchSavedIntoAnUnlistedFolderLoadsShowsAndTakesChangesInItsOwnFile)
{
    auto& b = *browser;
    const auto unlisted = root.getChildFile ("My Sounds");
    ASSERT_TRUE (unlisted.createDirectory().wasOk());
    const auto saved = unlisted.getChildFile ("Keeper.xml");
    auto& save = b.bottomBar.saveButton;

    {
        SCOPED_TRACE ("Save As into the unlisted folder, No to adding it");
        b.showSaveMenu();
        // The save page's location is the User folder, while the file chooser answers with a file
        // in an unlisted folder.
        b.savePanel.saveLocation = user;
        settle();
        files.nextChoice = saved;
        clickOn (save);
        // Save As into an unlisted folder offers to add that folder. No declines.
        EXPECT_TRUE (shownMessage().startsWith ("Could not find the directory for your newly saved patch.")) << shownMessage();
        clickAlertButton ("No");

        ASSERT_TRUE (saved.existsAsFile());
        EXPECT_EQ (currentName(), "Keeper");
        ASSERT_TRUE (listed ("Keeper"));
        // The stored entry points at the unlisted file itself.
        EXPECT_EQ (storedEntry ("Keeper")[pathID].toString(), saved.getFullPathName());
    }

    {
        SCOPED_TRACE ("another patch, then the saved one again");
        click (rowCentre ("Bright"));
        ASSERT_EQ (currentName(), "Bright");
        click (rowCentre ("Keeper"));
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "nothing to explain";
        EXPECT_EQ (currentName(), "Keeper");
        // Loading uses the entry's own path.
        EXPECT_EQ (manager->currentPatchPath, saved.getFullPathName());
    }

    {
        SCOPED_TRACE ("Show Patch File");
        // Item 1 of the row menu reveals the file without any alert.
        chooseFromRowMenu ("Keeper", 1);
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
        ASSERT_EQ (files.revealed.size(), 1u);
        EXPECT_EQ (files.revealed[0], saved);
    }

    {
        SCOPED_TRACE ("the heart");
        // The heart goes into the unlisted file and into the stored library.
        click (onHeart ("Keeper", 0.5f));
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
        EXPECT_EQ (fileFavourite (saved), "1");
        EXPECT_EQ (storedEntry ("Keeper")[favID].toString(), "1");
    }

    {
        SCOPED_TRACE ("a tag typed on the save page, then a quick save");
        b.showSaveMenu();
        settle();
        // Field 2 feeds the types tags, as types0 shows below.
        auto& field = b.savePanel.addFields[2];
        typeInto (field, "Warm");
        clickOn (field.addButton);
        // The form holds the typed tag before the save.
        ASSERT_EQ (b.savePanel.formTree["types0"].toString(), "Warm");

        // A command-click on save is a quick save that overwrites the current patch, after this
        // question.
        commandClick (inBrowser (save, save.getLocalBounds().getCentre().toFloat()));
        EXPECT_TRUE (shownMessage().startsWith ("This action will overwrite the currently selected patch.")) << shownMessage();
        clickAlertButton ("OK");

        const auto metadata = PatchFile::readFile (saved).getChildWithName (metaDataID);
        // The types are stored with a trailing comma.
        EXPECT_EQ (metadata[typesID].toString(), "Warm,");
        // The quick save keeps the heart set earlier.
        EXPECT_EQ (metadata[favID].toString(), "1");
        EXPECT_EQ (storedEntry ("Keeper")[pathID].toString(), saved.getFullPathName());
        EXPECT_EQ (storedEntry ("Keeper")["types0"].toString(), "Warm");
    }

    // Neither the heart nor the quick save left an extra file beside the patch.
    EXPECT_EQ (unlisted.findChildFiles (juce::File::findFiles, false).size(), 1) << "one file, the patch's own";
}

// A typed tag joins the list where it sorts; the tags picked before stay picked by name, also
// when every row moves down under them, and the saved patch carries exactly those.
TEST_F (RunningBrowserAlerts, ATypedTagJoinsThePickedTagsWithoutMovingThemToOtherRows)
{
    auto& b = *browser;

    // Three patches with one timbre each. These give the list the rows Bright, Soft and Wide.
    for (const auto* name : { "Bright", "Soft", "Wide" })
    {
        auto patch = makePatch (juce::String ("Has ") + name, { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (timbresID, juce::String (name) + ",", nullptr);
        const auto file = writePatch (user.getChildFile (juce::String ("Has ") + name + ".xml"), patch);
        manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (patch, file.getFullPathName()), nullptr);
    }

    b.showSaveMenu();
    b.savePanel.setSaveMenuVTs();
    settle();

    auto& list = b.savePanel.timbresList;
    // Every selected row from row 0 on, by name.
    const auto picked = [&list]
    { return pickedTags (list, 0); };
    // The form's first three timbre slots joined with "|". An empty slot stays an empty string,
    // hence the trailing "|" with two tags.
    const auto formTimbres = [&b]
    {
        juce::StringArray tags;

        for (int i = 0; i < 3; ++i)
            tags.add (b.savePanel.formTree[juce::Identifier ("timbres" + juce::String (i))].toString());

        return tags.joinIntoString ("|");
    };

    // Wide is row 3 before anything is typed.
    ASSERT_EQ (list.model.findRow ("Wide"), 3);
    const auto wideRow = list.getRowPosition (3, true).toFloat().getCentre();
    click (inBrowser (list, wideRow));
    ASSERT_EQ (picked(), "Wide");

    auto& field = b.savePanel.addFields[3];
    // Types the tag and presses Return. The field empties only when the tag was taken.
    const auto typeTag = [&] (const juce::String& tag)
    {
        typeInto (field, tag);
        b.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        settle();
        EXPECT_EQ (field.getText(), "") << tag << " was not taken";
    };

    {
        SCOPED_TRACE ("a tag sorting between the rows");
        typeTag ("Lush");
        // Lush sorts between Bright and Soft, so Wide's row moves down, yet Wide stays picked by
        // name.
        EXPECT_EQ (picked(), "Lush,Wide");
        EXPECT_EQ (formTimbres(), "Lush|Wide|");
    }

    {
        SCOPED_TRACE ("a tag sorting first, moving every row down");
        typeTag ("Airy");
        // Airy sorts first and pushes every row down. All three tags stay picked.
        EXPECT_EQ (picked(), "Airy,Lush,Wide");
        EXPECT_EQ (formTimbres(), "Airy|Lush|Wide");
    }

    {
        SCOPED_TRACE ("another instance's heart taken in while the form is being filled in");
        // A second library object over the same file stands in for another instance writing a
        // heart.
        VOReze_UPB_MDL_Manager other (nullptr, manager->metadataLibrary->libraryFile);
        other.directories = &manager->currentDirectories;
        ASSERT_TRUE (other.populateVTFromFileAtStart());
        other.libraryTree.getChildWithProperty (nameID, "Bright").setProperty (favID, 1, nullptr);
        ASSERT_TRUE (other.writeToFile());

        // The running library takes the change in. The form's picked tags must not move.
        manager->metadataLibrary->takeInInBackground();
        settle();
        ASSERT_EQ (entryNamed ("Bright")[favID].toString(), "1") << "taken in";
        EXPECT_EQ (picked(), "Airy,Lush,Wide");
        EXPECT_EQ (formTimbres(), "Airy|Lush|Wide");
    }

    {
        SCOPED_TRACE ("the saved patch");
        const auto saved = user.getChildFile ("Tagged.xml");
        b.savePanel.saveLocation = user;
        files.nextChoice = saved;
        clickOn (b.bottomBar.saveButton);
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
        ASSERT_TRUE (saved.existsAsFile());
        // The saved file holds exactly the three picked timbres, with a trailing comma.
        EXPECT_EQ (PatchFile::readFile (saved).getChildWithName (metaDataID)[timbresID].toString(), "Airy,Lush,Wide,");
    }
}

// A tag typed on the save page and not yet saved stays through a rename of a collection, as
// through a Refresh; the form, showing a patch of that collection, shows it under its new name.
TEST_F (RunningBrowserAlerts, ATypedTagOutlastsACollectionRenameAndTheFormShowsTheNewName)
{
    auto& b = *browser;

    for (const auto* name : { "Song A", "Song B" })
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, "Old", nullptr);
        const auto file = writePatch (user.getChildFile (juce::String (name) + ".xml"), patch);
        manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (patch, file.getFullPathName()), nullptr);
    }

    b.showSaveMenu();
    // The save page's trees are set up before Song A is selected, so the form shows its
    // collection.
    b.savePanel.setSaveMenuVTs();
    select ("Song A");
    settle();
    ASSERT_EQ (b.savePanel.formTree[collectionID].toString(), "Old");

    auto& field = b.savePanel.addFields[2];
    typeInto (field, "Warm");
    clickOn (field.addButton);
    ASSERT_EQ (b.savePanel.formTree["types0"].toString(), "Warm");
    // Rows from 1 on are compared, and only Warm is picked.
    ASSERT_EQ (pickedTags (b.savePanel.typesList, 1), "Warm");

    // The load page is shown while the rename runs.
    b.showLoadMenu (true);
    settle();
    // Renames Old to New. The new name comes first, as the entry's result shows.
    b.renameCollection ("New", "Old");
    // The rename runs as a task, so the checks wait for it to finish.
    ASSERT_TRUE (pumpUntil ([&b]
                            { return ! b.renameTask.isRunInProgress(); }));
    ASSERT_EQ (entryNamed ("Song A")[collectionID].toString(), "New");
    b.showSaveMenu();
    settle();

    // The typed tag is still in the form and still picked.
    EXPECT_EQ (b.savePanel.formTree["types0"].toString(), "Warm");
    EXPECT_EQ (pickedTags (b.savePanel.typesList, 1), "Warm");
    EXPECT_EQ (b.savePanel.formTree[collectionID].toString(), "New");
    // The form shows the patch's collection under its new name.
    EXPECT_EQ (pickedTags (b.savePanel.collectionList, 1), "New");
}

// Ten timbres picked by clicks: a typed eleventh is refused with the reason and its text kept,
// select-all picks nothing more, and once one is deselected the typed tag joins; the list,
// the form and the saved file hold the same tags at every step.
TEST_F (RunningBrowserAlerts, WithTenTagsPickedATypedTagIsRefusedWithTheReasonUntilOneIsDeselected)
{
    auto& b = *browser;
    // Ten timbres, the most the form takes in the case below.
    const juce::StringArray ten { "Bb", "Cc", "Dd", "Ee", "Ff", "Gg", "Hh", "Ii", "Jj", "Kk" };

    // Two patches give the list twelve tag rows, more than it shows at once.
    for (const auto& [name, timbres] : { std::pair<juce::String, juce::String> { "Ten Timbres", ten.joinIntoString (",") }, { "Two More", "Ll,Mm" } })
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (timbresID, timbres, nullptr);
        const auto file = writePatch (user.getChildFile (name + ".xml"), patch);
        manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (patch, file.getFullPathName()), nullptr);
    }

    b.showSaveMenu();
    b.savePanel.setSaveMenuVTs();
    settle();

    auto& list = b.savePanel.timbresList;
    const auto picked = [&list]
    { return pickedTags (list, 1); };
    const auto formTimbres = [&b]
    {
        juce::StringArray tags;

        // The form's ten timbre slots, empty ones skipped.
        for (int i = 0; i < 10; ++i)
            if (const auto tag = b.savePanel.formTree[juce::Identifier ("timbres" + juce::String (i))].toString(); tag.isNotEmpty())
                tags.add (tag);

        return tags.joinIntoString (",");
    };
    // Scrolls the row into view before clicking it, since the list shows fewer rows than it holds.
    const auto clickRow = [&] (const juce::String& name)
    {
        const auto row = list.model.findRow (name);
        ASSERT_GE (row, 0) << name;
        // The list shows fewer rows than it holds: scrolled as a user would.
        list.scrollToEnsureRowIsOnscreen (row);
        settle();
        click (inBrowser (list, list.getRowPosition (row, true).toFloat().getCentre()));
    };

    // Plain clicks, one per tag. All ten end up picked, so a click adds to the picked set instead
    // of replacing it.
    for (const auto& tag : ten)
        clickRow (tag);

    ASSERT_EQ (picked(), ten.joinIntoString (","));
    ASSERT_EQ (formTimbres(), ten.joinIntoString (","));

    auto& field = b.savePanel.addFields[3];
    const auto typeAndReturn = [&] (const juce::String& text)
    {
        typeInto (field, text);
        b.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        settle();
    };

    {
        SCOPED_TRACE ("a typed eleventh, sorting first");
        // Aa sorts first and would be the eleventh tag.
        typeAndReturn ("Aa");
        const auto message = shownMessage();
        EXPECT_TRUE (message.contains ("up to ten timbres")) << message;
        EXPECT_TRUE (message.contains ("\"Aa\"")) << message;
        clickAlertButton ("OK");
        EXPECT_EQ (picked(), ten.joinIntoString (","));
        EXPECT_EQ (formTimbres(), ten.joinIntoString (","));
        // The refused tag gets no row of its own.
        EXPECT_LT (list.model.findRow ("Aa"), 0) << "the refused tag became a row";
        EXPECT_EQ (field.getText(), "Aa") << "the typed text is kept for later";
    }

    {
        SCOPED_TRACE ("select-all in the list");
        // Kk clicked twice: off, then on again, leaving the same ten picked.
        clickRow ("Kk");
        clickRow ("Kk");
        ASSERT_EQ (picked(), ten.joinIntoString (","));
        // Command-A in the list tries to pick every row, including the two unpicked ones.
        b.getPeer()->handleKeyPress (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
        settle();
        EXPECT_EQ (picked(), ten.joinIntoString (","));
        EXPECT_EQ (formTimbres(), ten.joinIntoString (","));
    }

    {
        SCOPED_TRACE ("one deselected makes room");
        // Ee deselected leaves nine. The field still holds Aa from the refusal.
        clickRow ("Ee");
        clickOn (field);
        // Return commits the kept text as the tenth tag.
        b.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        settle();
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << shownMessage();
        EXPECT_EQ (field.getText(), "");
        // Aa joins where it sorts, and Ee is gone.
        EXPECT_EQ (picked(), "Aa,Bb,Cc,Dd,Ff,Gg,Hh,Ii,Jj,Kk");
        EXPECT_EQ (formTimbres(), picked());
    }

    {
        SCOPED_TRACE ("the saved patch");
        const auto saved = user.getChildFile ("Tagged.xml");
        b.savePanel.saveLocation = user;
        files.nextChoice = saved;
        clickOn (b.bottomBar.saveButton);
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
        ASSERT_TRUE (saved.existsAsFile());
        // The stored text is split at commas and the empty piece after the trailing comma is
        // dropped.
        auto stored = juce::StringArray::fromTokens (PatchFile::readFile (saved).getChildWithName (metaDataID)[timbresID].toString(), ",", {});
        stored.removeEmptyStrings();
        EXPECT_EQ (stored.joinIntoString (","), "Aa,Bb,Cc,Dd,Ff,Gg,Hh,Ii,Jj,Kk");
    }
}

// A collection whose patches lie in a User folder, outside every patch folder (a Save As
// answered "No") and nowhere any more: Export writes the first two from their own files and
// names the third with the reason, as Delete and rename reach the same patches.
TEST_F (RunningBrowserAlerts, ExportWritesEveryPatchFromItsOwnFileWhereverItLiesAndNamesWhatItLeftOut)
{
    auto& b = *browser;
    // A patch saved outside every patch folder, in the same collection.
    const auto outside = addPatch (root.getChildFile ("My Sounds/Keeper.xml"), "Keeper", "MyGigs", "400");
    addPatch (user.getChildFile ("Gig A.xml"), "Gig A", "MyGigs", "500");
    const auto gone = addPatch (user.getChildFile ("Gig B.xml"), "Gig B", "MyGigs", "600");
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    // The file goes after the library was stored, so the entry stays with no file behind it.
    ASSERT_TRUE (gone.deleteFile());
    b.libraryPanel.updatePatches();
    settle();

    const auto exports = root.getChildFile ("exports");
    ASSERT_TRUE (exports.createDirectory().wasOk());
    // The chooser is given the name without extension, and the export adds the collection file's
    // own extension.
    const auto target = exports.getChildFile ("Gigs" + CollectionFile::getExtension());
    files.nextChoice = exports.getChildFile ("Gigs");

    clickOn (b.libraryPanel.addCollectionButton);
    auto& panel = b.addCollectionMenu.importExportPanel;
    ASSERT_TRUE (panel.isShowing());
    const auto row = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("MyGigs"));
    ASSERT_GE (row, 0);
    click (inBrowser (panel.exportListBox, panel.exportListBox.getRowPosition (row, true).getCentre().toFloat()));
    clickOn (panel.exportButton);
    // Export runs as a task, so the report is read after it ends.
    ASSERT_TRUE (pumpUntil ([&panel]
                            { return ! panel.exportTask.isRunInProgress(); }));

    const auto report = shownMessage();
    // Only Gig B, the patch with no file, is counted.
    EXPECT_TRUE (report.startsWith ("1 patch(es) could not be exported to:\n" + target.getFullPathName())) << report;
    EXPECT_TRUE (report.contains ("\"Gig B\": its file cannot be found.\n" + gone.getFullPathName())) << report;
    EXPECT_FALSE (report.contains ("Keeper")) << report;
    clickAlertButton ("OK");

    juce::StringArray exported;

    // The exported file is a gzip value tree with one child per exported patch, in export order.
    for (const auto& patch : ZD_GzipHandler::getValueTreeFromFile (target))
        exported.add (patch.getChildWithName (metaDataID)[nameID].toString());

    // Keeper from outside the folders and Gig A, in that order.
    EXPECT_EQ (exported, juce::StringArray ({ "Keeper", "Gig A" }));
    EXPECT_TRUE (outside.existsAsFile());
}

// An extra folder is away (its drive not mounted); the User folder holds a different patch of
// the same name as one of its patches. Nothing done to the away patch's entry ever reaches that
// other file: a heart is refused with the reason, Delete Patch removes the entry alone, and a
// collection's Delete trashes only its patches' own files.
TEST_F (RunningBrowserAlerts, AnEntryWhoseFolderIsAwayNeverActsOnAnotherFileOfItsName)
{
    auto& b = *browser;
    auto& library = *manager->metadataLibrary;
    files.desktopTrash = true;
    const auto trash = userTrash();

    const auto extra = root.getChildFile ("Drive/Extra Patches");
    addPatch (extra.getChildFile ("Extra One.xml"), "Extra One", "Extras");
    addPatch (extra.getChildFile ("Extra Two.xml"), "Extra Two", "Extras");
    const auto ownOutside = addPatch (root.getChildFile ("My Sounds/Extra Three.xml"), "Extra Three", "Extras");
    // The extra folder is added to the list before the library is stored.
    manager->currentDirectories.add (extra);
    ASSERT_TRUE (library.writeToFile());

    // The drive goes; the User folder holds other patches of the same names.
    ASSERT_TRUE (extra.getParentDirectory().moveFileTo (root.getChildFile ("Drive (not mounted)")));
    std::map<juce::File, juce::String> others;

    for (const auto* name : { "Extra One", "Extra Two" })
    {
        // Different patches under the same names in the User folder.
        const auto file = writePatch (user.getChildFile (juce::String (name) + ".xml"), makePatch (name, { { ids::VCFFreq, "9999" } }));
        others[file] = file.loadFileAsString();
    }

    // Each same-name file keeps its text and never reaches the trash.
    const auto othersUntouched = [&]
    {
        for (const auto& [file, text] : others)
        {
            EXPECT_EQ (file.loadFileAsString(), text) << file.getFullPathName();
            EXPECT_FALSE (trash.getChildFile ("files").getChildFile (file.getFileName()).exists()) << file.getFileName();
        }
    };

    b.libraryPanel.updatePatches();
    settle();
    ASSERT_TRUE (listed ("Extra Two"));

    {
        SCOPED_TRACE ("a heart on the away patch is refused with the reason and writes nothing");
        // Any pending store finishes before the library file is copied, so a later difference
        // comes from the click alone.
        manager->metadataLibrary->finishBackgroundWork();
        const auto storedLibrary = libraryFile.loadFileAsString();
        // A heart on a patch whose folder is away.
        click (onHeart ("Extra Two", 0.5f));
        const auto message = shownMessage();
        EXPECT_TRUE (message.startsWith ("\"Extra Two\" has not been changed: its folder cannot be read")) << message;
        EXPECT_TRUE (message.contains (extra.getFullPathName())) << message;
        clickAlertButton ("OK");

        auto* row = rowOf ("Extra Two");
        ASSERT_NE (row, nullptr);
        EXPECT_FALSE (row->favButton.getToggleState());
        // The entry's favourite flag was not set to 1.
        EXPECT_NE ((int) entryNamed ("Extra Two")[favID], 1);
        // The entry still points into the away folder, not at the same-name User file.
        EXPECT_EQ (entryNamed ("Extra Two")[pathID].toString(), extra.getChildFile ("Extra Two.xml").getFullPathName());
        // The library file is compared after any store the click could have started.
        manager->metadataLibrary->finishBackgroundWork();
        EXPECT_EQ (libraryFile.loadFileAsString(), storedLibrary);
        othersUntouched();
    }

    {
        SCOPED_TRACE ("Delete Patch asks to remove the entry, and Remove touches no file");
        chooseFromRowMenu ("Extra Two", 0);
        const auto question = shownMessage();
        EXPECT_TRUE (question.contains (extra.getFullPathName())) << question;
        EXPECT_TRUE (question.endsWith ("Remove \"Extra Two\" from the library?")) << question;
        // Remove takes only the entry. No file is trashed.
        clickAlertButton ("Remove");

        EXPECT_FALSE (entryNamed ("Extra Two").isValid());
        EXPECT_FALSE (listed ("Extra Two"));
        EXPECT_FALSE (storedEntry ("Extra Two").isValid());
        EXPECT_TRUE (files.asked.empty()) << "nothing was handed to the trash";
        othersUntouched();
    }

    {
        SCOPED_TRACE ("the collection's Delete trashes its patches' own files only");
        clickOn (b.libraryPanel.addCollectionButton);
        auto& panel = b.addCollectionMenu.importExportPanel;
        ASSERT_TRUE (panel.isShowing());
        const auto row = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("Extras"));
        ASSERT_GE (row, 0);
        click (inBrowser (panel.exportListBox, panel.exportListBox.getRowPosition (row, true).getCentre().toFloat()));
        clickOn (panel.deleteButton);
        const auto question = shownMessage();
        // Extra One cannot be found, since its folder is away.
        EXPECT_TRUE (question.contains ("1 of its patches cannot be found")) << question;
        confirmCollectionDelete (panel);

        // Only Extra Three's own file, the one outside the folders, goes to the trash.
        ASSERT_EQ (files.asked.size(), 1u);
        EXPECT_EQ (files.asked[0], ownOutside);
        EXPECT_FALSE (ownOutside.exists());
        EXPECT_TRUE (trash.getChildFile ("files/Extra Three.xml").existsAsFile());

        for (const auto* name : { "Extra One", "Extra Three" })
        {
            EXPECT_FALSE (entryNamed (name).isValid()) << name;
            // The unreachable entry leaves the stored library along with the trashed one.
            EXPECT_FALSE (storedEntry (name).isValid()) << name;
        }

        othersUntouched();
        EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr) << "nothing to report";
    }
}

// A folder its owner may enter but not list (mode 0311) still hands out each file by its path:
// such a patch is as usable as any, loads, takes its heart in its file and goes to the trash.
TEST_F (RunningBrowserAlerts, APatchInAFolderThatCanBeEnteredButNotListedLoadsChangesAndGoesToTheTrash)
{
    // Permissions do not bind the superuser, who lists any folder.
    if (geteuid() == 0)
        GTEST_SKIP() << "needs an unprivileged user: root lists a folder of mode 0311";

    auto& b = *browser;
    files.desktopTrash = true;
    const auto extra = root.getChildFile ("Unlisted Patches");
    const auto gem = addPatch (extra.getChildFile ("Gem.xml"), "Gem", "Gems");
    manager->currentDirectories.add (extra);
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    // Octal 0311 lets the owner write and enter the folder but not read it, and lets others only
    // enter it.
    ASSERT_EQ (chmod (extra.getFullPathName().toRawUTF8(), 0311), 0);

    // Listable again before the scratch folder is removed, whatever happens below.
    const std::unique_ptr<const juce::File, void (*) (const juce::File*)> listableAgain (&extra, [] (const juce::File* folder)
                                                                                         { chmod (folder->getFullPathName().toRawUTF8(), 0755); });
    // The list is rebuilt with Gem while its folder cannot be listed.
    b.libraryPanel.updatePatches();
    settle();
    ASSERT_TRUE (listed ("Gem"));

    click (rowCentre ("Gem"));
    EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
    // Gem loads by its path, with no alert.
    EXPECT_EQ (currentName(), "Gem");

    click (onHeart ("Gem", 0.5f));
    EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
    // The heart is written into Gem's file.
    EXPECT_EQ (fileFavourite (gem), "1");

    chooseFromRowMenu ("Gem", 0);
    EXPECT_EQ (shownMessage(), "Move \"Gem\" to the trash?");
    clickAlertButton ("Delete");
    EXPECT_FALSE (gem.exists());
    // The trashed file is found under the user's trash.
    EXPECT_TRUE (userTrash().getChildFile ("files/Gem.xml").existsAsFile());
    EXPECT_FALSE (entryNamed ("Gem").isValid());
    EXPECT_FALSE (storedEntry ("Gem").isValid());
}

// While the current patch is not one the library lists (a session's patch it no longer holds),
// the rows still follow the search text and the filter columns at once, not at the next click.
TEST_F (RunningBrowserAlerts, TheRowsFollowEveryFilterWhileNoListedPatchIsCurrent)
{
    auto& b = *browser;
    addPatch (user.getChildFile ("Gem.xml"), "Gem", "Gems");
    b.libraryPanel.updatePatches();
    settle();

    // The current patch is a new one that no library entry matches.
    manager->setCurrentPatch (makePatch ("Elsewhere", { { ids::VCFFreq, "800" } }));
    settle();
    // The patch list has no current entry.
    ASSERT_FALSE (patchList().currentEntry.isValid());

    auto& model = b.libraryPanel.model;
    auto& listBox = patchList().listBox;
    // Rows the list is drawing: the height of its content divided by one row's height. Four rows
    // 30 high give 120 / 30 = 4.
    const auto shownRows = [&listBox]
    { return listBox.getViewport()->getViewedComponent()->getHeight() / listBox.getRowHeight(); };
    // The shell's three patches plus Gem.
    ASSERT_EQ (shownRows(), 4);

    {
        SCOPED_TRACE ("typing a search");
        auto& box = b.libraryPanel.patchHeader.searchBox;
        box.grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([&box]
                                { return box.hasKeyboardFocus (true); }));

        for (const auto character : juce::String ("bri"))
            b.getPeer()->handleKeyPress (juce::KeyPress (character, {}, character));

        settle();
        ASSERT_EQ (model.patchTree.getNumChildren(), 1);
        EXPECT_EQ (shownRows(), 1);
        // No row is highlighted, since the current patch is not listed.
        EXPECT_EQ (listBox.getNumSelectedRows(), 0);

        clickOn (box.clearButton);
        // Clearing the search brings all four rows back at once.
        ASSERT_EQ (model.patchTree.getNumChildren(), 4);
        EXPECT_EQ (shownRows(), 4);
    }

    {
        SCOPED_TRACE ("a collection chosen");
        auto& column = b.libraryPanel.collectionList;
        // Gems lies past row 0 of the collection column.
        const auto row = column.model.findRow ("Gems");
        ASSERT_GT (row, 0);
        click (inBrowser (column.listBox, column.listBox.getRowPosition (row, true).toFloat().getCentre()));
        // Choosing the collection filters the rows at once, with no further click.
        ASSERT_EQ (model.patchTree.getNumChildren(), 1);
        EXPECT_EQ (shownRows(), 1);
        EXPECT_EQ (listBox.getNumSelectedRows(), 0);
    }
}

// The directories page with extra folders as a user meets them: one that reads, one away (a
// drive not mounted), an empty mount point in its place, and one that cannot be read (not by
// root, who reads any folder). Those away or unreadable are dimmed and marked as their patches
// are in the patch column, and the page looks again each time it opens.
TEST_F (RunningBrowser, TheDirectoriesPageMarksAFolderThatIsAwayOrCannotBeRead)
{
    // Folders under one drives folder, one per case.
    const auto drive = [this] (const juce::String& name)
    { return root.getChildFile ("drives").getChildFile (name); };

    writePatch (drive ("Reads").getChildFile ("Drive Bass.xml"), makePatch ("Drive Bass", {}));
    ASSERT_TRUE (drive ("Empty").createDirectory().wasOk());
    writePatch (drive ("Locked").getChildFile ("Drive Lead.xml"), makePatch ("Drive Lead", {}));
    // Mode 0 makes Locked unreadable to its owner. root reads it anyway, so lockedReads shows
    // whether it reads.
    ASSERT_EQ (chmod (drive ("Locked").getFullPathName().toRawUTF8(), 0), 0);
    const auto lockedReads = geteuid() == 0;

    // marked is whether a folder is dimmed when the page first opens. markedOnceBack is whether it
    // is still dimmed after Away and Empty have gained patches.
    const struct
    {
        const char* folder;
        bool marked, markedOnceBack;
    } cases[] = {
        { "Reads", false, false },
        { "Away", true, false },
        { "Empty", true, false },
        { "Locked", ! lockedReads, ! lockedReads },
    };

    // As a start finds them in the stored directory list.
    for (const auto& c : cases)
        manager->currentDirectories.add (drive (c.folder));

    // The browser opens over a list that already holds these folders.
    showNewBrowser();
    auto& b = *browser;
    auto& menu = b.addCollectionMenu;
    auto& list = menu.directoryList;
    const auto openMenu = [&]
    {
        click (inBrowser (b.libraryPanel.addCollectionButton, b.libraryPanel.addCollectionButton.getLocalBounds().getCentre().toFloat()));
        ASSERT_TRUE (list.isShowing());
        settle();
    };

    /** The brightest pixel of a row's texts, the scroll bar's strip left out. */
    const auto brightestText = [&] (int row)
    {
        // Scrolls the row into view before taking its snapshot.
        list.scrollToEnsureRowIsOnscreen (row);
        const auto area = list.getRowPosition (row, true);
        EXPECT_TRUE (list.getLocalBounds().contains (area)) << "row " << row << " is in view";
        // The scan skips two pixels on the left and the right 5%, where the scroll bar lies.
        const auto image = list.createComponentSnapshot (area, true, 1.0f);
        float brightest = 0.0f;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 2; x < (int) (0.95f * (float) image.getWidth()); ++x)
                brightest = juce::jmax (brightest, brightnessAt (image, x, y));

        return brightest;
    };

    const auto checkMarks = [&] (bool back)
    {
        // Rows 0 and 1 are the Factory and User folders. Row 0 is the reference brightness.
        const auto factoryRow = brightestText (0);
        EXPECT_NEAR (brightestText (1), factoryRow, 0.05f) << "the User folder reads";

        for (int i = 0; i < (int) std::size (cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (c.folder);
            // The extra folders follow from row 2 in the order they were added.
            ASSERT_EQ (menu.directories[2 + i], drive (c.folder));

            // Dimmed means at least 0.15 below the Factory row. Undimmed means within 0.05 of it.
            if (back ? c.markedOnceBack : c.marked)
                EXPECT_LT (brightestText (2 + i), factoryRow - 0.15f) << "dimmed";
            else
                EXPECT_NEAR (brightestText (2 + i), factoryRow, 0.05f) << "as bright as the Factory row";
        }
    };

    {
        SCOPED_TRACE ("opened");
        openMenu();
        checkMarks (false);
    }

    {
        SCOPED_TRACE ("opened again after the drives came back");
        // The page is closed so that it looks again on the next open.
        click (inBrowser (menu.closeButton, menu.closeButton.getLocalBounds().getCentre().toFloat()));
        ASSERT_FALSE (menu.isVisible());
        // Away is made and Empty gains a patch, so both now read and hold patches.
        writePatch (drive ("Away").getChildFile ("Away Pad.xml"), makePatch ("Away Pad", {}));
        writePatch (drive ("Empty").getChildFile ("Empty Pad.xml"), makePatch ("Empty Pad", {}));
        openMenu();
        checkMarks (true);
    }

    // Restores the mode so the scratch folder can be removed.
    chmod (drive ("Locked").getFullPathName().toRawUTF8(), 0755);
}

/** The bytes of a file, or nothing for anything that is not a regular file. */
juce::MemoryBlock bytesOf (const juce::File& file)
{
    // Anything that is not a regular file, such as a named pipe, gives an empty block and is never
    // opened.
    juce::MemoryBlock bytes;

    if (isRegularFile (file))
        file.loadFileAsData (bytes);

    return bytes;
}

// A session whose library file cannot be stored: something other than a file in its place, or
// a damaged library on a full disk (the damaged file goes nowhere until a copy is kept, and no
// copy fits). Deleting a patch, a collection, and exporting one all act on what the browser
// shows; the browser keeps showing it, says once that the change is not stored, and the
// library file stays as it was.
TEST_F (RunningBrowserAlerts, ALibraryThatCannotBeStoredKeepsWhatTheBrowserShowsAndSaysSoOnce)
{
    // Two ways the library file cannot be stored: a pipe in its place, or a damaged file on a full
    // disk.
    enum class Library
    {
        pipe,
        damagedOnAFullDisk
    };

    files.desktopTrash = true;
    const auto trash = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Trash");
    ASSERT_TRUE (trash.getFullPathName().startsWith (root.getFullPathName()));
    const juce::StringArray gigs { "Gig A", "Gig B", "Gig C" };

    for (const auto library : { Library::pipe, Library::damagedOnAFullDisk })
    {
        SCOPED_TRACE (library == Library::pipe ? "a pipe in the library file's place" : "a damaged library on a full disk");

        // Each round starts with no browser, no manager, no trash and no library file.
        browser.reset();
        settle();
        manager.reset();
        ASSERT_TRUE (trash.deleteRecursively());
        ASSERT_TRUE (libraryFile.deleteFile());
        // Mine is written again, since the previous round trashed it.
        writePatch (user.getChildFile ("Mine.xml"), makePatch ("Mine", { { ids::VCFFreq, "700" } }));

        for (const auto& name : gigs)
        {
            auto patch = makePatch (name, { { ids::VCFFreq, "300" } });
            patch.getChildWithName (metaDataID).setProperty (collectionID, "MyGigs", nullptr);
            writePatch (user.getChildFile (name + ".xml"), patch);
        }

        std::unique_ptr<NamedPipeTrap> pipe;
        std::optional<ScopedFileSizeLimit> fullDisk;

        if (library == Library::pipe)
        {
            // A named pipe takes the library file's path.
            pipe = std::make_unique<NamedPipeTrap> (libraryFile);
            ASSERT_TRUE (pipe->wasMade());
        }
        else
        {
            // Random bytes, more than the room left.
            juce::MemoryBlock damaged (8192);
            // Fixed-seed bytes, so each run writes the same damaged file.
            juce::Random (54).fillBitsRandomly (damaged.getData(), damaged.getSize());
            ASSERT_TRUE (libraryFile.replaceWithData (damaged.getData(), damaged.getSize()));
            // The limit lies below the damaged file's size, so no copy of it fits.
            fullDisk.emplace (4096);
        }

        // The library file's bytes before the run. A pipe gives an empty block.
        const auto storedBefore = bytesOf (libraryFile);
        const auto libraryFileIsAsItWas = [&]
        {
            // Only the library file may lie in its folder: no copy and no half-written file.
            EXPECT_EQ (libraryFilesBeside (libraryFile), juce::StringArray ("UPB_md_lib.xml")) << "no copy, nothing half-written";

            if (pipe != nullptr)
                EXPECT_TRUE (pipe->isStillThere());
            else
                EXPECT_EQ (bytesOf (libraryFile), storedBefore);
        };

        // The new manager indexes the folders at its start.
        makeManager();
        // Waits until the start's scan has listed Gig C, Mine and Init.
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return entryNamed ("Gig C").isValid() && entryNamed ("Mine").isValid() && entryNamed ("Init").isValid(); }));
        // The start's stores, which the file cannot take either, end before the browser opens:
        // the browser says so as it opens, and its own stores are of the same run.
        manager->metadataLibrary->finishBackgroundWork();
        // Init is current before the browser opens.
        select ("Init");
        showNewBrowser();
        auto& b = *browser;

        // A patch counts as trashed once its file is gone from the User folder and is found in the
        // trash.
        const auto trashed = [&] (const juce::String& name)
        { return ! user.getChildFile (name + ".xml").exists() && trash.getChildFile ("files/" + name + ".xml").existsAsFile(); };

        {
            SCOPED_TRACE ("the browser opened says the library is not stored");
            const auto notice = shownMessage();
            // The notice names the library file that could not be stored.
            ASSERT_TRUE (notice.startsWith ("The patch library could not be stored in:\n" + libraryFile.getFullPathName())) << notice;
            clickAlertButton ("OK");
            libraryFileIsAsItWas();
        }

        {
            SCOPED_TRACE ("deleting a patch keeps the others and says nothing again");
            chooseFromRowMenu ("Gig A", 0);
            clickAlertButton ("Delete");
            // The delete's store, which also fails, finishes before the checks.
            manager->metadataLibrary->finishBackgroundWork();

            EXPECT_TRUE (trashed ("Gig A"));
            EXPECT_FALSE (listed ("Gig A"));

            for (const auto* name : { "Init", "Bright", "Mine", "Gig B", "Gig C" })
                ASSERT_TRUE (listed (name)) << name;

            // The second failure adds no alert.
            EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
            libraryFileIsAsItWas();
        }

        {
            SCOPED_TRACE ("a second delete says nothing again");
            chooseFromRowMenu ("Mine", 0);
            clickAlertButton ("Delete");
            manager->metadataLibrary->finishBackgroundWork();
            EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);
            EXPECT_TRUE (trashed ("Mine"));
            EXPECT_FALSE (listed ("Mine"));
            EXPECT_TRUE (listed ("Bright") && listed ("Gig B"));
            libraryFileIsAsItWas();
        }

        auto& panel = b.addCollectionMenu.importExportPanel;
        click (inBrowser (b.libraryPanel.addCollectionButton, b.libraryPanel.addCollectionButton.getLocalBounds().getCentre().toFloat()));
        ASSERT_TRUE (panel.isShowing());
        const auto chooseMyGigs = [&]
        {
            const auto row = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("MyGigs"));
            ASSERT_GE (row, 0);
            click (inBrowser (panel.exportListBox, panel.exportListBox.getRowPosition (row, true).getCentre().toFloat()));
            ASSERT_EQ (panel.getSelectedRowCollection(), "MyGigs");
        };

        {
            SCOPED_TRACE ("an export writes the collection's patches the browser shows");
            // A full path with the extension, given to the chooser.
            const auto exported = root.getChildFile ("exports/Gigs" + CollectionFile::getExtension());
            files.nextChoice = exported;
            chooseMyGigs();
            click (inBrowser (panel.exportButton, panel.exportButton.getLocalBounds().getCentre().toFloat()));
            ASSERT_TRUE (pumpUntil ([&panel]
                                    { return ! panel.exportTask.isRunInProgress(); }));
            settle();
            EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);

            juce::StringArray names;

            for (const auto& patch : ZD_GzipHandler::getValueTreeFromFile (exported))
                names.add (patch.getChildWithName (metaDataID)[nameID].toString());

            // Only Gig B and Gig C, since Gig A was deleted above.
            EXPECT_EQ (names, juce::StringArray ({ "Gig B", "Gig C" }));
        }

        {
            SCOPED_TRACE ("deleting the collection moves the patches the browser shows");
            chooseMyGigs();
            click (inBrowser (panel.deleteButton, panel.deleteButton.getLocalBounds().getCentre().toFloat()));
            EXPECT_TRUE (shownMessage().startsWith ("Move the selected collection \"MyGigs\" to the trash?")) << shownMessage();
            // The collection's delete also runs as a task behind a progress alert.
            confirmCollectionDelete (panel);
            EXPECT_EQ (b.alertManager.getNewestAlert(), nullptr);

            for (const auto* name : { "Gig B", "Gig C" })
            {
                // Each of the collection's remaining patches is in the trash, its entry gone.
                EXPECT_TRUE (trashed (name)) << name;
                EXPECT_FALSE (entryNamed (name).isValid()) << name;
            }

            EXPECT_FALSE (panel.exportListTree.getChildWithName ("MyGigs").isValid());
            EXPECT_TRUE (listed ("Init") && listed ("Bright"));
            libraryFileIsAsItWas();
        }

        // The limit is lifted first, then the browser, the manager and the pipe go, and the
        // library file is deleted so the next round starts without one.
        fullDisk.reset();
        browser.reset();
        settle();
        manager.reset();
        pipe.reset();
        ASSERT_TRUE (libraryFile.deleteFile());
    }
}
} // namespace
} // namespace vellix::test
