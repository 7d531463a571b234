#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** Reading patch files (see PatchFile.h for the format). Kept apart from the writers and the
    parameter code so that it needs only juce_core and juce_data_structures.

    Readers take files from users' folders and from other users' collections, so the reader
    here is a strict one of its own: no document type declarations (their entities can expand
    without end or read other files), bounded size, depth and counts, and every name checked
    before it becomes a tree type or property. A document it refuses reads as an invalid tree.
*/
namespace PatchFile
{
inline const juce::Identifier patchID { "patch" };
inline const juce::Identifier parameterID { "PARAM" };
inline const juce::Identifier idID { "id" };
inline const juce::Identifier valueID { "value" };
inline const juce::String instrumentName { "Vellix" };

/** Patch files are tens of kilobytes; anything far larger is not one. */
constexpr size_t maxFileSize = (size_t) 16 * 1024 * 1024;
constexpr int maxNestingDepth = 64;
constexpr int maxElements = 262144;
constexpr int maxAttributesPerElement = 256;

/** The document's root element as a tree: each element a tree of its tag, each attribute a
    text property in document order; text, comments and processing instructions are skipped.
    Invalid when the bytes are not a well-formed UTF-8 XML document or break the limits above. */
juce::ValueTree parseXml (const void* data, size_t numBytes);

/** parseXml of a regular file's content; invalid when it cannot be read. */
juce::ValueTree readFile (const juce::File& file);

/** Whether the tree is the patch of this name: root `patch` whose `metadata` carries it. */
bool isPatchNamed (const juce::ValueTree& patch, const juce::String& name);

/** Whether the file is a regular file holding the patch of this name (root `patch` whose
    `metadata` carries it): a library entry's own file. Nothing else a library names (another
    patch of the same file name, a file a damaged library file points at) is ever written,
    trashed or taken for the entry. */
bool holdsPatchNamed (const juce::File& file, const juce::String& name);

/** What a file found in a patch folder is to the library, from the tree read from it. */
enum class Standing
{
    usable, // a patch the library lists
    damaged, // this instrument's own patch file lacking part of what a patch holds, or cut short (see judgeFile)
    tooLarge, // larger than maxFileSize: never read, so nothing tells whose it is or what it lacks
    withoutMetadata, // root `patch` and nothing saying whose: passed by without a word
    notOurs // anything else: not XML, another root, or a patch of another program
};

/** A patch holds `metadata` with `name`, `author`, `collection` (not empty), `notes`,
    `category`, `types`, `timbres`, `favourite` and `instrument`, and a `parameter_data`. A
    file lacking any of that is ours, and so damaged, only when its `metadata` names this
    instrument: only such a file may ever be offered to the trash. */
Standing judge (const juce::ValueTree& tree);

/** How much of a file's beginning beginsAsOurPatch reads: far more than a patch's root and
    metadata tags take, notes and all. */
constexpr size_t beginningSize = (size_t) 64 * 1024;

/** Whether the bytes open as a patch of this instrument, however they go on: a root `patch`
    (after an optional declaration, comments and blanks) one of whose children, before the
    bytes end, is a `metadata` whose whole start tag carries `instrument` equal to this
    instrument's name, exactly as judge compares it. Only the first `beginningSize` bytes count,
    up to the first zero byte or byte that is not well-formed UTF-8: a file of ours cut short,
    or filled with zeros past where its copy stopped, still shows whose it is there. */
bool beginsAsOurPatch (const void* data, size_t numBytes);

/** A file of a patch folder as the library reads it. */
struct JudgedFile
{
    juce::ValueTree tree; // invalid unless the file reads as an XML document
    Standing standing = Standing::notOurs;
};

/** Whether the file is a regular file larger than maxFileSize, which the reader refuses unread. */
bool isTooLargeToRead (const juce::File& file);

/** readFile and judge in one: a file that does not read as a document but beginsAsOurPatch
    is ours and damaged, unless it is too large to read (isTooLargeToRead): a whole patch of
    ours past the bound begins as ours too. A file that cannot be read (gone, not a regular
    file) is notOurs. */
JudgedFile judgeFile (const juce::File& file);

/** A `PARAM` value as a plain 32-bit value: text that is not a number reads as 0;
    nothing for a missing value and for values that are not finite as a float. */
std::optional<float> readParameterValue (const juce::var& value);
} // namespace PatchFile
