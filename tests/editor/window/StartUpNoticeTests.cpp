// The notice the first editor shows when the start-up could not use the patch folder, in the
// running editor: closed by a real click, readable, and scaled with the window.

#include "EditorTestSupport.h"

#include "browser/VOReze_UPB_Alert.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "support/PeerMouse.h"

namespace vellix::test
{
namespace
{
/** The first editor of a start without a patch folder: the built-in Init plays, and the
    notice names the folder by its full path. */
class StartUpNoticeOnScreen : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures();
        ASSERT_FALSE (configHome.factoryPatchFolder().exists());
        createProcessor (true);
        open();

        auto& alerts = container().alertManager;
        ASSERT_EQ (alerts.notifications.size(), 1u);
        notice = alerts.notifications.front().get();
        ASSERT_EQ (dynamic_cast<VOReze_UPB_Alert*> (notice), nullptr);
        ASSERT_TRUE (pumpUntil ([this]
                                { return notice->isShowing(); }));
    }

    /** Where a component is on the window, in the window's pixels. */
    juce::Rectangle<float> onWindow (juce::Component& c) const { return editor->getLocalArea (&c, c.getLocalBounds().toFloat()); }

    VOReze_NotificationComponent* notice = nullptr;
};

TEST_F (StartUpNoticeOnScreen, AClickClosesTheNoticeAndTheEditorStillShows)
{
    // The view's middle, far from the notice in the top right corner.
    const auto middle = editor->getLocalBounds().getCentre();
    const auto before = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    PeerMouse (*editor).click (*notice);

    ASSERT_TRUE (pumpUntil ([this]
                            { return container().alertManager.notifications.empty(); }));
    EXPECT_TRUE (container().isVisible());
    EXPECT_TRUE (container().gui.isShowing());

    const auto after = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    for (const auto offset : { juce::Point<int> (0, 0), juce::Point<int> (-200, 50), juce::Point<int> (150, -80) })
    {
        const auto p = middle + offset;
        EXPECT_EQ (after.getPixelAt (p.x, p.y), before.getPixelAt (p.x, p.y)) << "at " << p.toString();
    }
}

TEST_F (StartUpNoticeOnScreen, ThePathBreaksAtItsSeparatorsAndTheTextKeepsClearOfTheLogo)
{
    const auto message = notice->getMessage();
    const auto folder = configHome.factoryPatchFolder().getFullPathName();
    ASSERT_TRUE (message.contains (folder));

    auto* look = dynamic_cast<VOReze_UPB_LookAndFeel*> (&notice->getLookAndFeel());
    ASSERT_NE (look, nullptr);
    const auto layout = look->layoutNotification (notice->getLocalBounds(), message);

    // Every line fits, and together they are the message, broken only after a space or a
    // separator.
    EXPECT_GT (layout.lines.size(), 1);
    EXPECT_LE ((float) layout.lines.size() * layout.font.getHeight(), (float) layout.text.getHeight());
    int linesEndingInThePath = 0;
    int at = 0;

    for (int i = 0; i < layout.lines.size(); ++i)
    {
        const auto& line = layout.lines[i];
        SCOPED_TRACE (line);
        EXPECT_LE (layout.font.getStringWidthFloat (line), (float) layout.text.getWidth());

        while (message[at] == ' ')
            ++at;

        ASSERT_EQ (message.substring (at, at + line.length()), line);
        at += line.length();

        if (i + 1 < layout.lines.size())
        {
            EXPECT_TRUE (line.endsWithChar ('/') || message[at] == ' ') << "broken inside a word";
            linesEndingInThePath += line.endsWithChar ('/') ? 1 : 0;
        }
    }

    EXPECT_EQ (at, message.length());
    EXPECT_GT (linesEndingInThePath, 0) << "the path is longer than a line";

    // Beside the logo, and nothing of the text is painted over it.
    EXPECT_FALSE (layout.text.toFloat().intersects (layout.logo));
    const auto logo = layout.logo.getSmallestIntegerContainer();
    const auto shown = notice->createComponentSnapshot (notice->getLocalBounds(), false, 1.0f);
    juce::Image withoutText (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);

    {
        juce::Graphics g (withoutText);
        look->drawZD_Notification (g, notice->getLocalBounds(), {}, {});
    }

    int differing = 0;

    for (int y = logo.getY(); y < logo.getBottom(); ++y)
        for (int x = logo.getX(); x < logo.getRight(); ++x)
            differing += shown.getPixelAt (x, y) != withoutText.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

TEST_F (StartUpNoticeOnScreen, TheNoticeScalesWithTheEditor)
{
    // The top right corner of the view at every size and in both views, in the same
    // proportions of the view.
    const auto expectInTheViewsCorner = [this]
    {
        const auto view = onWindow (container().gui);
        const auto shown = onWindow (*notice);
        const auto tolerance = 1.5f;
        EXPECT_NEAR (shown.getX(), view.getX() + 0.75f * view.getWidth(), tolerance);
        EXPECT_NEAR (shown.getY(), view.getY(), tolerance);
        EXPECT_NEAR (shown.getWidth(), 0.23f * view.getWidth(), tolerance);
        EXPECT_NEAR (shown.getHeight(), 0.15f * view.getHeight(), tolerance);
    };

    for (const auto width : { 1185, 2400, 700 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width * 739 / 1185);
        expectInTheViewsCorner();
    }

    ASSERT_TRUE (runCommand ('x'));
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! container().gui.fxSection.isVisible(); }));

    for (const auto width : { 1185, 700 })
    {
        SCOPED_TRACE ("collapsed, " + juce::String (width));
        editor->setSize (width, editor->getHeight() * width / editor->getWidth());
        expectInTheViewsCorner();
    }

    EXPECT_TRUE (notice->isShowing());
}

/** An editor's first notice at start-up, as its notification area shows it. */
class StartUpNoticeFixture : public EditorFixture
{
protected:
    /** The one notice the editor shows once it shows; null (and a failure) otherwise. */
    VOReze_NotificationComponent* theOneNoticeShown()
    {
        auto& alerts = container().alertManager;
        EXPECT_EQ (alerts.notifications.size(), 1u);

        if (alerts.notifications.size() != 1u)
            return nullptr;

        auto* notice = alerts.notifications.front().get();
        EXPECT_TRUE (pumpUntil ([notice]
                                { return notice->isShowing(); }));
        return notice;
    }

    /** Every line of the notice's text fits the box beside the logo. */
    static void expectFitsBesideTheLogo (VOReze_NotificationComponent& notice)
    {
        auto* look = dynamic_cast<VOReze_UPB_LookAndFeel*> (&notice.getLookAndFeel());
        ASSERT_NE (look, nullptr);
        const auto layout = look->layoutNotification (notice.getLocalBounds(), notice.getMessage());
        EXPECT_LE ((float) layout.lines.size() * layout.font.getHeight(), (float) layout.text.getHeight());

        for (const auto& line : layout.lines)
            EXPECT_LE (layout.font.getStringWidthFloat (line), (float) layout.text.getWidth()) << line;
    }
};

// A library file that had to be rebuilt: the notice names where the old one is kept, and the
// longest notice a start gives (with the patch folder missing too) still fits beside the logo.
using StartUpNoticeOfARebuiltLibrary = StartUpNoticeFixture;

TEST_F (StartUpNoticeOfARebuiltLibrary, NamesTheCopyKeptAndFitsBesideTheLogo)
{
    installBuiltPictures();
    ASSERT_FALSE (configHome.factoryPatchFolder().exists());
    const auto libraryFile = configHome.factoryPatchFolder().getSiblingFile ("UPB_md_lib.xml");
    ASSERT_TRUE (libraryFile.replaceWithText ("not a library"));
    createProcessor (true);
    open();

    auto* notice = theOneNoticeShown();
    ASSERT_NE (notice, nullptr);
    const auto message = notice->getMessage();
    const auto copy = libraryFile.getSiblingFile ("UPB_md_lib.xml.unreadable");
    EXPECT_TRUE (message.startsWith ("Could not use the patch library and rebuilt it; the old one is kept as " + copy.getFullPathName() + ".")) << message;
    EXPECT_TRUE (message.contains ("Could not use the patch folder " + configHome.factoryPatchFolder().getFullPathName())) << message;
    EXPECT_EQ (copy.loadFileAsString(), "not a library");

    expectFitsBesideTheLogo (*notice);
}

// A library that holds a patch folder only in part (its walk stopped at its bound): the first
// editor's notice names the folder and says the rest follows, and fits beside the logo.
using StartUpNoticeOfALibraryHeldInPart = StartUpNoticeFixture;

TEST_F (StartUpNoticeOfALibraryHeldInPart, NamesTheFolderAndFitsBesideTheLogo)
{
    installBuiltPictures();
    writePatch (VellixAudioProcessor::startUpPatchName);
    const auto folder = configHome.factoryPatchFolder();
    const auto libraryFile = folder.getSiblingFile ("UPB_md_lib.xml");

    createProcessor();
    ASSERT_TRUE (pumpUntil ([&libraryFile]
                            {
                                VOReze_UPB_MDL_Manager stored (nullptr, libraryFile.getFullPathName());
                                return stored.populateVTFromFile() && stored.getFoldersInPart().empty(); }));
    processor.reset();

    {
        // As a start whose walk stopped short of the folder's end leaves it.
        VOReze_UPB_MDL_Manager marker (nullptr, libraryFile.getFullPathName());
        ASSERT_TRUE (marker.populateVTFromFile());
        marker.setFoldersInPart ({ { folder, folder.getChildFile ("zz") } });
        ASSERT_TRUE (marker.writeToFile());
    }

    createProcessor (true);
    open();

    auto* notice = theOneNoticeShown();
    ASSERT_NE (notice, nullptr);
    const auto message = notice->getMessage();
    EXPECT_TRUE (message.startsWith ("Only part of the patch folder " + folder.getFullPathName() + " is indexed so far")) << message;

    expectFitsBesideTheLogo (*notice);
}
} // namespace
} // namespace vellix::test
