// vellixpatchgen: writes the factory patch files from their sources.
//
//     vellixpatchgen <source-folder> <patch-folder>
//
// Every "<Name>.txt" of the source folder becomes "<Name>.xml" in the patch folder, holding
// every host parameter (defaults, then the source's values) and the source's metadata.
// Nothing is written unless every source is sound; the patch folder is then reported if it
// holds patch files that no source makes.

#include "patchlibrary/PatchFile.h"
#include "tools/patchgen/FactoryPatchBuilder.h"
#include "tools/patchgen/PatchSource.h"

#include <iostream>
#include <map>

namespace
{
juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argument)));
}

int generate (const juce::File& sourceFolder, const juce::File& patchFolder)
{
    auto sources = sourceFolder.findChildFiles (juce::File::findFiles, false, "*.txt");
    sources.sort();

    if (sources.isEmpty())
    {
        std::cerr << "vellixpatchgen: no sources in " << sourceFolder.getFullPathName() << "\n";
        return 1;
    }

    FactoryPatchBuilder builder;
    std::map<juce::File, juce::ValueTree> patches;
    juce::StringArray errors;

    for (const auto& sourceFile : sources)
    {
        PatchSource source;

        if (! PatchSource::parseFile (sourceFile, source, errors))
            continue;

        const auto target = FactoryPatchBuilder::fileFor (source.name, patchFolder);

        if (target == juce::File())
        {
            errors.add (sourceFile.getFileName() + ": \"" + source.name + "\" is not usable as a file name");
            continue;
        }

        // The source and the file it makes carry the same name, so either is found from the other.
        if (sourceFile.getFileNameWithoutExtension() != source.name)
        {
            errors.add (sourceFile.getFileName() + ": the file is not named after the patch \"" + source.name + "\"");
            continue;
        }

        juce::StringArray buildErrors;
        auto patch = builder.build (source, buildErrors);

        for (const auto& error : buildErrors)
            errors.add (sourceFile.getFileName() + ": " + error);

        if (patch.isValid())
            patches[target] = patch;
    }

    if (! errors.isEmpty())
    {
        for (const auto& error : errors)
            std::cerr << "vellixpatchgen: " << error << "\n";

        return 1;
    }

    if (! patchFolder.isDirectory() && ! patchFolder.createDirectory())
    {
        std::cerr << "vellixpatchgen: cannot create " << patchFolder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& [file, patch] : patches)
    {
        if (! PatchFile::writeFile (patch, file))
        {
            std::cerr << "vellixpatchgen: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    std::cout << "vellixpatchgen: wrote " << patches.size() << " patches to " << patchFolder.getFullPathName() << "\n";

    // Left-over files would be installed with the factory set; removing them is the developer's call.
    int strays = 0;

    for (const auto& file : patchFolder.findChildFiles (juce::File::findFiles, false, "*" + PatchFile::fileExtension))
    {
        if (patches.count (file) == 0)
        {
            std::cerr << "vellixpatchgen: " << file.getFileName() << " has no source\n";
            ++strays;
        }
    }

    return strays == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vellixpatchgen <source-folder> <patch-folder>\n";
        return 2;
    }

    // The parameter tree runs a timer, so the message manager must exist.
    juce::ScopedJuceInitialiser_GUI juce;
    return generate (argumentFile (argv[1]), argumentFile (argv[2]));
}
