// What an instance pays for its interface: nothing until an editor is asked for.

#include "editor/VellixAudioProcessorEditor.h"
#include "gui/ImageHandler.h"
#include "plugin/VellixAudioProcessor.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/BuildFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace vellix::test
{
namespace
{
int numThreadsOfProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** The user's folders on a temporary folder, the extraction cache among them, with the pictures
    the build drew installed. */
class InterfaceCost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv ("XDG_CACHE_HOME");
        oldCache = old != nullptr ? std::optional<juce::String> (old) : std::nullopt;
        ::setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);

        const juce::File archive (ImageHandler::getPathToCPT());
        const auto built = buildFolder().getChildFile ("data.cpt5");
        ASSERT_TRUE (built.existsAsFile()) << built.getFullPathName() << " is not built";
        ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (built.copyFileTo (archive));
    }

    void TearDown() override
    {
        if (oldCache.has_value())
            ::setenv ("XDG_CACHE_HOME", oldCache->toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");

        cache.deleteRecursively();
    }

    juce::Array<juce::File> cachedFiles() const { return cache.findChildFiles (juce::File::findFiles, true); }

    TemporaryConfigHome home;
    const juce::File cache = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-pictures-cache", "", false);
    std::optional<juce::String> oldCache;
};

TEST_F (InterfaceCost, NothingIsDoneForThePicturesUntilAnEditorIsAskedFor)
{
    // The framework's own threads (its timer thread) are started by a first instance.
    std::make_unique<VellixAudioProcessor>().reset();
    const auto threadsBefore = numThreadsOfProcess();

    auto processor = std::make_unique<VellixAudioProcessor>();
    EXPECT_LE (numThreadsOfProcess(), threadsBefore) << "no thread started for the pictures";
    EXPECT_TRUE (cachedFiles().isEmpty()) << "no picture read from the archive";

    // The editor's pictures are decoded while it is built, by threads that end with that.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_LE (numThreadsOfProcess(), threadsBefore);
    EXPECT_FALSE (cachedFiles().isEmpty());
    EXPECT_TRUE (ImageHandler().getImage ("3D/vellix-big-knob.png").isValid());

    editor.reset();
    processor.reset();
}
} // namespace
} // namespace vellix::test
