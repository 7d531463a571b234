// The built VST3 started on damaged or unreadable patch files, where the plug-in looks for them:
// whatever the files, a fresh instance plays a note at once, on the Init patch when the
// start-up patch cannot be used.

#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/Vst3Plugin.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace vellix::host;
using namespace vellix::host::test;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** Every `value` of a patch file replaced by this text. */
void replaceEveryValue (const juce::File& patch, const juce::String& value)
{
    // A fatal ASSERT here only returns from this helper, so the test loop checks HasFatalFailure
    // after the damage before it goes on.
    auto xml = juce::XmlDocument::parse (patch);
    ASSERT_NE (xml, nullptr);
    auto* parameters = xml->getChildByName ("parameter_data");
    ASSERT_NE (parameters, nullptr);
    // The patch must have at least one parameter, or rewriting its values would change nothing.
    ASSERT_GT (parameters->getNumChildElements(), 0);

    for (auto* parameter : parameters->getChildIterator())
        parameter->setAttribute ("value", value);

    ASSERT_TRUE (xml->writeTo (patch));
}

void truncateToHalf (const juce::File& file)
{
    // Keeps the first half of the bytes, rounded down: a 1001-byte file keeps 500.
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize() / 2));
}

/** The installed patch folder replaced by something that cannot be read as one. */
void replaceFolder (const juce::File& folder, const std::function<void (const juce::File&)>& with)
{
    // The folder is removed first so that `with` can put a plain file or a link at the same path.
    ASSERT_TRUE (folder.deleteRecursively());
    with (folder);
}

struct Case
{
    const char* what;
    std::function<void (const juce::File& patchFolder)> damage;
    // Compared with the name attribute of the session's metadata element.
    const char* playing; // the session's patch name afterwards
};

TEST (StartUpFiles, AFreshInstanceSoundsOnTheInitPatchWhateverTheFiles)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "VST3 bundle not built";
    }

    const auto startUp = [] (const juce::File& folder)
    { return folder.getChildFile ("Roduzaraded Ived.xml"); };

    const auto init = [] (const juce::File& folder)
    { return folder.getChildFile ("Init.xml"); };

    // Every case expects the fresh instance to end on Init, whether the damage is in a file's
    // values, its bytes or the folder itself.
    std::vector<Case> cases {
        { "every value of the start-up patch NaN", [&] (const juce::File& folder)
          { replaceEveryValue (startUp (folder), "nan"); },
          "Init" },
        { "every value of the start-up patch 1e300", [&] (const juce::File& folder)
          { replaceEveryValue (startUp (folder), "1e300"); },
          "Init" },
        { "the start-up patch and Init.xml both cut short", [&] (const juce::File& folder)
          {
              truncateToHalf (startUp (folder));
              truncateToHalf (init (folder));
          },
          "Init" },
        { "a file where the patch folder should be", [] (const juce::File& folder)
          { replaceFolder (folder, [] (const juce::File& f)
                           { ASSERT_TRUE (f.replaceWithText ("not a folder")); }); },
          "Init" },
        { "a link to itself where the patch folder should be", [] (const juce::File& folder)
          { replaceFolder (folder, [] (const juce::File& f)
                           { ASSERT_EQ (symlink (f.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0); }); },
          "Init" },
    };

    // Root reads any folder whatever its permissions.
    if (geteuid() != 0)
        cases.push_back ({ "a patch folder nobody may read", [] (const juce::File& folder)
                           { ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0), 0); },
                           "Init" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Patches are installed again for each case, before its damage is applied.
        const InstalledFactoryPatches factory;
        ASSERT_GT (factory.count, 1);
        const auto folder = factory.getPatchFolder();

        c.damage (folder);

        // A failed ASSERT inside the damage lambda only leaves the lambda, so the test stops here
        // instead of loading the plug-in over a half-damaged folder.
        if (::testing::Test::HasFatalFailure())
            return;

        juce::String error;
        auto plugin = Vst3Plugin::load (bundle, 2, error);
        ASSERT_NE (plugin, nullptr) << error;

        const InstanceSettings session (*plugin);
        ASSERT_NE (session.getSession(), nullptr);
        const auto* patch = session.getSession()->getChildByName ("metadata");
        // When there is no metadata element, an empty name is compared, so the check fails without
        // dereferencing null.
        EXPECT_EQ (patch != nullptr ? patch->getStringAttribute ("name") : juce::String(), c.playing);

        Score score;
        // One note, middle C at velocity 100, held from sample 0 for the whole second that is
        // rendered.
        score.addNote (0, (juce::int64) sampleRate, 60, 100);
        const auto result = render (*plugin, score, sampleRate, blockSize, (juce::int64) sampleRate);
        ASSERT_TRUE (result.succeeded);
        // Measures from a quarter to three quarters of a second, samples 11025 to 33075 at 44100
        // Hz, clear of the note's start and end.
        const auto levels = Levels::measure (result.audio, (int) sampleRate / 4, (int) sampleRate / 2);
        EXPECT_TRUE (levels.finite);
        // A peak above -40 dB is a gain above 0.01.
        EXPECT_GT (juce::Decibels::gainToDecibels (levels.peak), -40.0f);

        // The instance is released before the folder's permissions are restored. The chmod result
        // is not checked because in most cases the path is a readable folder, a file or a
        // self-link.
        plugin.reset();
        chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }
}
} // namespace
