#pragma once

#include "patchlibrary/PatchFileReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** Patch files: one patch per XML text file, root `patch` with `metadata` (attributes only)
    and `parameter_data` (one `PARAM` per host parameter, `id` and plain `value`).

    Every writer produces the framework's default XML text form: declaration, empty line,
    two-space indent, CR LF line ends and attributes wrapped after 60 characters; values are
    kept as text, so a file read and written again is unchanged byte for byte.

    The strict reader is in PatchFileReader.h.
*/
namespace PatchFile
{
inline const juce::String fileExtension { ".xml" };

/** The tree as XML elements; null when a type or property name is not a legal XML name or a
    property holds something other than text, a number or a boolean. */
std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree);

/** The text a writer puts into the file; empty when createXml refuses the tree. */
juce::String toText (const juce::ValueTree& tree);

/** Writes the tree in the text form above, through a temporary file in the same folder that
    then replaces the target, so an interrupted write keeps the previous file. The file written
    over keeps its permission bits; a chain of links is written at its end (see fileToWrite).
    A file marked read-only is left as it is.
    @param whyNot  when given, set to the system's reason when the write fails (see AtomicFileWrite)
    @returns true only when the new content is in place
*/
[[nodiscard]] bool writeFile (const juce::ValueTree& tree, const juce::File& file, juce::String* whyNot = nullptr);

/** The file a write of a patch to `file` replaces: the file a chain of links ends at, or the
    path itself. A default file, with `whyNot` set in the words the system would have used,
    when the write is refused before any call: a folder or no folder there, or a file marked
    read-only (replacing a file needs only the folder's permission, so the mark is read). */
juce::File fileToWrite (const juce::File& file, juce::String& whyNot);

/** Rewrites an existing patch file after `change` has edited its tree (favourite, rank or
    collection). Nothing is written when the file does not read as a patch.
    @param whyNotWritten  when given, set to the system's reason when the write itself fails;
                          left as it is when the file does not read as a patch
    @returns true only when the changed patch is in place
*/
[[nodiscard]] bool rewrite (const juce::File& file, const std::function<void (juce::ValueTree& patch)>& change,
                            juce::String* whyNotWritten = nullptr);

/** rewrite, only when the file holds the patch of this name: a library entry's own file, never
    another patch (or anything else) that stands where the entry says its file is. */
[[nodiscard]] bool rewritePatchNamed (const juce::File& file, const juce::String& name,
                                      const std::function<void (juce::ValueTree& patch)>& change);

/** A file name (without extension) for a patch name: characters that separate paths or are
    illegal in file names are dropped, and leading dots (hidden files, "..") and surrounding
    blanks are removed. Empty when nothing usable is left. */
juce::String legalFileName (const juce::String& patchName);

/** The file a stored path text names; a default (empty) file unless it is an absolute path. */
juce::File fileFromStoredPath (const juce::String& path);

/** A snapshot of the host parameters, on any thread: `parameter_data` with one `PARAM` per
    parameter, in the order the parameter tree keeps them (by identifier). */
juce::ValueTree createParameterData (juce::AudioProcessorValueTreeState& parameters);

/** What parameter values come from: a patch leaves the parameters that are not restorable
    (the sequencer's record switch) alone, a host's session brings back every one it holds. */
enum class ValueSource
{
    patch,
    session
};

/** Sets the host parameters named by the `PARAM` children. Unknown ids, values that are not
    finite and locked parameters are skipped, and so are parameters that are not restorable
    when the values come from a patch; parameters without a `PARAM` keep their values. Each
    value is clamped and snapped by the parameter's range, and the parameter's listeners are
    told. */
void applyParameterData (juce::AudioProcessorValueTreeState& parameters,
                         const juce::ValueTree& parameterData,
                         ValueSource source = ValueSource::patch);
} // namespace PatchFile
