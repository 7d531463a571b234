#pragma once

// A user file written atomically (the library, the settings file): what a write killed midway
// left beside it is removed at the next start, with the file there and without it, and with
// the file kept elsewhere through one link or two, where writes fill their temporary files
// beside the file the links lead to. Nothing else is removed, and nothing while another
// instance writes, whichever path to the file it names; a write afterwards leaves the links
// links.

#include "patchlibrary/StoredFileLock.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vellix::test
{
struct KilledWriteLeftovers
{
    juce::File file; // the path the instances name
    juce::File keptCopy; // where a copy of an unreadable file is kept beside it
    juce::MemoryBlock content; // a file that reads

    /** An instance's start; `withFile` tells whether a file that reads is there. */
    std::function<void (bool withFile)> start;

    /** Writes the file as an instance does, and checks that `real` (the file the links lead
        to) holds what it wrote. */
    std::function<void (const juce::File& real)> writeAndCheck;
};

inline void checkKilledWriteLeftovers (const KilledWriteLeftovers& user)
{
    const auto& file = user.file;
    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension();

    // Named by the writers' own temporary files, and as they name one when a name is taken.
    const auto temporaryFor = [] (const juce::File& target)
    { return juce::TemporaryFile (target, juce::TemporaryFile::useHiddenFile).getFile(); };
    const juce::Array<juce::File> leftOver {
        temporaryFor (file),
        temporaryFor (file),
        temporaryFor (user.keptCopy),
        folder.getChildFile ("." + stem + "_temp3f9_2.xml"),
        folder.getChildFile ("." + stem + "_tempab3.xml"),
        folder.getChildFile ("." + file.getFileName() + "(2)_temp5e.unreadable"),
    };
    const juce::Array<juce::File> others {
        user.keptCopy,
        folder.getChildFile (stem + "_temp3f9.xml"),
        folder.getChildFile ("." + stem + "_tempXYZ.xml"),
        folder.getChildFile ("." + stem + "_temp_.xml"),
        folder.getChildFile ("." + stem + "_temp3f9.xml.bak"),
        folder.getChildFile ("." + file.getFileName() + "(x)_temp5e.unreadable"),
        folder.getChildFile ("." + stem + "2_temp3f9.xml"),
        folder.getChildFile (".Notes_temp3f9.xml"),
    };
    const auto folderNamedLikeOne = folder.getChildFile ("." + stem + "_temp77.xml");

    // The file kept in a synced folder under a name of its own, reached through one link or
    // through two.
    const auto synced = folder.getChildFile ("Synced/Kept.xml");
    const auto between = folder.getChildFile ("Links/" + file.getFileName());
    const juce::Array<juce::File> leftOverBesideSynced {
        temporaryFor (synced),
        synced.getSiblingFile (".Kept_temp3f9_2.xml"),
    };
    const juce::Array<juce::File> othersBesideSynced {
        synced.getSiblingFile ("Kept_temp3f9.xml"),
        synced.getSiblingFile (".Kept_tempXYZ.xml"),
    };

    enum class Writer
    {
        none,
        namingThePath, // the path this instance names, links and all
        namingTheFile // the file the links lead to, as an instance set up without them does
    };

    const struct
    {
        const char* what;
        bool withFile;
        int links;
        Writer writer;
    } cases[] {
        { "with the file", true, 0, Writer::none },
        { "without the file", false, 0, Writer::none },
        { "while another instance writes", true, 0, Writer::namingThePath },
        { "through a link", true, 1, Writer::none },
        { "through a link to a file not there yet", false, 1, Writer::none },
        { "through a link while another instance writes through it", true, 1, Writer::namingThePath },
        { "through a link while another instance writes to the file itself", true, 1, Writer::namingTheFile },
        { "through two links", true, 2, Writer::none },
        { "through two links while another instance writes through them", true, 2, Writer::namingThePath },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto real = c.links > 0 ? synced : file;
        ASSERT_TRUE (file.deleteFile());

        for (const auto& f : { synced.getParentDirectory(), between.getParentDirectory() })
            ASSERT_TRUE (f.deleteRecursively());

        ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (! c.withFile || real.replaceWithData (user.content.getData(), user.content.getSize()));
        ASSERT_TRUE (c.links < 2 || (between.getParentDirectory().createDirectory().wasOk() && between.createSymbolicLink (file, false)));
        ASSERT_TRUE (c.links < 1 || synced.createSymbolicLink (c.links == 1 ? file : between, false));

        auto expectedLeftOver = leftOver, expectedOthers = others;

        if (c.links > 0)
        {
            expectedLeftOver.addArray (leftOverBesideSynced);
            expectedOthers.addArray (othersBesideSynced);
        }

        for (const auto& f : expectedLeftOver)
            ASSERT_TRUE (f.replaceWithText ("half a file"));

        for (const auto& f : expectedOthers)
            ASSERT_TRUE (f.replaceWithText ("the user's"));

        ASSERT_TRUE (folderNamedLikeOne.createDirectory().wasOk());

        {
            std::optional<StoredFileLock> writing;

            if (c.writer != Writer::none)
                writing.emplace (c.writer == Writer::namingThePath ? file : real);

            user.start (c.withFile);
        }

        for (const auto& f : expectedLeftOver)
            EXPECT_EQ (f.existsAsFile(), c.writer != Writer::none) << f.getFullPathName();

        for (const auto& f : expectedOthers)
            EXPECT_EQ (f.loadFileAsString(), "the user's") << f.getFullPathName();

        EXPECT_TRUE (folderNamedLikeOne.isDirectory());

        // A write goes to the file the links lead to, and leaves them links.
        user.writeAndCheck (real);
        EXPECT_EQ (file.isSymbolicLink(), c.links > 0);
        EXPECT_EQ (between.isSymbolicLink(), c.links == 2);
        EXPECT_FALSE (real.isSymbolicLink());
    }
}
} // namespace vellix::test
