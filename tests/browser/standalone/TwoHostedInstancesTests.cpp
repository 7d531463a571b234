// Two instances of the built VST3 in one host on one data folder, as two tracks of one song,
// each showing its patch browser, driven from outside with real clicks (xdotool): a heart
// clicked in one and then in the other, which read the library before the first was marked,
// leaves both favourites in the library file and in the patch files, and the first
// instance's next write keeps the second one's.

#include "StandaloneDriving.h"
#include "XDisplayAccess.h"

#include "browser/Kortan_PatchBrowser.h"
#include "browser/VOReze_UPB_PatchList.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/MessagePump.h"
#include "support/TolerantXErrors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace standalone_driving;

template <typename Type>
Type* findDescendant (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            return typed;

        if (auto* found = findDescendant<Type> (*child))
            return found;
    }

    return nullptr;
}

/** A patch row the browser shows, by its name, and where its heart is in the editor. */
struct Heart
{
    juce::String patch;
    juce::Point<int> centre;
};

/** The hearts of the rows an editor of this size shows when it opens with the browser open,
    read from the same editor built in this process over the same factory patches, so the
    test follows the product's own layout. The current patch's row is left out. */
std::vector<Heart> heartsInEditorOfSize (int width, int height)
{
    vellix::test::TemporaryConfigHome scratch;

    if (! scratch.factoryPatchFolder().createDirectory().wasOk())
        return {};

    for (const auto& patch : juce::File (VELLIX_FACTORY_PATCHES).findChildFiles (juce::File::findFiles, false, "*.xml"))
        if (! patch.copyFileTo (scratch.factoryPatchFolder().getChildFile (patch.getFileName())))
            return {};

    std::vector<Heart> hearts;
    VellixAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (width, height);
    auto* browser = findDescendant<Kortan_PatchBrowser> (*editor);

    if (browser == nullptr)
        return {};

    auto& list = browser->libraryPanel.patchList.listBox;
    const auto& model = browser->libraryPanel.model;
    const auto current = processor.getPatchManager().currentMetadata[nameID].toString();

    // The rows follow the library and the current patch asynchronously.
    vellix::test::pumpUntil ([&]
                             { return list.getNumRowsOnScreen() > 0 && list.getComponentForRowNumber (list.getRowContainingPosition (1, 1)) != nullptr; },
                             10000);
    vellix::test::pumpUntil ([]
                             { return false; },
                             300);

    const auto shown = list.getViewport()->getViewArea();

    for (int row = 0; row < list.getModel()->getNumRows(); ++row)
    {
        auto* rowComponent = dynamic_cast<PatchListboxRowComponent*> (list.getComponentForRowNumber (row));
        const auto name = model.getPatchName (row);

        if (rowComponent == nullptr || name == current || ! shown.contains (list.getRowPosition (row, false)))
            continue;

        auto& heart = rowComponent->favButton;
        hearts.push_back ({ name, editor->getLocalArea (&heart, heart.getLocalBounds()).getCentre() });
    }

    return hearts;
}

class TwoHostedInstances : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! juce::File (VELLIX_VST3_BUNDLE).isDirectory())
            GTEST_SKIP() << "VST3 bundle not built";

        vellix::test::installTolerantXErrorHandler();
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-two-instances", "", false);
        ASSERT_TRUE (installProduct (home));
    }

    void TearDown() override { home.deleteRecursively(); }

    juce::File dataFolder() const { return home.getChildFile ("data/Zandrel/Vellix"); }
    juce::File libraryFile() const { return dataFolder().getChildFile ("UPB_md_lib.xml"); }

    /** The host with this user's folders, its output in a log of its own. */
    juce::StringArray hostCommand (const juce::StringArray& arguments, const juce::String& log) const
    {
        juce::StringArray line { "env",
                                 "HOME=" + home.getFullPathName(),
                                 "XDG_CONFIG_HOME=" + home.getChildFile ("config").getFullPathName(),
                                 "XDG_DATA_HOME=" + home.getChildFile ("data").getFullPathName(),
                                 "XDG_CACHE_HOME=" + home.getChildFile ("cache").getFullPathName(),
                                 "sh",
                                 "-c",
                                 "exec \"$@\" > \"" + home.getChildFile (log).getFullPathName() + "\" 2>&1",
                                 "sh",
                                 VELLIX_HOST };
        line.addArray (arguments);
        return line;
    }

    juce::String favouriteInLibrary (const juce::String& patch) const
    {
        const auto library = ZD_GzipHandler::getValueTreeFromFile (libraryFile());
        const auto entry = library.getChildWithProperty (nameID, patch);
        return entry.isValid() ? entry[favID].toString() : juce::String ("(no entry)");
    }

    juce::String favouriteInFile (const juce::String& patch) const
    {
        const auto library = ZD_GzipHandler::getValueTreeFromFile (libraryFile());
        const auto file = PatchFile::fileFromStoredPath (library.getChildWithProperty (nameID, patch)[pathID].toString());
        return PatchFile::readFile (file).getChildWithName (metaDataID)[favID].toString();
    }

    static bool sameImages (const XDisplayAccess::Pixels& a, const XDisplayAccess::Pixels& b)
    {
        return a.width == b.width && a.height == b.height && ! a.rgb.empty() && a.rgb == b.rgb;
    }

    /** Waits until both windows have been painted alike twice in a row: their browsers are up. */
    void waitForStillWindows() const
    {
        const auto both = windowA.getUnion (windowB);
        auto previous = XDisplayAccess::capture (both.getX(), both.getY(), both.getWidth(), both.getHeight());

        waitUntil ([&]
                   {
                       std::this_thread::sleep_for (300ms);
                       auto current = XDisplayAccess::capture (both.getX(), both.getY(), both.getWidth(), both.getHeight());
                       const auto same = sameImages (previous, current);
                       previous = std::move (current);
                       return same; },
                   30s);
    }

    void clickHeart (const juce::Rectangle<int>& window, const Heart& heart) const
    {
        auto arguments = at (window.getPosition() + heart.centre);
        arguments.addArray ({ "click", "1" });
        arguments.addArray (at ({ 2700, 1700 })); // off both windows, so no hover stays
        ASSERT_TRUE (xdotool (arguments).has_value()) << heart.patch;
    }

    juce::File home;
    juce::Rectangle<int> windowA, windowB;
};

TEST_F (TwoHostedInstances, AFavouriteMarkedInOneStaysWhenTheOtherWritesTheLibrary)
{
    // The library as a first start stores it: both instances of the song then read it.
    {
        juce::ChildProcess start;
        ASSERT_TRUE (start.start (hostCommand ({ "start", VELLIX_VST3_BUNDLE, "2000" }, "start.log")));
        ASSERT_TRUE (start.waitForProcessToFinish ((int) patience.count()));
        ASSERT_EQ (start.getExitCode(), 0u) << home.getChildFile ("start.log").loadFileAsString();
        ASSERT_TRUE (libraryFile().existsAsFile()) << home.getChildFile ("start.log").loadFileAsString();
    }

    const auto stop = home.getChildFile ("stop");
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (hostCommand ({ "pair", VELLIX_VST3_BUNDLE, stop.getFullPathName() }, "pair.log")));
    const auto log = [this]
    { return home.getChildFile ("pair.log").loadFileAsString(); };

    unsigned long a = 0, b = 0;
    ASSERT_TRUE (waitUntil ([&]
                            { return ((a = findWindow ("Vellix A")) != 0 && (b = findWindow ("Vellix B")) != 0) || ! host.isRunning(); }))
        << log();
    ASSERT_TRUE (a != 0 && b != 0) << log();
    windowA = windowBounds (a);
    windowB = windowBounds (b);
    ASSERT_EQ (windowA.getWidth(), windowB.getWidth());
    ASSERT_FALSE (windowA.intersects (windowB));

    const auto hearts = heartsInEditorOfSize (windowA.getWidth(), windowA.getHeight());
    ASSERT_GE (hearts.size(), 3u);
    waitForStillWindows();

    for (const auto& heart : hearts)
        ASSERT_EQ (favouriteInLibrary (heart.patch), "0") << heart.patch << " starts unmarked";

    const auto marked = [&] (const Heart& heart)
    {
        return waitUntil ([&]
                          { return favouriteInLibrary (heart.patch) == "1" || ! host.isRunning(); })
            && host.isRunning();
    };

    // A marks one patch; B, which read the library before, marks another.
    clickHeart (windowA, hearts[0]);
    ASSERT_TRUE (marked (hearts[0])) << log();
    clickHeart (windowB, hearts[1]);
    ASSERT_TRUE (marked (hearts[1])) << log();
    EXPECT_EQ (favouriteInLibrary (hearts[0].patch), "1") << "B's write kept A's favourite";

    // A, which read the library before B marked, marks a third.
    clickHeart (windowA, hearts[2]);
    ASSERT_TRUE (marked (hearts[2])) << log();

    for (const auto& heart : { hearts[0], hearts[1], hearts[2] })
    {
        EXPECT_EQ (favouriteInLibrary (heart.patch), "1") << heart.patch;
        EXPECT_EQ (favouriteInFile (heart.patch), "1") << heart.patch;
    }

    ASSERT_TRUE (stop.create().wasOk());
    ASSERT_TRUE (host.waitForProcessToFinish ((int) patience.count())) << log();
    EXPECT_EQ (host.getExitCode(), 0u) << log();

    // No assertion from the plug-in's own files (the framework's own are named juce_*).
    for (const auto& line : juce::StringArray::fromLines (log()))
        EXPECT_FALSE (line.contains ("JUCE Assertion failure in") && ! line.contains ("JUCE Assertion failure in juce_")) << line;

    // The next start of the song finds all three.
    juce::ChildProcess next;
    ASSERT_TRUE (next.start (hostCommand ({ "start", VELLIX_VST3_BUNDLE }, "next.log")));
    ASSERT_TRUE (next.waitForProcessToFinish ((int) patience.count()));
    ASSERT_EQ (next.getExitCode(), 0u) << home.getChildFile ("next.log").loadFileAsString();

    for (const auto& heart : { hearts[0], hearts[1], hearts[2] })
        EXPECT_EQ (favouriteInLibrary (heart.patch), "1") << heart.patch;
}
} // namespace
