#pragma once

#include "parameters/ProcessorParameterBool.h"
#include "parameters/ProcessorParameterFloat.h"
#include "parameters/ProcessorParameterInt.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include "support/HostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <unistd.h>

namespace vellix::test
{
using ParameterHost = HostProcessor;

/** Four parameters of the product's own classes, added out of identifier order. */
inline juce::AudioProcessorValueTreeState::ParameterLayout makeSmallLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<zandrel::ProcessorParameterInt> ("Mode", "Mode", 0, 3, 0, "", nullptr, nullptr));
    layout.add (std::make_unique<zandrel::ProcessorParameterBool> ("Record", "Record", false, "", nullptr, nullptr));
    layout.add (std::make_unique<zandrel::ProcessorParameterFloat> ("cutoff", "Cutoff", juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f), 1000.0f, "Hz", juce::AudioProcessorParameter::genericParameter, nullptr, nullptr));
    layout.add (std::make_unique<zandrel::ProcessorParameterFloat> ("Amount", "Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", juce::AudioProcessorParameter::genericParameter, nullptr, nullptr));
    return layout;
}

/** A scratch folder of its own inside `parent`, removed with the test (its links, never what
    they lead to). */
struct ScratchFolder
{
    explicit ScratchFolder (const juce::File& parent = juce::File::getSpecialLocation (juce::File::tempDirectory))
        : folder (parent.getNonexistentChildFile ("vellix-walk", {}))
    {
    }

    ~ScratchFolder() { folder.deleteRecursively (false); }

    juce::File folder;
};

/** A complete patch tree as a save writes it. */
inline juce::ValueTree makePatch (const juce::String& name, const juce::String& collection, const juce::String& types = {})
{
    juce::ValueTree metadata { metaDataID };
    metadata.setProperty (nameID, name, nullptr);
    metadata.setProperty (authorID, "Kim", nullptr);
    metadata.setProperty (collectionID, collection, nullptr);
    metadata.setProperty (notesID, "", nullptr);
    metadata.setProperty (categoryID, "Basses", nullptr);
    metadata.setProperty (typesID, types, nullptr);
    metadata.setProperty (timbresID, "", nullptr);
    metadata.setProperty (favID, "0", nullptr);
    metadata.setProperty (instrumentID, "Vellix", nullptr);

    juce::ValueTree param { PatchFile::parameterID };
    param.setProperty (PatchFile::idID, "Amount", nullptr);
    param.setProperty (PatchFile::valueID, "0.25", nullptr);

    juce::ValueTree parameters { paramDataID };
    parameters.appendChild (param, nullptr);

    juce::ValueTree patch { PatchFile::patchID };
    patch.appendChild (metadata, nullptr);
    patch.appendChild (parameters, nullptr);
    return patch;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

inline std::string textOf (const juce::File& file)
{
    const auto block = bytesOf (file);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** Changes a few bytes: flips, replacements with structural characters, cuts and repeats. */
inline juce::MemoryBlock mutate (const juce::MemoryBlock& original, std::mt19937& random)
{
    juce::MemoryBlock data (original);
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    static constexpr char structural[] = "<>/=\"'&;#!?-[] \r\n\0x1aZ.:~\\";
    const auto numEdits = 1 + (int) (random() % 4);

    for (int edit = 0; edit < numEdits && data.getSize() > 0; ++edit)
    {
        const auto at = random() % data.getSize();

        switch (random() % 5)
        {
            case 0:
                bytes[at] ^= (juce::uint8) (1u << (random() % 8));
                break;
            case 1:
                bytes[at] = (juce::uint8) structural[random() % (sizeof (structural) - 1)];
                break;
            case 2:
                bytes[at] = (juce::uint8) (random() % 256);
                break;
            case 3:
                data.setSize (at, false);
                bytes = static_cast<juce::uint8*> (data.getData());
                break;
            default:
            {
                const auto length = juce::jmin ((size_t) (1 + random() % 64), data.getSize() - at);
                juce::MemoryBlock repeated (bytes + at, length);
                data.insert (repeated.getData(), repeated.getSize(), at);
                bytes = static_cast<juce::uint8*> (data.getData());
                break;
            }
        }
    }

    return data;
}

/** The framework's binary form of a tree. */
inline juce::MemoryBlock binaryFormOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** One zlib stream around the bytes, as the compressed tree files hold them. */
inline juce::MemoryBlock zlibWrap (const juce::MemoryBlock& plain)
{
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream deflater (compressed, -1, 0);

        if (plain.getSize() > 0)
            deflater.write (plain.getData(), plain.getSize());

        deflater.flush();
    }

    return compressed.getMemoryBlock();
}

/** A compressed tree file mutated either in its compressed bytes or, more often, in the tree
    inside an intact stream, so that the tree reader and what follows it get exercised. */
inline juce::MemoryBlock mutateCompressedTree (const juce::ValueTree& tree, std::mt19937& random)
{
    if (random() % 4 == 0)
        return mutate (zlibWrap (binaryFormOf (tree)), random);

    return zlibWrap (mutate (binaryFormOf (tree), random));
}

/** Every file below a folder, hidden ones included. */
inline juce::Array<juce::File> allFilesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
}

/** A folder in which no file can be created, or none when the test cannot make one. */
inline juce::File unwritableFolder (const juce::File& scratch)
{
    if (geteuid() != 0)
    {
        auto folder = scratch.getChildFile ("locked");
        folder.createDirectory();
        folder.setReadOnly (true, false);
        return folder;
    }

    // Permissions do not stop root, but nothing can create a file here.
    const juce::File proc ("/proc");
    return proc.isDirectory() ? proc : juce::File();
}
/** A patch library over a scratch root with Factory and User folders, and a home folder with
    a trash, so that deletions stay inside the scratch root. */
class LibraryFixture : public ::testing::Test
{
protected:
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-library", {});
    juce::File factory = PatchLibraryPaths::getFactoryPatchFolder (root);
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::File home = root.getChildFile ("home");
    juce::File trash = home.getChildFile (".local/share/Trash/files");
    juce::Array<juce::File> directories = PatchLibraryPaths::getDefaultDirectories (root);
    juce::Array<juce::File> scannedFiles;
    std::function<bool (juce::File)> legacyTest;
    juce::UndoManager undoManager;
    std::unique_ptr<VOReze_UPB_MDL_Manager> library;
    juce::String savedHome, savedDataHome;

    void SetUp() override
    {
        ASSERT_TRUE (factory.createDirectory().wasOk());
        ASSERT_TRUE (user.createDirectory().wasOk());
        ASSERT_TRUE (trash.createDirectory().wasOk());

        savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        savedDataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // The user's trash follows the data folder: it must lie inside the scratch root too.
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);

        library = makeLibrary (PatchLibraryPaths::getLibraryFile (root));
    }

    void TearDown() override
    {
        library.reset();
        setenv ("HOME", savedHome.toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", savedDataHome.toRawUTF8(), 1);
        root.getChildFile ("locked").setReadOnly (false, false);
        root.deleteRecursively();
    }

    std::unique_ptr<VOReze_UPB_MDL_Manager> makeLibrary (const juce::File& libraryFile)
    {
        auto made = std::make_unique<VOReze_UPB_MDL_Manager> (&undoManager, libraryFile.getFullPathName());
        made->wildcard = "*.xml";
        made->directories = &directories;
        return made;
    }

    static juce::File writePatch (const juce::File& file, const juce::ValueTree& patch)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (PatchFile::writeFile (patch, file)) << file.getFullPathName();
        return file;
    }

    static juce::File writeRaw (const juce::File& file, const std::string& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (text.data(), text.size());
        return file;
    }

    void rescan (VOReze_AlertWithThread* task = nullptr)
    {
        library->rescanFromPatchFiles (task, directories, scannedFiles, legacyTest);
    }

    juce::StringArray indexedNames() const
    {
        juce::StringArray names;

        for (const auto& entry : library->libraryTree)
            names.add (entry[nameID].toString());

        return names;
    }

    static juce::StringArray fileNames (const std::vector<juce::File>& files)
    {
        juce::StringArray names;

        for (const auto& file : files)
            names.add (file.getFileName());

        return names;
    }
};
} // namespace vellix::test
