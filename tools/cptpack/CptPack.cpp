// cptpack: builds the interface image archive from a folder of images and checks
// an archive against its folder.
//
//     cptpack pack   <images-folder> <archive>   write the archive, then verify it
//     cptpack verify <images-folder> <archive>   compare every entry byte for byte

#include "tools/cptpack/CptArchiveWriter.h"

#include <iostream>

namespace
{
juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argument)));
}

int usage()
{
    std::cerr << "usage: cptpack pack|verify <images-folder> <archive>\n";
    return 2;
}

int verify (const juce::File& archive, const std::vector<zandrel::cptpack::SourceEntry>& entries)
{
    juce::StringArray report;

    if (zandrel::cptpack::verifyArchive (archive, entries, report))
    {
        std::cout << "cptpack: " << archive.getFullPathName() << " holds all " << entries.size() << " entries\n";
        return 0;
    }

    for (const auto& line : report)
        std::cerr << "cptpack: " << line << "\n";

    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return usage();

    const juce::String mode (argv[1]);
    const auto folder = argumentFile (argv[2]);
    const auto archive = argumentFile (argv[3]);

    if (mode != "pack" && mode != "verify")
        return usage();

    std::vector<zandrel::cptpack::SourceEntry> entries;
    juce::String error;

    if (! zandrel::cptpack::collectEntries (folder, entries, error))
    {
        std::cerr << "cptpack: " << error << "\n";
        return 1;
    }

    if (mode == "pack")
    {
        juce::MemoryBlock data;

        if (! zandrel::cptpack::buildArchive (entries, "Vellix interface images", data, error)
            || ! zandrel::cptpack::writeFileAtomically (data, archive, error))
        {
            std::cerr << "cptpack: " << error << "\n";
            return 1;
        }
    }

    return verify (archive, entries);
}
