#pragma once

#include "modules/SharedLib/CPT/zdlCPTFile.h"

#include <algorithm>
#include <cstring>
#include <map>

/** Writing image archives: only the developer tools need it, the product only reads. */
namespace zandrel::cptpack
{
/** One entry to store: a folder or a file, named by its full path ("3D/knob.png"). */
struct SourceEntry
{
    juce::String name;
    bool isFolder = false;
    juce::MemoryBlock data;
};

/** Lays out an archive the reader accepts: block 0 with the cipher flag 0, the
    header at 4096, the INFO and IDX! chunks, then every file's data starting on a
    block boundary, the whole padded to full blocks. Entries get ids 1, 2, ... in
    table order; an entry's parent is the folder entry named by the part of its
    name before the last "/", or 0 at the top. Returns false with a reason when a
    name cannot be stored or the archive would outgrow 32-bit offsets. */
inline bool buildArchive (const std::vector<SourceEntry>& entries,
                          const juce::String& info,
                          juce::MemoryBlock& archive,
                          juce::String& error)
{
    using namespace zandrel::zdl;

    std::vector<juce::MemoryBlock> names;
    std::map<juce::String, juce::uint32> folderIds;
    juce::uint64 tableBytes = 0;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        juce::MemoryBlock name;

        for (auto p = entries[i].name.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c > 0xff)
            {
                error = "cannot store \"" + entries[i].name + "\": names hold characters up to U+00FF only";
                return false;
            }

            const auto byte = (juce::uint8) c;
            name.append (&byte, 1);
        }

        if (name.getSize() > cpt::maxNameLength)
        {
            error = "name longer than " + juce::String (cpt::maxNameLength) + " bytes: " + entries[i].name;
            return false;
        }

        if (entries[i].isFolder)
            folderIds.emplace (entries[i].name, (juce::uint32) i + 1);

        tableBytes += cpt::fixedEntryBytes + name.getSize();
        names.push_back (std::move (name));
    }

    const auto infoBytes = info.toUTF8();
    const auto infoLength = (juce::uint64) infoBytes.sizeInBytes() - 1;
    const auto tableStart = cpt::infoContentStart + infoLength + 12; // "IDX!", length, count

    std::vector<juce::uint64> offsets (entries.size(), 0);
    auto end = cpt::roundUpToBlock (tableStart + tableBytes);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].isFolder)
            continue;

        offsets[i] = end;
        end = cpt::roundUpToBlock (end + entries[i].data.getSize());
    }

    if (end > 0xffffffffu)
    {
        error = "archive would exceed 4 GB";
        return false;
    }

    juce::MemoryOutputStream out (archive, false);
    out.writeByte (0); // cipher flag: not enciphered
    out.writeRepeatedByte (0, (size_t) cpt::blockSize - 1);

    out.writeInt ((int) cpt::magic);
    out.writeShort ((short) cpt::majorVersion);
    out.writeShort ((short) cpt::minorVersion);
    out.writeInt ((int) end);
    out.write ("INFO", 4);
    out.writeInt ((int) infoLength);
    out.write (infoBytes.getAddress(), (size_t) infoLength);
    out.write ("IDX!", 4);
    out.writeInt ((int) (4 + tableBytes));
    out.writeInt ((int) entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& name = entries[i].name;
        const auto slash = name.lastIndexOfChar ('/');
        const auto parent = slash >= 0 ? folderIds.find (name.substring (0, slash)) : folderIds.end();

        out.writeShort (entries[i].isFolder ? 1 : 0);
        out.writeInt ((int) names[i].getSize());
        out.write (names[i].getData(), names[i].getSize());
        out.writeInt ((int) offsets[i]);
        out.writeInt ((int) (entries[i].isFolder ? 0 : entries[i].data.getSize()));
        out.writeInt ((int) i + 1);
        out.writeInt (parent != folderIds.end() ? (int) parent->second : 0);
    }

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].isFolder)
            continue;

        out.writeRepeatedByte (0, (size_t) (offsets[i] - (juce::uint64) out.getPosition()));
        out.write (entries[i].data.getData(), entries[i].data.getSize());
    }

    out.writeRepeatedByte (0, (size_t) (end - (juce::uint64) out.getPosition()));
    out.flush();
    return true;
}

/** Every file and folder below root, hidden ones left out, in name order with each
    folder before its contents. */
inline bool collectEntries (const juce::File& root, std::vector<SourceEntry>& entries, juce::String& error)
{
    struct Walker
    {
        static bool walk (const juce::File& root, const juce::File& folder, std::vector<SourceEntry>& entries, juce::String& error)
        {
            auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
            std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
                       { return a.getFileName() < b.getFileName(); });

            for (const auto& child : children)
            {
                if (child.getFileName().startsWithChar ('.'))
                    continue;

                SourceEntry entry;
                entry.name = child.getRelativePathFrom (root).replaceCharacter ('\\', '/');
                entry.isFolder = child.isDirectory();

                if (! entry.isFolder && ! child.loadFileAsData (entry.data))
                {
                    error = "cannot read " + child.getFullPathName();
                    return false;
                }

                entries.push_back (std::move (entry));

                if (child.isDirectory() && ! walk (root, child, entries, error))
                    return false;
            }

            return true;
        }
    };

    if (! root.isDirectory())
    {
        error = "not a folder: " + root.getFullPathName();
        return false;
    }

    return Walker::walk (root, root, entries, error);
}

/** Writes next to the target and renames over it, so the target is either the
    old file or the whole new one. */
inline bool writeFileAtomically (const juce::MemoryBlock& data, const juce::File& target, juce::String& error)
{
    if (! target.getParentDirectory().createDirectory())
    {
        error = "cannot create " + target.getParentDirectory().getFullPathName();
        return false;
    }

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
        {
            error = "cannot write " + temporary.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage();
            return false;
        }

        out.write (data.getData(), data.getSize());
        out.flush();

        if (out.getStatus().failed())
        {
            error = "cannot write " + temporary.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + target.getFullPathName();
        return false;
    }

    return true;
}

/** Reads the archive back through the product's reader and compares it with the
    entries it was built from: the same names in the same order, folders listing
    their children, every file's bytes identical. Problems are added to report. */
inline bool verifyArchive (const juce::File& archiveFile, const std::vector<SourceEntry>& expected, juce::StringArray& report)
{
    using namespace zandrel::zdl;

    try
    {
        CPTFile archive (archiveFile.getFullPathName(), {});
        const auto& table = archive.getTableOfContents();

        if (table.size() != expected.size())
            report.add ("table holds " + juce::String ((int) table.size()) + " entries, expected " + juce::String ((int) expected.size()));

        for (size_t i = 0; i < std::min (table.size(), expected.size()); ++i)
            if (table[i].name != expected[i].name)
                report.add ("entry " + juce::String ((int) i) + " is \"" + table[i].name + "\", expected \"" + expected[i].name + "\"");

        for (const auto& entry : expected)
        {
            if (entry.isFolder)
            {
                if (! archive.IsPathFolder (entry.name))
                    report.add ("not a folder: " + entry.name);

                std::vector<juce::String> children, expectedChildren;
                archive.GetPathChildren (entry.name, children);

                for (const auto& other : expected)
                    if (other.name.upToLastOccurrenceOf ("/", false, false) == entry.name && other.name.containsChar ('/'))
                        expectedChildren.push_back (other.name);

                if (children != expectedChildren)
                    report.add ("children of " + entry.name + " differ");

                continue;
            }

            const auto input = archive.CreateInputStreamForPath (entry.name);

            if (input == nullptr)
            {
                report.add ("missing: " + entry.name);
                continue;
            }

            juce::MemoryBlock read (entry.data.getSize() + 1);
            const auto n = input->Read (static_cast<unsigned char*> (read.getData()), (unsigned int) read.getSize());

            // An empty entry holds no buffer at all: memcmp must not see its null pointer.
            if (n != entry.data.getSize() || ! input->Eof()
                || (n > 0 && std::memcmp (read.getData(), entry.data.getData(), entry.data.getSize()) != 0))
                report.add ("content differs: " + entry.name);
        }
    }
    catch (const Exception& e)
    {
        report.add ("archive refused: " + e.getMessage() + " (" + juce::String (e.getCode()) + ")");
    }

    return report.isEmpty();
}
} // namespace zandrel::cptpack
