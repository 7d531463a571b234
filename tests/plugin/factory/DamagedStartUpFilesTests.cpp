#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "plugin/SessionState.h"
#include "plugin/VellixAudioProcessor.h"
#include "plugin/factory/FactoryPatchTestSupport.h"
#include "support/BlockBytes.h"
#include "support/LibraryCopies.h"
#include "support/MessagePump.h"
#include "support/PatchTrees.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using namespace vellix::test::factory;
namespace signal = vellix::test::signal;
using vellix::test::libraryFilesBeside;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The factory patches installed in a user folder of the test's own, as after an install. */
struct InstalledData
{
    InstalledData()
    {
        EXPECT_TRUE (factoryFolder.createDirectory().wasOk());

        for (const auto& file : patchFiles())
            EXPECT_TRUE (file.copyFileTo (factoryFolder.getChildFile (file.getFileName())));
    }

    /** Runs one instance until its library file is written, as a first start leaves it. */
    void writeLibraryFile()
    {
        {
            VellixAudioProcessor first;
            ASSERT_TRUE (vellix::test::pumpUntil ([this]
                                                  { return ZD_GzipHandler::getValueTreeFromFile (libraryFile).getNumChildren()
                                                        == patchFiles().size(); }));
        }

        ASSERT_TRUE (libraryFile.existsAsFile());
    }

    juce::File startUpPatch() const
    {
        return factoryFolder.getChildFile (VellixAudioProcessor::startUpPatchName + PatchFile::fileExtension);
    }

    ScopedUserFolders userFolders;
    const juce::File root = PatchLibraryPaths::getDefaultRoot();
    const juce::File factoryFolder = PatchLibraryPaths::getFactoryPatchFolder (root);
    const juce::File libraryFile = PatchLibraryPaths::getLibraryFile (root);
};

/** The level of a held middle C right after construction, in dB. */
double levelOfAHeldNote (VellixAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double sumOfSquares = 0.0;
    int counted = 0;

    for (int i = 0; i < 60; ++i)
    {
        block.clear();
        midi.clear();

        if (i == 10)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        processor.processBlock (block, midi);

        if (i >= 20)
        {
            const auto level = signal::rms (block.getReadPointer (0), (size_t) blockSize);
            sumOfSquares += level * level;
            ++counted;
        }
    }

    processor.releaseResources();
    return signal::toDecibels (std::sqrt (sumOfSquares / counted));
}

constexpr double audibleDb = -50.0;

struct Damage
{
    const char* what;
    std::function<void (const juce::File&)> apply;
};

void truncateToHalf (const juce::File& file)
{
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize() / 2));
}

void fillWithGarbage (const juce::File& file)
{
    juce::MemoryBlock content (4096);
    juce::Random random (27);
    random.fillBitsRandomly (content.getData(), content.getSize());
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
}

void empty (const juce::File& file)
{
    ASSERT_TRUE (file.replaceWithText ({}));
}

/** What the first editor is told of a library file that was rebuilt, its copy kept here. */
juce::String keptCopyNotice (const juce::File& copy)
{
    return "Could not use the patch library and rebuilt it; the old one is kept as " + copy.getFullPathName() + ".";
}

} // namespace

TEST (DamagedStartUpPatch, GivesTheInitSoundWithOrWithoutALibraryFile)
{
    const Damage damages[] {
        { "truncated", truncateToHalf },
        { "garbage", fillWithGarbage },
        { "empty", empty },
        { "entity bomb",
          [] (const juce::File& file)
          {
              juce::String bomb ("<?xml version=\"1.0\"?>\n<!DOCTYPE patch [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">");

              for (char level = 'b'; level <= 'j'; ++level)
                  bomb << "<!ENTITY " << juce::String::charToString (level) << " \""
                       << juce::String::repeatedString ("&" + juce::String::charToString ((juce::juce_wchar) (level - 1)) + ";", 10) << "\">";

              bomb << "]>\n<patch><metadata name=\"&j;\"/><parameter_data/></patch>";
              ASSERT_TRUE (file.replaceWithText (bomb));
          } },
        { "50 MB",
          [] (const juce::File& file)
          {
              juce::FileOutputStream out (file);
              ASSERT_TRUE (out.openedOk());
              out.setPosition (0);
              out.truncate();
              out << "<?xml version=\"1.0\"?>\n<patch>";
              const juce::String line ("<PARAM id=\"VCFFreq\" value=\"1000.0\"/>\n");

              while (out.getPosition() < 50 * 1024 * 1024)
                  out << line;

              out << "</patch>";
          } },
        { "missing attributes",
          [] (const juce::File& file)
          {
              auto patch = PatchFile::readFile (file);
              ASSERT_TRUE (patch.isValid());
              auto metadata = patch.getChildWithName (metaDataID);

              for (const auto& id : { collectionID, authorID, typesID })
                  metadata.removeProperty (id, nullptr);

              for (auto param : patch.getChildWithName (paramDataID))
                  param.removeProperty (PatchFile::valueID, nullptr);

              ASSERT_TRUE (PatchFile::writeFile (patch, file));
          } },
    };

    for (const auto withLibraryFile : { false, true })
    {
        for (const auto& damage : damages)
        {
            SCOPED_TRACE (juce::String (damage.what) + (withLibraryFile ? ", library file written before" : ", no library file"));
            InstalledData data;

            if (withLibraryFile)
                data.writeLibraryFile();

            damage.apply (data.startUpPatch());

            if (::testing::Test::HasFatalFailure())
                return;

            VellixAudioProcessor processor;
            EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), initPatchName);
            EXPECT_GT (levelOfAHeldNote (processor), audibleDb);
        }
    }
}

TEST (DamagedLibraryFile, IsRebuiltFromThePatchFilesAndTheStartUpPatchLoads)
{
    const Damage damages[] {
        { "truncated", truncateToHalf },
        { "garbage", fillWithGarbage },
        { "empty", empty },
        { "another kind of tree",
          [] (const juce::File& file)
          { ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (juce::ValueTree ("props"), file)); } },
    };

    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.what);
        InstalledData data;
        data.writeLibraryFile();
        damage.apply (data.libraryFile);

        if (::testing::Test::HasFatalFailure())
            return;

        juce::MemoryBlock damagedContent;
        ASSERT_TRUE (data.libraryFile.loadFileAsData (damagedContent));

        {
            VellixAudioProcessor processor;
            EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), VellixAudioProcessor::startUpPatchName);
            EXPECT_EQ (processor.takeStartUpNotice(), keptCopyNotice (VOReze_UPB_MDL_Manager::getReplacedCopyFor (data.libraryFile)));
            EXPECT_EQ (processor.takeStartUpNotice(), juce::String()) << "said once";
            EXPECT_GT (levelOfAHeldNote (processor), audibleDb);

            // The rebuilt index replaces the damaged file, with every patch where it is now.
            EXPECT_TRUE (vellix::test::pumpUntil ([&data]
                                                  {
                                                      const auto stored = ZD_GzipHandler::getValueTreeFromFile (data.libraryFile);

                                                      if (stored.getNumChildren() != patchFiles().size())
                                                          return false;

                                                      for (const auto& entry : stored)
                                                          if (! juce::File (entry[pathID].toString()).isAChildOf (data.factoryFolder))
                                                              return false;

                                                      return true; }));
        }

        // What the damaged file held (favourites and ranks among it) is kept beside the new one.
        juce::MemoryBlock keptContent;
        EXPECT_TRUE (VOReze_UPB_MDL_Manager::getReplacedCopyFor (data.libraryFile).loadFileAsData (keptContent));
        EXPECT_EQ (bytesOf (keptContent), bytesOf (damagedContent));
    }
}

// A library written before the data folder moved is no damaged one: each entry follows the
// file of its name that holds its patch in the patch folder, whether its old file has gone or
// is still there (an old copy of the folder must not hold the library). Nothing is rebuilt,
// kept aside or told, and every entry is there.
TEST (LibraryFileNamingFilesElsewhere, KeepsItsEntriesOnTheListedFilesOfTheirPatches)
{
    const auto oldCopy = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-old-data", {});

    const struct
    {
        const char* what;
        juce::File oldRoot;
        bool filesThere;
    } cases[] {
        { "paths into a folder that no longer exists", juce::File ("/nonexistent/old/Zandrel/Vellix"), false },
        { "paths into an old copy of the data folder", oldCopy, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InstalledData data;
        data.writeLibraryFile();

        if (::testing::Test::HasFatalFailure())
            return;

        if (c.filesThere)
        {
            ASSERT_TRUE (patchFolder().copyDirectoryTo (c.oldRoot.getChildFile ("Patches")));
        }

        auto library = ZD_GzipHandler::getValueTreeFromFile (data.libraryFile);
        ASSERT_GT (library.getNumChildren(), 0);

        for (auto entry : library)
            entry.setProperty (pathID, c.oldRoot.getChildFile ("Patches/" + juce::File (entry[pathID].toString()).getFileName()).getFullPathName(), nullptr);

        ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (library, data.libraryFile));

        {
            VellixAudioProcessor processor;
            EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), VellixAudioProcessor::startUpPatchName);
            EXPECT_EQ (processor.takeStartUpNotice(), juce::String());
            EXPECT_GT (levelOfAHeldNote (processor), audibleDb);
        }

        EXPECT_EQ (libraryFilesBeside (data.libraryFile), juce::StringArray ("UPB_md_lib.xml"));
        const auto stored = ZD_GzipHandler::getValueTreeFromFile (data.libraryFile);
        EXPECT_EQ (stored.getNumChildren(), patchFiles().size());

        for (const auto& entry : stored)
            EXPECT_EQ (juce::File (entry[pathID].toString()).getParentDirectory(), data.factoryFolder) << entry[nameID].toString();

        if (c.filesThere)
        {
            EXPECT_EQ (c.oldRoot.getChildFile ("Patches").getNumberOfChildFiles (juce::File::findFiles), patchFiles().size()) << "the old copy is untouched";
        }

        oldCopy.deleteRecursively();
    }
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
// On a full disk no copy of the damaged file can be written: none is left half written to look
// like a backup, and the damaged file, the only one holding the user's marks, stays as it is.
// The start says so; the first start with room keeps the copy and stores the rebuilt library.
TEST (DamagedLibraryFile, OnAFullDiskStaysAsItIsWithNoPartialCopyBesideIt)
{
    InstalledData data;
    data.writeLibraryFile();

    if (::testing::Test::HasFatalFailure())
        return;

    // A patch in the User folder, so that the background scan's end shows in the index.
    const auto userFolder = PatchLibraryPaths::getUserPatchFolder (data.root);
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    ASSERT_TRUE (PatchFile::writeFile (vellix::test::makePatchTree ("Mine", "User", { { "VCFFreq", "900" } }),
                                       userFolder.getChildFile ("Mine.xml")));

    // Random bytes, larger than the room left.
    juce::MemoryBlock damaged (8192);
    juce::Random (50).fillBitsRandomly (damaged.getData(), damaged.getSize());
    ASSERT_TRUE (data.libraryFile.replaceWithData (damaged.getData(), damaged.getSize()));

    const auto everyPatch = patchFiles().size() + 1;
    const auto storedFile = [&data]
    {
        juce::MemoryBlock content;
        data.libraryFile.loadFileAsData (content);
        return bytesOf (content);
    };

    {
        const vellix::test::ScopedFileSizeLimit fullDisk (4096);
        VellixAudioProcessor processor;
        EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), VellixAudioProcessor::startUpPatchName);

        // The whole index is in (the merge that ends the background scan also tries to store it).
        EXPECT_TRUE (vellix::test::pumpUntil ([&processor, everyPatch]
                                              { return processor.getPatchManager().metadataLibrary->libraryTree.getNumChildren() == everyPatch; }));
        vellix::test::settle();

        EXPECT_EQ (processor.takeStartUpNotice(),
                   "Could not use the patch library and rebuilt it for this session only: no copy of the old one could be written.");
        EXPECT_EQ (libraryFilesBeside (data.libraryFile), juce::StringArray ("UPB_md_lib.xml"));
        EXPECT_EQ (storedFile(), bytesOf (damaged));
    }

    EXPECT_EQ (libraryFilesBeside (data.libraryFile), juce::StringArray ("UPB_md_lib.xml"));
    EXPECT_EQ (storedFile(), bytesOf (damaged));

    {
        VellixAudioProcessor processor;
        const auto copy = VOReze_UPB_MDL_Manager::getReplacedCopyFor (data.libraryFile);
        EXPECT_EQ (processor.takeStartUpNotice(), keptCopyNotice (copy));
        EXPECT_TRUE (vellix::test::pumpUntil ([&data, everyPatch]
                                              { return ZD_GzipHandler::getValueTreeFromFile (data.libraryFile).getNumChildren() == everyPatch; }));

        juce::MemoryBlock kept;
        EXPECT_TRUE (copy.loadFileAsData (kept));
        EXPECT_EQ (bytesOf (kept), bytesOf (damaged));
    }

    EXPECT_EQ (libraryFilesBeside (data.libraryFile), juce::StringArray ({ "UPB_md_lib.xml", "UPB_md_lib.xml.unreadable" }));
}
#endif

// Two instances a host opens one after the other on the damaged file: the first keeps one copy
// of it and stores the library it rebuilds at once (marked as holding the folders its
// background scan has yet to walk), which the second starts from; neither takes the other's
// rebuilt library for a damaged one.
TEST (DamagedLibraryFile, TwoInstancesStartedOnItKeepOneCopyOfIt)
{
    InstalledData data;
    data.writeLibraryFile();
    fillWithGarbage (data.libraryFile);

    if (::testing::Test::HasFatalFailure())
        return;

    juce::MemoryBlock damaged;
    ASSERT_TRUE (data.libraryFile.loadFileAsData (damaged));
    const auto copy = VOReze_UPB_MDL_Manager::getReplacedCopyFor (data.libraryFile);

    {
        VellixAudioProcessor first, second;
        EXPECT_EQ (first.takeStartUpNotice(), keptCopyNotice (copy));
        EXPECT_EQ (second.takeStartUpNotice(), juce::String());

        EXPECT_TRUE (vellix::test::pumpUntil ([&data]
                                              { return ZD_GzipHandler::getValueTreeFromFile (data.libraryFile).getNumChildren() == patchFiles().size(); }));
        vellix::test::settle();
    }

    EXPECT_EQ (libraryFilesBeside (data.libraryFile), juce::StringArray ({ "UPB_md_lib.xml", "UPB_md_lib.xml.unreadable" }));
    juce::MemoryBlock kept;
    EXPECT_TRUE (copy.loadFileAsData (kept));
    EXPECT_EQ (bytesOf (kept), bytesOf (damaged));
}

// Whatever the files, a start sounds; the first editor is told what could not be used and
// what plays instead, once.
TEST (StartUpWithoutUsableFiles, PlaysAnInitAndSaysWhichFileCouldNotBeUsed)
{
    const auto everyValue = [] (const char* text)
    {
        return [text] (InstalledData& data)
        {
            auto patch = PatchFile::readFile (data.startUpPatch());
            ASSERT_GT (patch.getChildWithName (paramDataID).getNumChildren(), 0);

            for (auto param : patch.getChildWithName (paramDataID))
                param.setProperty (PatchFile::valueID, text, nullptr);

            ASSERT_TRUE (PatchFile::writeFile (patch, data.startUpPatch()));
        };
    };

    const auto folderNotice = [] (InstalledData& data)
    { return "Could not use the patch folder " + data.factoryFolder.getFullPathName() + ". Playing the built-in Init."; };

    const struct
    {
        const char* what;
        std::function<void (InstalledData&)> damage;
        std::function<juce::String (InstalledData&)> notice;
    } cases[] {
        { "every value NaN", everyValue ("nan"), [] (InstalledData&)
          { return juce::String ("Could not use Roduzaraded Ived.xml. Playing Init."); } },
        { "every value 1e300", everyValue ("1e300"), [] (InstalledData&)
          { return juce::String ("Could not use Roduzaraded Ived.xml. Playing Init."); } },
        { "the start-up patch and Init.xml damaged", [] (InstalledData& data)
          {
              truncateToHalf (data.startUpPatch());
              fillWithGarbage (data.factoryFolder.getChildFile (initPatchName + PatchFile::fileExtension)); },
          [] (InstalledData&)
          { return juce::String ("Could not use Roduzaraded Ived.xml or Init.xml. Playing the built-in Init."); } },
        { "a file in place of the patch folder", [] (InstalledData& data)
          {
              ASSERT_TRUE (data.factoryFolder.deleteRecursively());
              ASSERT_TRUE (data.factoryFolder.replaceWithText ("not a folder"));
          },
          folderNotice },
        { "no patch folder", [] (InstalledData& data)
          { ASSERT_TRUE (data.factoryFolder.deleteRecursively()); },
          folderNotice },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InstalledData data;
        c.damage (data);

        if (::testing::Test::HasFatalFailure())
            return;

        VellixAudioProcessor processor;
        EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), initPatchName);
        EXPECT_EQ (processor.takeStartUpNotice(), c.notice (data));
        EXPECT_EQ (processor.takeStartUpNotice(), juce::String()) << "said once";
        EXPECT_GT (levelOfAHeldNote (processor), audibleDb);
    }

    // Intact files: the start-up patch, and nothing to say.
    InstalledData data;
    VellixAudioProcessor processor;
    EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), VellixAudioProcessor::startUpPatchName);
    EXPECT_EQ (processor.takeStartUpNotice(), juce::String());
}

// The first editor may open long after the start-up: by then a host may have restored its
// session, or a patch been loaded, and the notice must not claim the fallback still plays.
TEST (StartUpWithoutUsableFiles, TheNoticeSaysWhatPlaysWhenTheEditorTakesIt)
{
    const auto sessionBlock = []
    {
        auto patch = vellix::test::makePatchTree ("From The Session", "User", { { "VCFFreq", "900" } });
        return SessionState::writeBlock (SessionState::createState (patch.getChildWithName (metaDataID),
                                                                    patch.getChildWithName (paramDataID),
                                                                    juce::ValueTree ("processor_data")));
    }();

    const auto restoreSession = [&sessionBlock] (VellixAudioProcessor& processor)
    { processor.setStateInformation (sessionBlock.getData(), (int) sessionBlock.getSize()); };

    const struct
    {
        const char* what;
        bool constructedOnAHostThread;
        std::function<void (VellixAudioProcessor&)> replace;
        const char* playing; // the patch playing when the notice is taken
        bool fallbackPlays;
    } replacements[] {
        { "nothing replaced the fallback", false, [] (VellixAudioProcessor&) {}, "Init", true },
        { "made on a host thread, nothing replaced the fallback", true, [] (VellixAudioProcessor&) {}, "Init", true },
        { "a session restored", false, restoreSession, "From The Session", false },
        { "made and a session restored on host threads", true, [&] (VellixAudioProcessor& processor)
          { vellix::test::runMessageLoopWhile ([&]
                           { restoreSession (processor); }); },
          "From The Session", false },
        { "a session of the same patch restored", false, [] (VellixAudioProcessor& processor)
          {
              juce::MemoryBlock own;
              processor.getStateInformation (own);
              processor.setStateInformation (own.getData(), (int) own.getSize());
          },
          "Init", false },
        { "a patch loaded", false, [] (VellixAudioProcessor& processor)
          {
              auto patch = vellix::test::makePatchTree ("Cold", "User", { { "VCFFreq", "700" } });
              processor.getPatchManager().restoreState (patch);
          },
          "Cold", false },
    };

    const struct
    {
        const char* what;
        std::function<void (InstalledData&)> damage;
        std::function<juce::String (InstalledData&)> unusable, fallback;
    } damages[] {
        { "start-up patch unusable", [] (InstalledData& data)
          { truncateToHalf (data.startUpPatch()); },
          [] (InstalledData&)
          { return juce::String ("Could not use Roduzaraded Ived.xml."); },
          [] (InstalledData&)
          { return juce::String (" Playing Init."); } },
        { "no patch folder", [] (InstalledData& data)
          { ASSERT_TRUE (data.factoryFolder.deleteRecursively()); },
          [] (InstalledData& data)
          { return "Could not use the patch folder " + data.factoryFolder.getFullPathName() + "."; },
          [] (InstalledData&)
          { return juce::String (" Playing the built-in Init."); } },
    };

    for (const auto& damage : damages)
    {
        for (const auto& r : replacements)
        {
            SCOPED_TRACE (juce::String (damage.what) + ", " + r.what);
            InstalledData data;
            damage.damage (data);

            if (::testing::Test::HasFatalFailure())
                return;

            std::unique_ptr<VellixAudioProcessor> processor;

            if (r.constructedOnAHostThread)
                vellix::test::runMessageLoopWhile ([&]
                               { processor = std::make_unique<VellixAudioProcessor>(); });
            else
                processor = std::make_unique<VellixAudioProcessor>();

            r.replace (*processor);
            vellix::test::settle();
            ASSERT_EQ (processor->getPatchManager().getCurrentPatchName(), r.playing);

            EXPECT_EQ (processor->takeStartUpNotice(), damage.unusable (data) + (r.fallbackPlays ? damage.fallback (data) : juce::String()));
            EXPECT_EQ (processor->takeStartUpNotice(), juce::String()) << "said once";
        }
    }
}

// A library that holds a patch folder only in part (its walk stopped at its bound): the first
// editor's notice names the folder, once, and the start goes on with the walk in the
// background until the library is stored complete.
TEST (StartUpWithALibraryHeldInPart, TheNoticeNamesTheFolderOnceAndTheStartGoesOnWithIt)
{
    InstalledData data;
    data.writeLibraryFile();

    if (::testing::Test::HasFatalFailure())
        return;

    {
        // As a start whose walk stopped short of the folder's last patch leaves it.
        VOReze_UPB_MDL_Manager marker (nullptr, data.libraryFile.getFullPathName());
        ASSERT_TRUE (marker.populateVTFromFile());
        marker.setFoldersInPart ({ { data.factoryFolder, data.startUpPatch() } });
        ASSERT_TRUE (marker.writeToFile());
    }

    VellixAudioProcessor processor;
    EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), VellixAudioProcessor::startUpPatchName);

    const auto notice = processor.takeStartUpNotice();
    EXPECT_TRUE (notice.startsWith ("Only part of the patch folder " + data.factoryFolder.getFullPathName() + " is indexed so far")) << notice;
    EXPECT_EQ (processor.takeStartUpNotice(), juce::String()) << "said once";

    const auto storedComplete = [&data]
    {
        const auto stored = ZD_GzipHandler::getValueTreeFromFile (data.libraryFile);
        return stored.getNumChildren() == patchFiles().size() && ! stored.hasProperty ("indexedInPart");
    };

    EXPECT_TRUE (vellix::test::pumpUntil (storedComplete));
}

// A patch folder away for one start leaves the library as it was: that start names the folder
// and plays the built-in Init, the next one with the folder back plays the start-up patch.
TEST (StartUpWithoutThePatchFolder, KeepsTheLibraryForTheStartThatFindsItAgain)
{
    InstalledData data;
    data.writeLibraryFile();

    if (::testing::Test::HasFatalFailure())
        return;

    const auto stored = ZD_GzipHandler::getValueTreeFromFile (data.libraryFile);
    const auto movedAway = data.factoryFolder.getSiblingFile ("Patches moved");
    ASSERT_TRUE (data.factoryFolder.moveFileTo (movedAway));

    {
        VellixAudioProcessor processor;
        EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), initPatchName);
        EXPECT_EQ (processor.takeStartUpNotice(),
                   "Could not use the patch folder " + data.factoryFolder.getFullPathName() + ". Playing the built-in Init.");
        EXPECT_GT (levelOfAHeldNote (processor), audibleDb);
    }

    EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (data.libraryFile).isEquivalentTo (stored));
    ASSERT_TRUE (movedAway.moveFileTo (data.factoryFolder));

    VellixAudioProcessor processor;
    EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), VellixAudioProcessor::startUpPatchName);
    EXPECT_EQ (processor.takeStartUpNotice(), juce::String());
    EXPECT_EQ (processor.getPatchManager().metadataLibrary->libraryTree.getNumChildren(), patchFiles().size());
}

// A library stored without the patch folder's patches (by a first start that could not read
// it, or by an older version that dropped them) offers them again once the folder reads.
TEST (StartUpWithoutThePatchFolder, ALibraryStoredWithoutItsPatchesListsThemWhenItReads)
{
    InstalledData data;
    juce::ValueTree stored (MetadataLibraryID);
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (stored, data.libraryFile));

    VellixAudioProcessor processor;
    EXPECT_EQ (processor.getPatchManager().getCurrentPatchName(), VellixAudioProcessor::startUpPatchName);
    EXPECT_EQ (processor.getPatchManager().metadataLibrary->libraryTree.getNumChildren(), patchFiles().size());
    EXPECT_EQ (ZD_GzipHandler::getValueTreeFromFile (data.libraryFile).getNumChildren(), patchFiles().size());
}
