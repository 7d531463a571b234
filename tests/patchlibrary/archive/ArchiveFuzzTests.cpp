/*
 * Fuzzes the archive reader by damaging a small valid archive thousands of times and opening each
 * damaged copy. Each iteration copies the pristine bytes, applies one to three random mutations
 * aimed at fields located once in the undamaged archive, writes the result to disk, and then
 * either opens and fully exercises it or expects one of a fixed set of refusal messages. Any other
 * exception type is a failure. A fixed random seed makes every run repeat the same damage
 * sequence.
 */
#include "ArchiveTestSupport.h"

#include "modules/SharedLib/CPT/zdlCPTFile.h"

using namespace vellix::test::archive;
using zandrel::zdl::CPTFile;

namespace
{
// Damage aimed where the reader looks: header and table fields (located in the
// undamaged archive), whole bytes anywhere, and cuts of the file.
void mutate (juce::MemoryBlock& archive, const std::vector<EntryFields>& fields, juce::Random& random)
{
    // Field offsets come from the undamaged archive, but an earlier cut in the same iteration may
    // have shortened the block, so the table end is clamped to the current size; fields must not
    // be empty.
    const auto tableEnd = std::min (fields.back().end, archive.getSize());
    static constexpr juce::uint32 interesting[] = { 0, 1, 2, 5, 22, 0x7F, 0xFF, 4095, 4096, 4097, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu };

    switch (random.nextInt (5))
    {
        case 0: // a byte of the header or table
            // Guards nextInt, which needs a positive bound; the chosen byte lies in [4096,
            // tableEnd).
            if (tableEnd > 4096)
                archive[(size_t) (4096 + random.nextInt ((int) (tableEnd - 4096)))] = (char) random.nextInt (256);
            break;

        case 1: // a byte anywhere, block 0 included
            if (archive.getSize() > 0)
                archive[(size_t) random.nextInt ((int) archive.getSize())] = (char) random.nextInt (256);
            break;

        case 2: // a 32-bit number of the header or table
        {
            const auto& entry = fields[(size_t) random.nextInt ((int) fields.size())];
            // Since the first entry starts four bytes after the entry count, type - 4 is the count
            // itself and type - 8 the four bytes before it.
            const size_t offsets[] = { 4104, 4112, fields.front().type - 8, fields.front().type - 4,
                                       entry.nameLength, entry.dataOffset, entry.dataSize, entry.id, entry.parentId };
            // Half the time a value from the fixed list is written, otherwise any 32-bit value.
            const auto value = random.nextBool() ? interesting[random.nextInt ((int) std::size (interesting))] : (juce::uint32) random.nextInt();
            const auto offset = offsets[random.nextInt ((int) std::size (offsets))];

            // A previous cut can leave these offsets past the end, so out-of-range writes are
            // skipped.
            if (offset + 4 <= archive.getSize())
                putUInt32 (archive, offset, value);
            break;
        }

        case 3: // a version or type field
        {
            const size_t offsets[] = { 4100, 4102, fields[(size_t) random.nextInt ((int) fields.size())].type };
            const auto offset = offsets[random.nextInt (3)];

            if (offset + 2 <= archive.getSize())
                putUInt16 (archive, offset, (juce::uint16) random.nextInt (65536));
            break;
        }

        default: // cut the file
            // The bound is size + 1, so any length from zero to the full size can result,
            // including an empty file.
            archive.setSize ((size_t) random.nextInt ((int) archive.getSize() + 1));
            break;
    }
}

// Everything a user of the archive can do with what the table holds.
void exercise (CPTFile& archive, bool extract)
{
    const auto table = archive.getTableOfContents();

    for (const auto& e : table)
    {
        archive.PathExists (e.name);
        archive.IsPathFolder (e.name);

        std::vector<juce::String> children;
        archive.GetPathChildren (e.name, children);
        EXPECT_LE (children.size(), table.size());

        try
        {
            // When a stream is returned, everything read from it must match its reported size.
            if (const auto input = archive.CreateInputStreamForPath (e.name))
            {
                EXPECT_EQ (readAll (*input).getSize(), input->GetSize());
                input->Seek (3, zandrel::zdl::End);
                unsigned char line[64];
                // After seeking three bytes before the end, a line read must report fewer bytes
                // than the 64-byte buffer.
                EXPECT_LT (input->ReadLine (line, sizeof (line)), sizeof (line));
            }

            if (extract)
            {
                // Extraction writes into the cache folder; a produced file must match the size the
                // table claims.
                const auto file = archive.GetJuceFileForPath (e.name);

                if (file.existsAsFile())
                {
                    EXPECT_EQ (file.getSize(), (juce::int64) e.dataSize);
                }
            }
        }
        catch (const zandrel::zdl::Exception&)
        {
            // A refusal is a correct answer to damaged data.
        }
    }
}
} // namespace

TEST (ArchiveFuzz, RandomDamageIsRefusedOrReadSafely)
{
    TemporaryFolder temp;
    const auto path = temp / "data.cpt5";
    const auto cache = temp / "cache";

    const auto original = buildArchive ({ folderEntry ("3D"),
                                          fileEntry ("3D/knob.png", patternBytes (5000, 1)),
                                          folderEntry ("3D/caps"),
                                          fileEntry ("3D/caps/cap.png", patternBytes (17, 2)),
                                          fileEntry ("top.png", patternBytes (300, 3)) });

    const auto fields = locateEntries (original);
    juce::Random random (0x5eed);
    // 3000 iterations with the 1/20 thresholds below mean each outcome must occur more than 150
    // times.
    constexpr int iterations = 3000;
    int opened = 0, refused = 0;

    for (int i = 0; i < iterations; ++i)
    {
        auto archive = original;

        // n starts at 1 to 3 and the pre-decrement loop runs exactly n times.
        for (int n = 1 + random.nextInt (3); --n >= 0;)
            mutate (archive, fields, random);

        writeFile (path, archive);

        try
        {
            CPTFile reader (path.getFullPathName(), cache);
            ++opened;
            // Each table entry needs at least 22 fixed bytes, so a table can't list more entries
            // than size / 22; a 5000-byte file allows at most 227.
            EXPECT_LE (reader.getTableOfContents().size(), archive.getSize() / 22);
            // Extraction runs only on every eighth iteration (375 of 3000), because it writes
            // files to disk.
            exercise (reader, i % 8 == 0);
        }
        catch (const zandrel::zdl::Exception& e)
        {
            ++refused;
            EXPECT_TRUE (juce::StringArray ({ "Not a valid CPT2 file", "Wrong Version of CPT File", "Invalid CPT File",
                                              "Unequal block size, data invalid", "Enciphered CPT File not supported" })
                             .contains (e.getMessage()))
                << e.getMessage();
        }
        catch (...)
        {
            // Reports the iteration index so the failing damage sequence can be reproduced with
            // the fixed seed.
            ADD_FAILURE() << "iteration " << i << " threw something other than the reader's exception";
        }
    }

    // Both outcomes must have been reached for the run to mean anything.
    EXPECT_GT (opened, iterations / 20);
    EXPECT_GT (refused, iterations / 20);
}
