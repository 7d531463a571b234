/*
 * Checks the editor window from the outside. It covers how a requested size becomes the window's
 * size and the scale of the content container, and how the extended and collapsed views change the
 * height. It also checks that the footer controls stay reachable and the corner grip resizes, that
 * the size is stored and restored, and that repeated opening leaves no references behind. Finally
 * it checks what the view shows when the image archive is missing or damaged. Each test works
 * through the EditorFixture helpers (open, close, settle, createProcessor) and switches views by
 * writing the processor's state trees directly; the last tests write PNG screenshots.
 */
#include "EditorTestSupport.h"

#include "gui/ImageHandler.h"
#include "support/FindComponent.h"
#include "support/PeerMouse.h"

#include <functional>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace G = Vellix_EditorGeometry;

using WindowSizing = EditorFixture;

// Packs a component's width and height into one point, so a single EXPECT_EQ compares and prints
// both.
juce::Point<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }

TEST_F (WindowSizing, FreshDefaultsOpenAt1185WideInBothViews)
{
    // The content is laid out in a 2579 x 1608 container scaled to the window's width: 1185 / 2579
    // is about 0.4595, and 1608 times that is 738.8, rounded to 739.
    auto& e = open();
    EXPECT_EQ (sizeOf (e), juce::Point<int> (1185, 739));
    EXPECT_FLOAT_EQ (e.getScale(), 1185.0f / 2579.0f);
    EXPECT_EQ (container().getBounds(), juce::Rectangle<int> (0, 0, 2579, 1608));
    // In the container's unscaled coordinates the box ends at x 2527, 52 pixels short of the
    // 2579-wide right edge, and starts 73 pixels down.
    EXPECT_EQ (container().alertManager.notificationBounds, juce::Rectangle<int> (1934, 73, 593, 224)) << "the view's top-right corner";

    // Collapsing keeps the width and shrinks the height: the collapsed content ends with the
    // footer at 1193 + 40 = 1233, and 1185 * 1233 / 2579 is 566.5, rounded to 567.
    processorData().setProperty (SN::ExtendMode, false, nullptr);
    EXPECT_EQ (sizeOf (e), juce::Point<int> (1185, 567));
    EXPECT_EQ (container().frame.footer.getBounds(), juce::Rectangle<int> (0, 1193, 2579, 40));
    EXPECT_FALSE (container().gui.fxSection.isVisible());
    EXPECT_EQ (container().gui.mainSection.getPosition(), juce::Point<int> (0, 0));

    // The stored size is the window's, written on every resize after opening.
    EXPECT_EQ ((int) userState()[StateTrees::width], 1185);
    EXPECT_EQ ((int) userState()[StateTrees::height], 567);
}

TEST_F (WindowSizing, TheContentScalesWithTheWindowAndKeepsItsProportions)
{
    auto& e = open();

    // One requested size, the view it is applied in, and the size the window must end at.
    struct Case
    {
        juce::Point<int> requested;
        bool extended;
        juce::Point<int> expected;
    };

    // The requested height is ignored and the width decides it: 2579 x 100 extended becomes 2579 x
    // 1608, 1800 x 2000 becomes 1800 * 1608 / 2579 = 1122.3, so 1122, and a width of 100 is raised
    // to the 515 minimum, giving 321 extended and 246 collapsed.
    for (const auto& c : { Case { { 2579, 100 }, true, { 2579, 1608 } },
                           Case { { 2579, 100 }, false, { 2579, 1233 } },
                           Case { { 1800, 2000 }, true, { 1800, 1122 } },
                           Case { { 100, 50 }, true, { 515, 321 } },
                           Case { { 100, 50 }, false, { 515, 246 } } })
    {
        // The view is switched before the resize, so the expected height comes from that view's
        // content height.
        processorData().setProperty (SN::ExtendMode, c.extended, nullptr);
        e.setSize (c.requested.x, c.requested.y);
        EXPECT_EQ (sizeOf (e), c.expected) << c.requested.x << " x " << c.requested.y;
        EXPECT_FLOAT_EQ (e.getScale(), (float) c.expected.x / 2579.0f);
        // The whole container is scaled by one uniform factor, so the content keeps the
        // proportions of 2579 x 1608 or 2579 x 1233.
        EXPECT_EQ (container().getTransform(), juce::AffineTransform::scale ((float) c.expected.x / 2579.0f));
    }

    // Never beyond 97 % of the display (the test screen is 2800 x 1800).
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The limit is taken from the primary display's user area, so the checks below hold for
    // whatever screen the run has.
    const auto maximum = G::getMaximumWindowSize (display->userArea, false);
    processorData().setProperty (SN::ExtendMode, true, nullptr);
    e.setSize (9000, 9000);
    EXPECT_LE (e.getWidth(), maximum.x);
    EXPECT_LE (e.getHeight(), maximum.y);
    // Even when clamped to the screen, width over height stays within 0.002 of 2579 / 1608, about
    // 1.604.
    EXPECT_NEAR ((double) e.getWidth() / e.getHeight(), 2579.0 / 1608.0, 0.002);
}

// What the pointer finds over each footer control, as the window routes a click, at sizes
// from the smallest up and in both views; and the grip in the corner still resizes.
TEST_F (WindowSizing, EveryFooterControlTakesItsClicksAtEverySizeAndTheGripStillResizes)
{
    auto& e = open();
    auto& f = footer();
    // Learn mode must be on here because the clear button is among the controls below and must be
    // showing.
    processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, true, nullptr); // shows Clear
    settle();

    // The fork and the tempo only show; everything else takes clicks.
    const std::vector<std::pair<const char*, juce::Component*>> controls {
        { "tuning", &f.tuningSlider }, { "learn", &f.midiLearnButton }, { "clear", &f.clearMappingsButton }, { "undo", &f.undoButton }, { "redo", &f.redoButton }
    };

    for (const auto extended : { true, false })
    {
        processorData().setProperty (SN::ExtendMode, extended, nullptr);

        // Widths run from the 515 minimum up to the container's native 2579; the requested height
        // of 10 is replaced by the one the width gives.
        for (const auto width : { 515, 600, 760, 900, 1185, 1800, 2579 })
        {
            e.setSize (width, 10);
            SCOPED_TRACE (juce::String (width) + (extended ? " extended" : " collapsed"));
            ASSERT_EQ (e.getWidth(), width);

            for (const auto& [name, control] : controls)
            {
                ASSERT_TRUE (control->isShowing()) << name;
                // The control's centre is mapped into editor coordinates and rounded, because
                // getComponentAt on the editor is how a click there would be routed.
                const auto centre = e.getLocalPoint (control, control->getLocalBounds().getCentre().toFloat()).roundToInt();
                auto* hit = e.getComponentAt (centre);
                // A hit on a child of the control also counts, since that child takes the
                // control's clicks.
                EXPECT_TRUE (hit == control || control->isParentOf (hit))
                    << name << " is covered by " << (hit != nullptr ? typeid (*hit).name() : "nothing") << " at " << centre.toString();
            }
        }
    }

    // Learn mode is switched off again, so the rest runs with the clear button hidden.
    processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, false, nullptr);
    settle();

    // At the smallest size a click on the redo arrow's centre redoes, and a drag from the very
    // corner makes the window larger.
    processorData().setProperty (SN::ExtendMode, true, nullptr);
    e.setSize (515, 10);
    // Builds exactly one redoable step: the property is set in its own transaction, a second
    // transaction closes it, and undo removes it again.
    auto& undo = processor->getUndoManager();
    undo.clearUndoHistory();
    undo.beginNewTransaction();
    processor->getParameterTree().state.setProperty ("redoProbe", 1, &undo);
    undo.beginNewTransaction();
    ASSERT_TRUE (undo.undo());
    ASSERT_FALSE (processor->getParameterTree().state.hasProperty ("redoProbe"));

    PeerMouse mouse (e);
    mouse.click (f.redoButton);
    settle();
    EXPECT_TRUE (processor->getParameterTree().state.hasProperty ("redoProbe")) << "the click at the redo arrow's centre did not redo";

    // The point sits 1.5 pixels in from the bottom-right corner, inside the last row and column,
    // where the resizer grip lies.
    const juce::Point<float> corner ((float) e.getWidth() - 1.5f, (float) e.getHeight() - 1.5f);
    mouse.move (e, corner);
    mouse.down (e, corner);
    // Dragging 100 pixels right and down must grow the window past its 515 minimum.
    mouse.drag (e, corner.translated (100.0f, 100.0f));
    mouse.up (e, corner.translated (100.0f, 100.0f));
    settle();
    EXPECT_GT (e.getWidth(), 515) << "the grip no longer resizes the window";
}

TEST_F (WindowSizing, TwentyTogglesLeaveTheWidthAlone)
{
    auto& e = open();

    for (auto width : { 515, 648, 1185, 1999, 2579 })
    {
        // Each width is set in the extended view first, so the reference size is an extended one.
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        e.setSize (width, 10);
        const auto extendedSize = sizeOf (e);
        ASSERT_EQ (extendedSize.x, width);

        // Twenty toggles end with toggle 19, and 19 % 2 == 1 sets the view back to extended, so
        // the size must match the one recorded before the toggles.
        for (int toggle = 0; toggle < 20; ++toggle)
            processorData().setProperty (SN::ExtendMode, toggle % 2 == 1, nullptr);

        EXPECT_EQ (sizeOf (e), extendedSize) << width;
    }
}

TEST_F (WindowSizing, TheSizeSurvivesClosingAndReopening)
{
    // 1500 wide gives 1500 * 1608 / 2579 = 935.3, so 935, in the extended view of a fresh
    // processor.
    open().setSize (1500, 10);
    const auto left = sizeOf (*editor);
    EXPECT_EQ (left, juce::Point<int> (1500, 935));
    close();

    // The editor is rebuilt from the stored width and height, so the size left on closing must
    // come back.
    EXPECT_EQ (sizeOf (open()), left);

    // The collapsed size is checked separately because it is stored with its smaller height.
    processorData().setProperty (SN::ExtendMode, false, nullptr);
    const auto collapsed = sizeOf (*editor);
    close();
    EXPECT_EQ (sizeOf (open()), collapsed);
}

TEST_F (WindowSizing, ASizeLeftARoundingOffTheProportionsComesBackAsLeft)
{
    // A host, or a drag of the bottom edge, may leave a height a pixel from the one the width
    // gives; reopening must not shave it off, in either view.
    struct Case
    {
        bool extended;
        juce::Point<int> left;
    };

    // Each left size is a pixel off the computed one: 1500 extended computes to 935 and is left as
    // 936; 1185 computes to 739, left as 738; collapsed 717 and 567 are left as 718 and 566.
    for (const auto& c : { Case { true, { 1500, 936 } }, Case { true, { 1185, 738 } }, Case { false, { 1500, 718 } }, Case { false, { 1185, 566 } } })
    {
        // A fresh processor per case keeps one case's stored size from reaching the next.
        createProcessor();
        processorData().setProperty (SN::ExtendMode, c.extended, nullptr);
        userState().setProperty (StateTrees::width, c.left.x, nullptr);
        userState().setProperty (StateTrees::height, c.left.y, nullptr);

        // Three openings in a row, because each opening's resize writes the size back; a rounding
        // on the way would show by the second or third opening.
        for (int opening = 0; opening < 3; ++opening)
        {
            EXPECT_EQ (sizeOf (open()), c.left) << c.left.x << " x " << c.left.y << ", opening " << opening;
            close();
        }
    }
}

// The processor's tests link no interface; with it linked, the processor has an editor and
// builds a new one each time a host asks.
TEST (ProcessorWithTheInterface, HasAnEditorThatCanBeOpenedAndClosedRepeatedly)
{
    // Declared before the processor so it outlives it.
    TemporaryConfigHome configHome;
    VellixAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    for (int i = 0; i < 2; ++i)
    {
        // The unique pointer deletes each editor before the next is created, so the second pass
        // checks a fresh build after a deletion.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<VellixAudioProcessorEditor*> (editor.get()), nullptr);
    }
}

TEST_F (WindowSizing, RepeatedOpeningAndClosingLeavesNothingBehind)
{
    createProcessor();
    // The user state tree's reference count before any editor exists; whatever references the
    // editors take must all be gone after each close.
    const auto userListenersBefore = userState().getReferenceCount();

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        // Each cycle also flips the view and sets learn mode on every third cycle, so editors are
        // torn down from different layouts.
        open();
        processorData().setProperty (SN::ExtendMode, cycle % 2 == 0, nullptr);
        processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, cycle % 3 == 0, nullptr);
        close();
    }

    // These changes come after the last close, with no editor open, so nothing left over from the
    // 50 editors may still react to them.
    processorData().setProperty (SN::ExtendMode, true, nullptr);
    processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, false, nullptr);
    EXPECT_EQ (userState().getReferenceCount(), userListenersBefore);
}

TEST_F (WindowSizing, AMissingOrDamagedImageArchiveIsExplainedWhereTheViewWouldBeBlack)
{
    // The archive's location comes from the image handler; each case puts something different
    // there before the editor opens.
    const juce::File archive (ImageHandler::getPathToCPT());
    const auto built = buildFolder().getChildFile ("data.cpt5");

    struct Case
    {
        const char* what;
        std::function<void()> install;
        bool readable;
    };

    const Case cases[] {
        { "no archive", [] {}, false },
        { "garbage", [&]
          { ASSERT_TRUE (archive.replaceWithText (juce::String::repeatedString ("not an archive ", 1000))); },
          false },
        { "an empty file", [&]
          { ASSERT_TRUE (archive.replaceWithText ({})); },
          false },
        { "a folder in its place", [&]
          { ASSERT_TRUE (archive.createDirectory().wasOk()); },
          false },
        { "the archive the build drew", [&]
          { ASSERT_TRUE (built.copyFileTo (archive)); },
          true },
    };

    for (const auto& c : cases)
    {
        // The readable case needs the archive the build produced; without it, that case is skipped
        // rather than failed.
        if (c.readable && ! built.existsAsFile())
            continue;

        SCOPED_TRACE (c.what);
        // Whatever the previous case left, file or folder, is removed, and the parent folder is
        // recreated so each install can write there.
        archive.deleteRecursively();
        ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
        c.install();

        auto& e = open();
        const juce::Label* message = nullptr;

        // The last visible label among the editor's direct children is taken as the message; with
        // a readable archive there must be none.
        for (auto* child : e.getChildren())
            if (auto* label = dynamic_cast<const juce::Label*> (child); label != nullptr && label->isVisible())
                message = label;

        EXPECT_EQ (message != nullptr, ! c.readable);

        if (! c.readable && message != nullptr)
        {
            EXPECT_TRUE (message->getText().contains (archive.getFullPathName())) << message->getText();
            // The point at the editor's centre must route to the message, which shows it lies
            // above the view.
            EXPECT_EQ (e.getComponentAt (e.getLocalBounds().getCentre()), message) << "on top of the view";

            // Readable: light text on the message's dark ground.
            const auto snapshot = e.createComponentSnapshot (message->getBounds(), true, 1.0f);
            int light = 0;

            // Counts pixels brighter than 0.7; more than 500 of them means the text really drew in
            // a light colour within the message's bounds.
            for (int y = 0; y < snapshot.getHeight(); ++y)
                for (int x = 0; x < snapshot.getWidth(); ++x)
                    light += snapshot.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;

            EXPECT_GT (light, 500);
        }

        close();
    }

    // Removes the last installed archive so later tests start without one.
    archive.deleteRecursively();
}

TEST_F (WindowSizing, WithoutTheImageArchiveTheViewShowsOnlyTheMessage)
{
    // The archive is deleted once, and both passes, with and without the sequencer, then open
    // without it.
    juce::File (ImageHandler::getPathToCPT()).deleteRecursively();

    for (const auto sequencerShown : { false, true })
    {
        createProcessor();
        processorData().setProperty (SN::SequencerVisible, sequencerShown, nullptr);
        auto& e = open();
        e.setSize (1185, 10);
        settle();

        const juce::Label* message = nullptr;
        for (auto* child : e.getChildren())
            if (auto* label = dynamic_cast<const juce::Label*> (child); label != nullptr && label->isVisible())
                message = label;
        ASSERT_NE (message, nullptr);

        const auto picture = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        const auto folder = screenshotFolder();
        // Saving the picture is optional: if the folder cannot be made or the file opened, the
        // checks below still run.
        if (folder.createDirectory().wasOk())
        {
            const auto file = folder.getChildFile (juce::String ("editor-1185-no-archive") + (sequencerShown ? "-sequencer" : "") + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            if (stream.openedOk())
                juce::PNGImageFormat().writeImageToStream (picture, stream);
        }

        // Around the message the view's face stays black: no control draws a text, a frame or
        // a light of its own where its picture is missing.
        const auto view = e.getLocalArea (&container().gui, container().gui.getLocalBounds()).reduced (1);
        // The view area is reduced by one pixel to leave out its edge, and the message's own
        // bounds plus two pixels are left out as they are meant to be drawn.
        const auto around = message->getBounds().expanded (2);
        juce::Rectangle<int> lit;
        // Every pixel brighter than 0.25 outside that area widens lit, which ends as the bounding
        // box of all stray drawing, or stays empty.
        for (int y = view.getY(); y < view.getBottom(); ++y)
            for (int x = view.getX(); x < view.getRight(); ++x)
                if (! around.contains (x, y) && picture.getPixelAt (x, y).getBrightness() > 0.25f)
                    lit = lit.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : lit.getUnion ({ x, y, 1, 1 });

        EXPECT_TRUE (lit.isEmpty()) << "something is drawn within " << lit.toString() << (sequencerShown ? " (sequencer)" : "");

        // To name a likely source, every showing leaf component of nonzero size whose bounds meet
        // the lit box is reported.
        for (auto* c : showingComponentsOf<juce::Component> (container().gui))
        {
            if (c->getWidth() == 0 || c->getHeight() == 0)
                continue;
            const auto area = e.getLocalArea (c, c->getLocalBounds());
            if (area.intersects (lit) && c->getNumChildComponents() == 0)
                ADD_FAILURE() << "  perhaps " << c->getName() << " (" << typeid (*c).name() << ") at " << area.toString();
        }

        close();
    }
}

TEST_F (WindowSizing, ScreenshotsOfTheWholeEditor)
{
    const auto folder = screenshotFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    installBuiltPictures();

    auto& e = open();

    for (auto width : { 1185, 2579 })
    {
        e.setSize (width, 10);
        // Pending processor messages are delivered before the snapshot, so it shows the state
        // after the resize.
        deliverToMessageThread (*processor);
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        // At snapshot scale 1.0 the image is exactly the window's width in pixels.
        ASSERT_EQ (image.getWidth(), width);

        juce::PNGImageFormat png;
        const auto file = folder.getChildFile ("editor-" + juce::String (width) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (png.writeImageToStream (image, stream));
    }
}
TEST_F (WindowSizing, ScreenshotsOfWhatAMusicianSeesAtTheDefaultWidth)
{
    const auto folder = screenshotFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    installBuiltPictures();
    // The four patches are written before the processor is created, so they are there when it
    // starts.
    for (const auto* name : { "Bright Pluck", "Night Drive", "Round Sub Bass", "Slow Tide Pad" })
        writePatch (name);
    createProcessor();
    processorData().setProperty (SN::ExtendMode, true, nullptr);

    auto& e = open();
    e.setSize (1185, 10);
    settle();

    // Each snapshot first delivers pending processor messages, then saves the whole editor as
    // editor-1185- plus the name, replacing any older file.
    const auto write = [&] (const juce::String& name)
    {
        deliverToMessageThread (*processor);
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile ("editor-1185-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    };

    write ("main");

    processorData().setProperty (SN::SequencerVisible, true, nullptr);
    settle();
    write ("sequencer");

    // The sequencer's other view: the steps' velocity faders.
    processorData().setProperty (SN::SequencerSliderView, 1, nullptr);
    settle();
    write ("sequencer-velocities");
    processorData().setProperty (SN::SequencerSliderView, 0, nullptr);
    settle();

    // A cross-modulation fader held in the middle of a drag: its readout shows the value.
    auto* fader = findComponent<VOReze_Slider> (e, "VCFFreqLfoRate");
    ASSERT_NE (fader, nullptr);
    const auto centre = fader->getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Both events name the fader as event and origin component; the drag moves 40 pixels up from
    // the press point with the left button held.
    const juce::MouseEvent down (source, centre, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, fader, fader, now, centre, now, 1, false);
    const auto to = centre.translated (0.0f, -40.0f);
    const juce::MouseEvent drag (source, to, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f,
                                 0.0f, fader, fader, now, centre, now, 1, false);
    // The fader's handlers are called directly, so the press is held across the snapshot and
    // released only after it.
    fader->mouseEnter (down);
    fader->mouseDown (down);
    fader->mouseDrag (drag);
    write ("crossmod-drag");
    fader->mouseUp (drag);

    // The browse button is looked up by name and, failing that, by its tooltip among the header's
    // showing buttons.
    auto* browse = findComponent<juce::Button> (header(), "Browse");
    if (browse == nullptr)
        for (auto* b : showingComponentsOf<juce::Button> (header()))
            if (b->getTooltip() == "Browse")
                browse = b;
    ASSERT_NE (browse, nullptr);
    browse->triggerClick();
    settle();
    write ("browser");
}
} // namespace
} // namespace vellix::test
