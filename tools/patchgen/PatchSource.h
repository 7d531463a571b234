#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/** The readable source of one factory patch: its metadata and the host parameters that
    differ from their defaults.

    One setting per line, `key = value`; blank lines and lines starting with '#' are
    comments. The keys name, author, collection, notes, category, types, timbres,
    favourite, alpha and macro_label1 .. macro_label4 set the patch's metadata; every other
    key is a host parameter identifier, and its value a plain number in the parameter's own
    units (Hz, seconds, beats, levels 0..1, 0/1 for switches, the index for choices).
    `types` and `timbres` are lists separated by ",".
*/
struct PatchSource
{
    struct Setting
    {
        juce::String id;
        double value = 0.0;
        int line = 0;
    };

    juce::String name, author, collection, notes, category;
    juce::StringArray types, timbres;
    bool favourite = false;
    std::optional<int> alpha;
    std::array<juce::String, 4> macroLabels;

    /** In source order; every id at most once. */
    std::vector<Setting> parameters;

    /** The list limit of the browser's save form, which has ten slots for each. */
    static constexpr int maxTags = 10;

    /** Reads a source text. Problems are reported as "line n: reason" in errors.
        @returns true when the text is a complete source without problems
    */
    static bool parse (const juce::String& text, PatchSource& result, juce::StringArray& errors);

    /** Reads a source file; as parse, with the file name in every message. */
    static bool parseFile (const juce::File& file, PatchSource& result, juce::StringArray& errors);
};
