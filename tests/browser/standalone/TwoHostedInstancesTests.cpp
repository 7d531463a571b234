// Two instances of the built VST3 in one host on one data folder, as two tracks of one song,
// each showing its patch browser, driven from outside with real clicks (xdotool): a heart
// clicked in one and then in the other, which read the library before the first was marked,
// leaves both favourites in the library file and in the patch files, and the first
// instance's next write keeps the second one's, also when the library file was damaged between
// two of them. In the same way a controller learnt and a
// tuning set in one stay in the user's settings file when the other, resized, saves or
// closes after it, an extra patch folder stays an extra row when another instance
// replaced the Factory and User rows before this one saves and closes, and settings lost to a
// damaged settings file come back when the host that wrote over it goes on writing.

#include "StandaloneDriving.h"
#include "XDisplayAccess.h"

#include "browser/Kortan_PatchBrowser.h"
#include "browser/VOReze_UPB_PatchList.h"
#include "gui/PluginFooterComponent.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "plugin/PluginPropertiesFile.h"
#include "plugin/StateTrees.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/MessagePump.h"
#include "support/TolerantXErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

/** Where the footer's learn button and tuning control are in an editor of this size, as the
    same editor built in this process with its browser open shows them, and how far up a
    drag of the tuning control goes from 440 Hz to 443 Hz (a little past, as a hand does). */
struct Footer
{
    juce::Point<int> learnButton;
    juce::Rectangle<int> tuning;
    int dragTo443 = 0;
};

std::optional<Footer> footerInEditorOfSize (int width, int height)
{
    vellix::test::TemporaryConfigHome scratch;
    VellixAudioProcessor processor;
    processor.getProcessorState().setProperty (Constants::StateNodes::isBrowserVisible, true, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (width, height);
    editor->setVisible (true); // hit tests find nothing in a hidden component
    auto* footer = findDescendant<zandrel::gui::PluginFooterComponent> (*editor);

    if (footer == nullptr)
        return std::nullopt;

    auto& slider = footer->tuningSlider;
    const auto area = [&] (juce::Component& c)
    { return editor->getLocalArea (&c, c.getLocalBounds()); };

    // Both must take a click there: nothing of the browser or of learning lies over them.
    for (auto* control : { static_cast<juce::Component*> (&footer->midiLearnButton), static_cast<juce::Component*> (&slider) })
        if (auto* hit = editor->getComponentAt (area (*control).getCentre()); hit != control && ! control->isParentOf (hit))
            return std::nullopt;

    const auto localDrag = 3.4 * slider.getMouseDragSensitivity() / (slider.getMaximum() - slider.getMinimum());
    const auto dragTo443 = editor->getLocalPoint (&slider, juce::Point<float> (0.0f, (float) localDrag)).y
        - editor->getLocalPoint (&slider, juce::Point<float>()).y;
    return Footer { area (footer->midiLearnButton).getCentre(), area (slider), juce::roundToInt (dragTo443) };
}

/** This process takes a user's configuration and data folders while it lives. */
class UserFolders
{
public:
    explicit UserFolders (const juce::File& home)
    {
        for (const auto& [variable, child] : redirected)
        {
            const auto* previous = std::getenv (variable);
            saved.push_back (previous != nullptr ? std::optional<std::string> (previous) : std::nullopt);
            ::setenv (variable, home.getChildFile (child).getFullPathName().toRawUTF8(), 1);
        }
    }

    ~UserFolders()
    {
        for (size_t i = 0; i < std::size (redirected); ++i)
        {
            if (saved[i])
                ::setenv (redirected[i].first, saved[i]->c_str(), 1);
            else
                ::unsetenv (redirected[i].first);
        }
    }

private:
    static constexpr std::pair<const char*, const char*> redirected[] { { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" } };
    std::vector<std::optional<std::string>> saved;
};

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

    void click (const juce::Rectangle<int>& window, juce::Point<int> point, const juce::String& what) const
    {
        auto arguments = at (window.getPosition() + point);
        arguments.addArray ({ "click", "1" });
        arguments.addArray (at (offBothWindows));
        ASSERT_TRUE (xdotool (arguments).has_value()) << what;
    }

    /** A press, a move straight up in a few steps, and a release, as a hand turns a knob. */
    void dragUp (juce::Point<int> from, int distance) const
    {
        auto arguments = at (from);
        arguments.addArray ({ "mousedown", "1" });

        for (int step = 1; step <= 4; ++step)
            arguments.addArray (at (from.translated (0, -distance * step / 4)));

        arguments.addArray ({ "mouseup", "1" });
        arguments.addArray (at (offBothWindows));
        ASSERT_TRUE (xdotool (arguments).has_value());
    }

    static XDisplayAccess::Pixels capture (const juce::Rectangle<int>& area)
    {
        return XDisplayAccess::capture (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }

    juce::File requestFile() const { return home.getChildFile ("request"); }
    juce::String log() const { return home.getChildFile ("pair.log").loadFileAsString(); }

    /** Starts both instances in one host and waits for their windows. */
    void startPair (juce::ChildProcess& host, const juce::File& stop)
    {
        ASSERT_TRUE (host.start (hostCommand ({ "pair", VELLIX_VST3_BUNDLE, stop.getFullPathName(), requestFile().getFullPathName() }, "pair.log")));
        ASSERT_TRUE (waitUntil ([&]
                                { return ((windowIdA = findWindow ("Vellix A")) != 0 && (windowIdB = findWindow ("Vellix B")) != 0) || ! host.isRunning(); }))
            << log();
        ASSERT_TRUE (windowIdA != 0 && windowIdB != 0) << log();
        windowA = windowBounds (windowIdA);
        windowB = windowBounds (windowIdB);
        ASSERT_EQ (windowA.getWidth(), windowB.getWidth());
        ASSERT_FALSE (windowA.intersects (windowB));
    }

    /** Asks the host for something it does to a track, and waits until it has done it. */
    bool ask (juce::ChildProcess& host, const juce::String& request) const
    {
        return requestFile().replaceWithText (request)
            && waitUntil ([&]
                          { return ! requestFile().exists() || ! host.isRunning(); })
            && host.isRunning();
    }

    /** Ends the run as the song closes and checks it ended well. */
    void stopPair (juce::ChildProcess& host, const juce::File& stop)
    {
        ASSERT_TRUE (stop.create().wasOk());
        ASSERT_TRUE (host.waitForProcessToFinish ((int) patience.count())) << log();
        EXPECT_EQ (host.getExitCode(), 0u) << log();

        // No assertion from the plug-in's own files (the framework's own are named juce_*).
        for (const auto& line : juce::StringArray::fromLines (log()))
            EXPECT_FALSE (line.contains ("JUCE Assertion failure in") && ! line.contains ("JUCE Assertion failure in juce_")) << line;
    }

    juce::File propertiesFile() const { return home.getChildFile ("config/Zandrel/Vellix/props.xml"); }

    juce::ValueTree storedSettings() const
    {
        return ZD_GzipHandler::getValueTreeFromFile (propertiesFile()).getChildWithName (Constants::StateNodes::UserStateNode);
    }

    long storedTuning() const { return std::lround ((double) storedSettings()[Constants::StateNodes::GlobalTuning]); }

    /** The controller stored for a control, or -1. */
    int storedController (const juce::String& control) const
    {
        const auto mappings = ZD_GzipHandler::getValueTreeFromFile (propertiesFile()).getChildWithName ("MIDICC");
        const auto mapping = mappings.getChildWithProperty (Constants::StateNodes::ParameterID, control);
        return mapping.isValid() ? (int) mapping[Constants::StateNodes::MidiCCNumber] : -1;
    }

    struct SettingsCase
    {
        const char* what;
        const char* learner; // learns a controller and tunes; the other one is resized
        bool byClosing; // otherwise the learner saves, then the other
    };

    void runSettingsCase (const SettingsCase& c);

    /** Starts the pair, resizes A towards `width` and saves it, closes B when `closeB`, and
        ends the run; `taken` is the width A took. */
    void resizeAndSaveA (int width, bool closeB, int& taken);

    /** One heart clicked in one window, the library file first replaced by garbage when
        `damageFirst`; after it the library marks the hearts `marked` (indices of the hearts). */
    struct Click
    {
        bool inA;
        size_t heart;
        std::vector<size_t> marked;
        bool damageFirst = false;
    };

    /** A first start stores the library, then the two instances of the song click in turn; the
        library file, the patch files and the next start hold every heart clicked. */
    void clickInTurn (const std::vector<Click>& clicks);

    static constexpr juce::Point<int> offBothWindows { 2700, 1700 }; // so that no hover stays

    juce::File home;
    unsigned long windowIdA = 0, windowIdB = 0;
    juce::Rectangle<int> windowA, windowB;
};

void TwoHostedInstances::clickInTurn (const std::vector<Click>& clicks)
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
    startPair (host, stop);

    if (HasFatalFailure())
        return;

    const auto hearts = heartsInEditorOfSize (windowA.getWidth(), windowA.getHeight());
    ASSERT_GE (hearts.size(), 3u);
    waitForStillWindows();

    for (const auto& heart : hearts)
        ASSERT_EQ (favouriteInLibrary (heart.patch), "0") << heart.patch << " starts unmarked";

    std::vector<Heart> clicked;

    for (const auto& step : clicks)
    {
        const auto& heart = hearts[step.heart];
        SCOPED_TRACE ((step.inA ? "A marks " : "B marks ") + heart.patch);

        if (step.damageFirst)
        {
            ASSERT_TRUE (libraryFile().replaceWithText ("not a library at all"));
        }

        click (step.inA ? windowA : windowB, heart.centre, heart.patch);
        ASSERT_TRUE (waitUntil ([&]
                                { return favouriteInLibrary (heart.patch) == "1" || ! host.isRunning(); })
                     && host.isRunning())
            << log();

        for (const auto index : step.marked)
            EXPECT_EQ (favouriteInLibrary (hearts[index].patch), "1") << hearts[index].patch;

        clicked.push_back (heart);
    }

    for (const auto& heart : clicked)
    {
        EXPECT_EQ (favouriteInLibrary (heart.patch), "1") << heart.patch;
        EXPECT_EQ (favouriteInFile (heart.patch), "1") << heart.patch;
    }

    stopPair (host, stop);

    // The next start of the song finds them all.
    juce::ChildProcess next;
    ASSERT_TRUE (next.start (hostCommand ({ "start", VELLIX_VST3_BUNDLE }, "next.log")));
    ASSERT_TRUE (next.waitForProcessToFinish ((int) patience.count()));
    ASSERT_EQ (next.getExitCode(), 0u) << home.getChildFile ("next.log").loadFileAsString();

    for (const auto& heart : clicked)
        EXPECT_EQ (favouriteInLibrary (heart.patch), "1") << heart.patch;
}

// A marks one patch; B, which read the library before, marks another; A, which read the
// library before B marked, marks a third.
TEST_F (TwoHostedInstances, AFavouriteMarkedInOneStaysWhenTheOtherWritesTheLibrary)
{
    clickInTurn ({ { true, 0, { 0 } }, { false, 1, { 0, 1 } }, { true, 2, { 0, 1, 2 } } });
}

// B marks one patch; the library file is replaced by garbage; A, which never read B's heart,
// writes the library anew as it marks another, and B's next heart keeps B's first. The
// damaged file is kept beside the library.
TEST_F (TwoHostedInstances, AFavouriteMarkedBeforeTheLibraryWasDamagedStaysWhenTheOtherWritesItAnew)
{
    clickInTurn ({ { false, 1, { 1 } }, { true, 0, { 0 }, true }, { false, 2, { 0, 1, 2 } } });
    EXPECT_EQ (dataFolder().getChildFile ("UPB_md_lib.xml.unreadable").loadFileAsString(), "not a library at all");
}

void TwoHostedInstances::runSettingsCase (const SettingsCase& c)
{
    namespace SN = Constants::StateNodes;

    // A fresh user: no settings stored yet, so that the filter cutoff is the focused control.
    ASSERT_TRUE (propertiesFile().getParentDirectory().deleteRecursively());
    const auto stop = home.getChildFile ("stop");
    ASSERT_TRUE (stop.deleteFile());
    juce::ChildProcess host;
    startPair (host, stop);

    if (HasFatalFailure())
        return;

    waitForStillWindows();
    const auto footer = footerInEditorOfSize (windowA.getWidth(), windowA.getHeight());
    ASSERT_TRUE (footer.has_value());

    const juce::String learner (c.learner), other (learner == "A" ? "B" : "A");
    const auto windowOf = [this] (const juce::String& track)
    { return track == "A" ? windowA : windowB; };

    // The other's window is made larger, as a drag of its edge does: the plug-in answers with
    // the size it takes.
    const auto opened = windowOf (other);
    ASSERT_TRUE (ask (host, other + " size 1250 800")) << log();
    ASSERT_TRUE (waitUntil ([&]
                            {
                                windowA = windowBounds (windowIdA);
                                windowB = windowBounds (windowIdB);
                                return windowOf (other).getWidth() != opened.getWidth(); }))
        << log();
    waitForStillWindows();
    const auto resized = windowOf (other);

    // The learner learns the filter cutoff on CC 20: learning on with the footer's button, the
    // controller played, and a save once it is learnt (the store takes it on its own timer).
    click (windowOf (learner), footer->learnButton, "learning on");
    waitForStillWindows();
    ASSERT_TRUE (ask (host, learner + " cc 20 100")) << log();
    ASSERT_TRUE (waitUntil ([&]
                            { return ! host.isRunning()
                                  || (ask (host, learner + " save") && waitUntil ([&]
                                                                                  { return storedController ("VCFFreq") == 20; },
                                                                                  2s)); }))
        << log();
    ASSERT_EQ (storedController ("VCFFreq"), 20) << log();
    click (windowOf (learner), footer->learnButton, "learning off");
    waitForStillWindows();

    // Then it tunes to 443 Hz with a drag of its footer's control.
    const auto tuning = footer->tuning + windowOf (learner).getPosition();
    const auto untuned = capture (tuning);
    dragUp (tuning.getCentre(), footer->dragTo443);
    ASSERT_TRUE (waitUntil ([&]
                            { return ! sameImages (capture (tuning), untuned); }));
    waitForStillWindows();

    // The learner writes first, the other after it, which read the file before.
    const auto stored = [&] (const std::function<bool()>& condition)
    {
        return waitUntil ([&]
                          { return condition() || ! host.isRunning(); })
            && host.isRunning();
    };

    ASSERT_TRUE (ask (host, learner + (c.byClosing ? " close" : " save"))) << log();
    ASSERT_TRUE (stored ([&]
                         { return storedTuning() == 443; }))
        << log();
    ASSERT_TRUE (ask (host, other + (c.byClosing ? " close" : " save"))) << log();
    ASSERT_TRUE (stored ([&]
                         { return (int) storedSettings()[StateTrees::width] == resized.getWidth(); }))
        << log();

    EXPECT_EQ (storedController ("VCFFreq"), 20);
    EXPECT_EQ (storedTuning(), 443);
    EXPECT_EQ ((int) storedSettings()[StateTrees::height], resized.getHeight());

    stopPair (host, stop);
}

// A user with an extra patch folder X listed. While both tracks play, another instance of the
// user (its own writes, through the same settings file) replaces the User row and empties the
// Factory row; then track B, resized, saves and closes. The file keeps the other's rows and X
// after them, and the next start lists X as an extra row.
TEST_F (TwoHostedInstances, AnExtraFolderStaysWhenAnotherInstanceReplacedTheFactoryAndUserRows)
{
    namespace IDs = PerUserBrowserState::IDs;
    const auto data = dataFolder();
    const juce::Array<juce::File> defaults { data.getChildFile ("Patches"), userPatchFolder (home) };
    const auto extra = home.getChildFile ("My Sounds"), otherUser = home.getChildFile ("Other User");

    for (const auto& folder : { extra, otherUser })
        ASSERT_TRUE (folder.createDirectory().wasOk());

    // What an earlier session stored: the two fixed rows and X.
    {
        auto browserState = PerUserBrowserState::createDefaults (defaults);
        PerUserBrowserState::refreshDirectoryList (browserState, { defaults[0], defaults[1], extra });
        PluginPropertiesFile earlier (propertiesFile());
        ASSERT_EQ (earlier.write (PluginPropertiesFile::createPropertiesTree (StateTrees::createUserStateDefaults(), browserState, {})),
                   PluginPropertiesFile::WriteResult::written);
    }

    const auto stop = home.getChildFile ("stop");
    juce::ChildProcess host;
    startPair (host, stop);

    if (HasFatalFailure())
        return;

    waitForStillWindows();

    // The other instance's change, stored as it stores its settings.
    {
        PluginPropertiesFile other (propertiesFile());
        auto props = other.read();
        ASSERT_TRUE (props.isValid());
        other.setStartingContent (props);
        props = props.createCopy();
        auto browserState = props.getChildWithName (IDs::UPB_Props);
        PerUserBrowserState::refreshDirectoryList (browserState, { juce::File(), otherUser, extra });
        ASSERT_EQ (other.write (props), PluginPropertiesFile::WriteResult::written);
    }

    // Track B is made larger, saves and closes.
    const auto opened = windowB;
    ASSERT_TRUE (ask (host, "B size 1250 800")) << log();
    ASSERT_TRUE (waitUntil ([&]
                            { return (windowB = windowBounds (windowIdB)).getWidth() != opened.getWidth(); }))
        << log();
    waitForStillWindows();
    ASSERT_TRUE (ask (host, "B save")) << log();
    ASSERT_TRUE (waitUntil ([&]
                            { return (int) storedSettings()[StateTrees::width] == windowB.getWidth() || ! host.isRunning(); })
                 && host.isRunning())
        << log();
    ASSERT_TRUE (ask (host, "B close")) << log();
    stopPair (host, stop);

    const auto list = PerUserBrowserState::findStored (ZD_GzipHandler::getValueTreeFromFile (propertiesFile())).getChildWithName (IDs::GlobalDirectoryList);
    EXPECT_EQ (list["Dir0"].toString(), "");
    EXPECT_EQ (list["Dir1"].toString(), otherUser.getFullPathName());
    EXPECT_EQ (list["Dir2"].toString(), extra.getFullPathName());
    EXPECT_FALSE (list.hasProperty ("Dir3"));

    // The next start, of this user: the fixed rows come from the install, X after them.
    const UserFolders userFolders (home);
    VellixAudioProcessor next;
    juce::StringArray rows;

    for (const auto& folder : next.getPatchManager().currentDirectories)
        rows.add (folder.getFullPathName());

    EXPECT_EQ (rows, juce::StringArray (defaults[0].getFullPathName(), defaults[1].getFullPathName(), extra.getFullPathName()));
}

void TwoHostedInstances::resizeAndSaveA (int width, bool closeB, int& taken)
{
    const auto stop = home.getChildFile ("stop");
    ASSERT_TRUE (stop.deleteFile());
    juce::ChildProcess host;
    startPair (host, stop);

    if (HasFatalFailure())
        return;

    waitForStillWindows();
    const auto opened = windowA;
    ASSERT_TRUE (ask (host, "A size " + juce::String (width) + " 800")) << log();
    ASSERT_TRUE (waitUntil ([&]
                            { return (windowA = windowBounds (windowIdA)).getWidth() != opened.getWidth() || ! host.isRunning(); }))
        << log();
    waitForStillWindows();
    taken = windowBounds (windowIdA).getWidth();
    ASSERT_TRUE (ask (host, "A save")) << log();
    ASSERT_TRUE (waitUntil ([&]
                            { return (int) storedSettings()[StateTrees::width] == taken || ! host.isRunning(); })
                 && host.isRunning())
        << log();

    if (closeB)
        ASSERT_TRUE (ask (host, "B close")) << log();

    stopPair (host, stop);
}

// Two other instances of the user saw the settings file at different moments: "early" assigned
// a program-change slot, "late" read that, learnt a controller and tuned to 443 Hz. The file is
// damaged; a host with two tracks of the built VST3 starts on it, A is resized and saved (it
// writes over the damaged file) and the untouched B closes, then the host ends; in some cases the
// host starts again and A saves again. Then early and late close, with nothing changed since,
// in either order: the slot, the controller and the tuning are in the file the next start reads.
TEST_F (TwoHostedInstances, SettingsLostToADamagedFileComeBackWhenTheHostThatWroteOverItWritesAgain)
{
    namespace SN = Constants::StateNodes;
    namespace IDs = PerUserBrowserState::IDs;
    using WriteResult = PluginPropertiesFile::WriteResult;

    const struct
    {
        const char* what;
        bool hostStartsAgain;
        bool earlyClosesFirst;
    } cases[] {
        { "early closes, then late", false, true },
        { "late closes, then early", false, false },
        { "the host starts again and saves; early closes, then late", true, true },
        { "the host starts again and saves; late closes, then early", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (propertiesFile().getParentDirectory().deleteRecursively());

        /** Another instance of the user, with its settings and its own hold on the file. */
        struct Other
        {
            explicit Other (const juce::File& file)
                : stored (file)
            {
                props = stored.read();

                if (! props.isValid())
                    props = PluginPropertiesFile::createPropertiesTree (StateTrees::createUserStateDefaults(),
                                                                        PerUserBrowserState::createDefaults ({}),
                                                                        juce::ValueTree ("MIDICC"));

                stored.setStartingContent (props);
                props = props.createCopy();
            }

            PluginPropertiesFile stored;
            juce::ValueTree props;
        };

        Other early (propertiesFile());
        early.props.getChildWithName (IDs::UPB_Props).getChildWithName (IDs::ProgChangeSlots).getChild (4).setProperty (IDs::assigned_patch, "Warm Bass", nullptr);
        ASSERT_EQ (early.stored.write (early.props), WriteResult::written);

        Other late (propertiesFile());
        late.props.getChildWithName (SN::UserStateNode).setProperty (SN::GlobalTuning, 443.0, nullptr);
        late.props.getChildWithName ("MIDICC").appendChild (juce::ValueTree ("MAPPING", { { SN::ParameterID, "VCFFreq" }, { SN::MidiCCNumber, 20 } }), nullptr);
        ASSERT_EQ (late.stored.write (late.props), WriteResult::written);

        ASSERT_TRUE (propertiesFile().replaceWithText ("garbled"));
        int width = 0;
        resizeAndSaveA (1250, true, width);

        if (HasFatalFailure())
            return;

        EXPECT_EQ (propertiesFile().getSiblingFile ("props.xml.unreadable").loadFileAsString(), "garbled");

        if (c.hostStartsAgain)
        {
            resizeAndSaveA (1350, false, width);

            if (HasFatalFailure())
                return;
        }

        for (auto* other : c.earlyClosesFirst ? std::vector<Other*> { &early, &late } : std::vector<Other*> { &late, &early })
            EXPECT_NE (other->stored.writeIfChangedSinceStart (other->props), WriteResult::failed);

        const auto slots = PerUserBrowserState::findStored (ZD_GzipHandler::getValueTreeFromFile (propertiesFile()));
        EXPECT_EQ (PerUserBrowserState::getAssignedPatch (slots, 4), "Warm Bass");
        EXPECT_EQ (storedController ("VCFFreq"), 20);
        EXPECT_EQ (storedTuning(), 443);

        // B's editor stored the size it opened at when B closed; a host started again that
        // saved last has its own.
        if (c.hostStartsAgain)
            EXPECT_EQ ((int) storedSettings()[StateTrees::width], width);
    }
}

TEST_F (TwoHostedInstances, ALearntControllerAndATuningStayWhenTheOtherInstanceWritesAfter)
{
    const SettingsCase cases[] {
        { "A learns and tunes, B is resized: save A, then B", "A", false },
        { "A learns and tunes, B is resized: close A, then B", "A", true },
        { "B learns and tunes, A is resized: save B, then A", "B", false },
        { "B learns and tunes, A is resized: close B, then A", "B", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        runSettingsCase (c);

        if (HasFatalFailure())
            return;
    }
}
} // namespace
