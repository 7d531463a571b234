/*
 * Turns a patch source text into a PatchSource, one "key = value" line at a time, collecting every
 * problem instead of stopping at the first. parse sends each key to a metadata field, to a tag
 * list read by readTags, or to a parameter value read by readNumber. parseFile loads the file and
 * puts its name before each message. A source counts as sound only when parse added no errors.
 */
#include "tools/patchgen/PatchSource.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
/** The whole text as a finite number, or nothing: a typo must not read as 0. */
std::optional<double> readNumber (const juce::String& text)
{
    // Trimmed first, so surrounding spaces are accepted; anything after the number, as in "1.5x"
    // or "0,5", leaves end short of the string's end and is refused.
    const auto s = text.trim().toStdString();

    if (s.empty())
        return {};

    char* end = nullptr;
    const auto value = std::strtod (s.c_str(), &end);

    // strtod also reads "inf" and "nan", and isfinite turns those away.
    if (end != s.c_str() + s.size() || ! std::isfinite (value))
        return {};

    return value;
}

/** Splits a tag list, refusing what the browser could not show as separate tags. */
bool readTags (const juce::String& text, juce::StringArray& tags, juce::String& problem)
{
    tags.clear();

    // An empty or blank list is valid and leaves no tags.
    if (text.trim().isEmpty())
        return true;

    // No quote characters are given, so every comma splits, and "a,,b" yields an empty piece that
    // is refused below.
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto tag = piece.trim();

        if (tag.isEmpty())
        {
            problem = "empty tag in \"" + text + "\"";
            return false;
        }

        // The comparison is case-sensitive, so "Bass" and "bass" both pass.
        if (tags.contains (tag))
        {
            problem = "tag \"" + tag + "\" listed twice";
            return false;
        }

        tags.add (tag);
    }

    // Counted after the whole list is read, so eleven distinct tags are refused even though each
    // one is fine.
    if (tags.size() > PatchSource::maxTags)
    {
        problem = "more than " + juce::String (PatchSource::maxTags) + " tags";
        return false;
    }

    return true;
}
} // namespace

bool PatchSource::parse (const juce::String& text, PatchSource& result, juce::StringArray& errors)
{
    // The result is reset, and only the errors added from here on decide success, so a caller may
    // pass an array that already holds messages.
    result = {};
    const auto errorsBefore = errors.size();
    std::set<juce::String> seen;
    int lineNumber = 0;

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        // Counted before blank and comment lines are skipped, so messages and stored setting lines
        // match the file's own numbering.
        ++lineNumber;
        const auto line = rawLine.trim();
        const auto where = "line " + juce::String (lineNumber) + ": ";

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        const auto equals = line.indexOfChar ('=');

        // -1 means there is no '=' and 0 means an empty key; any later '=' characters stay in the
        // value.
        if (equals <= 0)
        {
            errors.add (where + "expected \"key = value\"");
            continue;
        }

        const auto key = line.substring (0, equals).trim();
        const auto value = line.substring (equals + 1).trim();

        // This also covers parameter identifiers, which keeps each id at most once in parameters;
        // the first setting stays and the repeat is reported.
        if (! seen.insert (key).second)
        {
            errors.add (where + "\"" + key + "\" set twice");
            continue;
        }

        juce::String problem;

        if (key == "name")
            result.name = value;
        else if (key == "author")
            result.author = value;
        else if (key == "collection")
            result.collection = value;
        else if (key == "notes")
            result.notes = value;
        else if (key == "category")
            result.category = value;
        else if (key == "types")
            readTags (value, result.types, problem);
        else if (key == "timbres")
            readTags (value, result.timbres, problem);
        else if (key == "favourite")
        {
            if (value == "0" || value == "1")
                result.favourite = value == "1";
            else
                problem = "favourite is 0 or 1";
        }
        else if (key == "alpha")
        {
            // At most eight digits keeps getIntValue well inside int; signs, spaces or decimals
            // fail containsOnly.
            if (value.containsOnly ("0123456789") && value.length() > 0 && value.length() < 9)
                result.alpha = value.getIntValue();
            else
                problem = "alpha is a rank from 0 up";
        }
        else if (key.startsWith ("macro_label"))
        {
            const auto index = key.getTrailingIntValue();

            // Rebuilding the key from its number refuses "macro_label01", "macro_label" (index 0)
            // and "macro_label5"; labels 1 to 4 go to slots 0 to 3.
            if (key == "macro_label" + juce::String (index) && index >= 1 && index <= (int) result.macroLabels.size())
                result.macroLabels[(size_t) index - 1] = value;
            else
                problem = "unknown macro label \"" + key + "\"";
        }
        else if (const auto number = readNumber (value))
        {
            // The source line is stored with the value for later messages about this setting.
            result.parameters.push_back ({ key, *number, lineNumber });
        }
        else
        {
            problem = "\"" + value + "\" is not a number";
        }

        if (problem.isNotEmpty())
            errors.add (where + problem);
    }

    // A library entry needs these; a collection-less patch would be refused by every scan.
    if (result.name.isEmpty())
        errors.add ("no name");

    if (result.author.isEmpty())
        errors.add ("no author");

    if (result.collection.isEmpty())
        errors.add ("no collection");

    return errors.size() == errorsBefore;
}

bool PatchSource::parseFile (const juce::File& file, PatchSource& result, juce::StringArray& errors)
{
    if (! file.existsAsFile())
    {
        errors.add (file.getFullPathName() + ": no such file");
        return false;
    }

    juce::StringArray problems;
    const auto ok = parse (file.loadFileAsString(), result, problems);

    for (const auto& problem : problems)
        errors.add (file.getFileName() + ": " + problem);

    return ok;
}
