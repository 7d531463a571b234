#pragma once

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/VellixAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vellix::test::factory
{
/** The committed factory patches and their sources. */
inline juce::File patchFolder()
{
    return juce::File (VELLIX_FACTORY_PATCH_FOLDER);
}

inline juce::File sourceFolder()
{
    return patchFolder().getChildFile ("src");
}

/** Every factory patch file, by name. */
inline juce::Array<juce::File> patchFiles()
{
    auto files = patchFolder().findChildFiles (juce::File::findFiles, false, "*" + PatchFile::fileExtension);
    files.sort();
    return files;
}

/** The file names, for parameterised tests (gtest prints these readably). */
inline std::vector<std::string> patchFileNames()
{
    std::vector<std::string> names;

    for (const auto& file : patchFiles())
        names.push_back (file.getFileName().toStdString());

    return names;
}

/** A test name for a patch file name: its letters and digits. */
inline std::string testNameFor (const std::string& fileName)
{
    return juce::File::createFileWithoutCheckingPath (fileName)
        .getFileNameWithoutExtension()
        .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        .toStdString();
}

const juce::String initPatchName { "Init" };

/** Points the per-user settings and data folders at a fresh temporary folder while it
    lives, so a processor under test neither reads nor writes the real user's files. */
class ScopedUserFolders
{
public:
    ScopedUserFolders()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-factory", "", false))
    {
        folder.createDirectory();
        redirect ("XDG_CONFIG_HOME", "config");
        redirect ("XDG_DATA_HOME", "data");
    }

    ~ScopedUserFolders()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->hadValue)
                ::setenv (it->name, it->value.toRawUTF8(), 1);
            else
                ::unsetenv (it->name);
        }

        folder.deleteRecursively();
    }

private:
    struct Saved
    {
        const char* name;
        bool hadValue;
        juce::String value;
    };

    void redirect (const char* name, const char* child)
    {
        const auto* previous = std::getenv (name);
        saved.push_back ({ name, previous != nullptr, previous != nullptr ? juce::String (previous) : juce::String() });
        const auto target = folder.getChildFile (child);
        target.createDirectory();
        ::setenv (name, target.getFullPathName().toRawUTF8(), 1);
    }

    const juce::File folder;
    std::vector<Saved> saved;
};
/** A processor as a host runs it, on user folders of its own. */
struct PreparedProcessor
{
    PreparedProcessor (double rate, int blockSizeToUse)
        : blockSize (blockSizeToUse)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    ~PreparedProcessor() { processor.releaseResources(); }

    /** The patch manager's road for a patch file's parameters. */
    void load (const juce::File& patchFile)
    {
        const auto patch = PatchFile::readFile (patchFile);
        ASSERT_TRUE (patch.isValid()) << patchFile.getFullPathName();
        PatchFile::applyParameterData (processor.getParameterTree(), patch.getChildWithName (paramDataID));
    }

    /** Renders blocks with the events placed at their sample positions. */
    juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> result (2, numSamples);
        result.clear();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - start);
            block.setSize (2, n, false, false, true);
            block.clear();
            midi.clear();
            midi.addEvents (events, start, n, -start);
            processor.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                result.copyFrom (channel, start, block, channel, 0, n);
        }

        return result;
    }

    const int blockSize;
    ScopedUserFolders userFolders;
    VellixAudioProcessor processor;
};
} // namespace vellix::test::factory
