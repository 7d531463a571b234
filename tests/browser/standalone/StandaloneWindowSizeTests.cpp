// The built Standalone's window under a window manager that answers late: however the user
// left its size (never changed, stored, dragged by the window's border or by the editor's own
// corner), every restart shows the editor at exactly that size where the window was left, and
// quitting stores the size again.

#include "StandaloneDriving.h"
#include "XDisplayAccess.h"

#include "plugin/PluginPropertiesFile.h"
#include "plugin/StateTrees.h"
#include "support/TolerantXErrors.h"

#include <gtest/gtest.h>

namespace
{
using namespace standalone_driving;

// The framework's window frame around the editor: a 4-pixel border and a 26-pixel title bar.
const juce::Point<int> frame { 8, 34 };

juce::Point<int> editorSizeIn (juce::Rectangle<int> window)
{
    return juce::Point<int> (window.getWidth(), window.getHeight()) - frame;
}

// Long enough for an idle client to take in each answer before the next one comes.
constexpr auto turn = 100ms;

enum class Resize
{
    none,
    windowBorder,
    editorCorner
};

struct LeftSize
{
    const char* name;
    std::optional<juce::Point<int>> stored; // the editor size in the user's properties file
    Resize resize;
    juce::Point<int> expectedEditor; // before any resize
};

class StandaloneWindowSize : public ::testing::TestWithParam<LeftSize>
{
protected:
    void SetUp() override
    {
        vellix::test::installTolerantXErrorHandler();
        ASSERT_TRUE (XDisplayAccess::createCloseRequestAtoms());
        windowManager = std::make_unique<XDisplayAccess::SlowWindowManager> (turn);
        ASSERT_TRUE (windowManager->started()) << "another window manager runs on this display";

        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-standalone", "", false);
        ASSERT_TRUE (installProduct (home));
    }

    void TearDown() override
    {
        windowManager.reset();
        home.deleteRecursively();
    }

    PluginPropertiesFile propertiesFile() const { return PluginPropertiesFile (home.getChildFile ("config/Zandrel/Vellix/props.xml")); }

    void storeEditorSize (juce::Point<int> size) const
    {
        auto userState = StateTrees::createUserStateDefaults();
        userState.setProperty (StateTrees::width, size.x, nullptr);
        userState.setProperty (StateTrees::height, size.y, nullptr);
        auto file = propertiesFile();
        ASSERT_EQ (file.write (PluginPropertiesFile::createPropertiesTree (userState, {}, {})), PluginPropertiesFile::WriteResult::written);
    }

    /** The editor size in the user's properties file, as "width x height". */
    juce::String storedEditorSize() const
    {
        auto file = propertiesFile();
        const auto userState = file.read().getChildWithName (StateTrees::createUserStateDefaults().getType());

        if (! userState.hasProperty (StateTrees::width) || ! userState.hasProperty (StateTrees::height))
            return "none";

        return text ({ (int) userState[StateTrees::width], (int) userState[StateTrees::height] });
    }

    static juce::String text (juce::Point<int> size) { return juce::String (size.x) + " x " + juce::String (size.y); }

    /** The window's place once the window manager has carried out every request and the
        window has kept its place since. */
    juce::Rectangle<int> settledBounds (unsigned long window) const
    {
        juce::Rectangle<int> previous;
        juce::Rectangle<int> current;
        waitUntil ([&]
                   {
                       previous = current;
                       current = windowBounds (window);
                       return windowManager->isQuiet() && current == previous; });
        return current;
    }

    /** A drag in small steps, as a hand makes it. */
    static void drag (juce::Point<int> from, juce::Point<int> distance)
    {
        auto arguments = at (from);
        arguments.addArray ({ "sleep", "0.2", "mousedown", "1" });

        for (int step = 1; step <= 10; ++step)
        {
            arguments.addArray (at (from + distance * step / 10));
            arguments.addArray ({ "sleep", "0.05" });
        }

        arguments.addArray ({ "mouseup", "1" });
        ASSERT_TRUE (xdotool (arguments).has_value());
    }

    /** Starts the Standalone, waits for its window to settle and hands it to the check, then
        closes the window as a window manager's close button does and waits for the process to
        end. */
    void runOnce (const std::function<void (unsigned long window, juce::Rectangle<int> bounds)>& check)
    {
        // The pointer off every window, so that nothing the Standalone shows on hover (a value
        // pop-up, a tooltip) is among its windows.
        ASSERT_TRUE (xdotool ({ "mousemove", "2790", "1790" }).has_value());

        StandaloneProcess standalone (home);
        ASSERT_TRUE (standalone.started());

        unsigned long window = 0;
        ASSERT_TRUE (waitUntil ([&]
                                { return (window = findWindow ("Vellix")) != 0 || ! standalone.isRunning(); }));
        ASSERT_NE (window, 0u) << home.getChildFile ("standalone.log").loadFileAsString();

        check (window, settledBounds (window));

        ASSERT_TRUE (XDisplayAccess::requestClose (window));
        ASSERT_TRUE (waitUntil ([&]
                                { return ! standalone.isRunning(); }))
            << "still running; windows: " << xdotool ({ "search", "--onlyvisible", "--name", "." }).value_or ("?")
            << "\n"
            << home.getChildFile ("standalone.log").loadFileAsString();
        EXPECT_TRUE (standalone.exitedNormally());
    }

    std::unique_ptr<XDisplayAccess::SlowWindowManager> windowManager;
    juce::File home;
};

TEST_P (StandaloneWindowSize, EveryRestartShowsTheEditorAtTheSizeTheUserLeft)
{
    const auto& c = GetParam();

    if (c.stored)
        storeEditorSize (*c.stored);

    // The first start: the editor at the stored size (or the default), then resized by hand.
    juce::Point<int> left, place;

    runOnce ([&] (unsigned long window, juce::Rectangle<int> bounds)
             {
                 EXPECT_EQ (text (editorSizeIn (bounds)), text (c.expectedEditor)) << "window " << bounds.toString();

                 place = bounds.getPosition();

                 if (c.resize == Resize::none)
                 {
                     left = editorSizeIn (bounds);
                     return;
                 }

                 // The window's border at its lower right corner, or the corner resizer in the
                 // editor's lower right corner, inside the border.
                 const auto from = c.resize == Resize::windowBorder ? bounds.getBottomRight() - juce::Point<int> (2, 2)
                                                                    : bounds.getBottomRight() - juce::Point<int> (4 + 6, 4 + 6);
                 drag (from, { 428, 267 });
                 const auto resized = settledBounds (window);
                 left = editorSizeIn (resized);
                 place = resized.getPosition();

                 // A busy machine can leave the window at a size the drag passed through
                 // (the window follows the pointer late): what counts is that it grew, and
                 // that whatever size it was left at comes back.
                 EXPECT_GT (left.x, c.expectedEditor.x + 20) << resized.toString();
                 EXPECT_NEAR (left.y, left.x * 1608.0 / 2579.0, 1.0) << resized.toString(); });

    ASSERT_FALSE (HasFailure());
    EXPECT_EQ (storedEditorSize(), text (left));

    // Every restart: the size left, at the place left, stored again unchanged when the
    // Standalone quits.
    for (int restart = 1; restart <= 3; ++restart)
    {
        runOnce ([&] (unsigned long, juce::Rectangle<int> bounds)
                 {
                     EXPECT_EQ (text (editorSizeIn (bounds)), text (left))
                         << "restart " << restart << ": window " << bounds.toString();
                     EXPECT_EQ (bounds.getPosition().toString(), place.toString()) << "restart " << restart << ": window " << bounds.toString(); });

        EXPECT_EQ (storedEditorSize(), text (left)) << "restart " << restart;
    }
}

INSTANTIATE_TEST_SUITE_P (LeftSizes,
                          StandaloneWindowSize,
                          ::testing::Values (LeftSize { "Default", std::nullopt, Resize::none, { 1185, 739 } },
                                             LeftSize { "Stored1613", juce::Point<int> { 1613, 1006 }, Resize::none, { 1613, 1006 } },
                                             LeftSize { "Stored2000", juce::Point<int> { 2000, 1247 }, Resize::none, { 2000, 1247 } },
                                             LeftSize { "DraggedByTheWindowsBorder", std::nullopt, Resize::windowBorder, { 1185, 739 } },
                                             LeftSize { "DraggedByTheEditorsCorner", std::nullopt, Resize::editorCorner, { 1185, 739 } }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
