#pragma once

#include "patchlibrary/PatchFileReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// What the product relies on in any tree the strict reader returns, whatever the input.
// A broken invariant aborts, which libFuzzer reports as a crash with the input saved.
namespace vellix::fuzz
{
[[noreturn]] inline void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "Broken reader invariant: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

/** The framework's strings hold whatever bytes they were made from, but measure and write
    them as decoded characters; the two agree only for well-formed UTF-8. */
inline bool holdsUtf8 (const juce::String& text)
{
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8())
        && std::strlen (text.toRawUTF8()) == text.getNumBytesAsUTF8();
}

/** Names that are legal XML names, properties that are text, all of it UTF-8, and the
    reader's limits. */
inline void checkStructure (const juce::ValueTree& tree, int depth, int& numElements)
{
    // Root at depth 0: no element, open or empty, below depth maxNestingDepth - 1, as the
    // writer would refuse it.
    if (depth >= PatchFile::maxNestingDepth)
        fail ("nesting beyond the limit");

    if (++numElements > PatchFile::maxElements)
        fail ("more elements than the limit");

    const auto type = tree.getType().toString();

    if (! juce::XmlElement::isValidXmlName (type) || ! holdsUtf8 (type))
        fail ("illegal type name", type);

    if (tree.getNumProperties() > PatchFile::maxAttributesPerElement)
        fail ("more attributes than the limit");

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        if (! juce::XmlElement::isValidXmlName (name.toString()) || ! holdsUtf8 (name.toString()))
            fail ("illegal property name", name.toString());

        if (! value.isString())
            fail ("property that is not text", name.toString());

        if (! holdsUtf8 (value.toString()))
            fail ("property text that is not UTF-8", name.toString());
    }

    for (const auto& child : tree)
        checkStructure (child, depth + 1, numElements);
}

/** Every `PARAM` value under parameterData reads as nothing or as a finite float: the
    parameter code converts it to a normalised value without checking again. */
inline void checkParameterValues (const juce::ValueTree& parameterData)
{
    for (const auto& child : parameterData)
    {
        if (! child.hasType (PatchFile::parameterID))
            continue;

        if (const auto plain = PatchFile::readParameterValue (child[PatchFile::valueID]); plain && ! std::isfinite (*plain))
            fail ("parameter value that is not finite", child[PatchFile::valueID].toString());
    }
}

/** A tree the product writes back (the framework's XML text, as a patch file or session
    holds it) reads back as the same tree; the product rewrites files it has read. */
inline void checkReadsBackAfterWriting (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();

    if (xml == nullptr)
        fail ("tree without an XML form");

    const auto text = xml->toString();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Escaping can grow a document that was just inside the size limit beyond it.
    if (numBytes > PatchFile::maxFileSize)
        return;

    const auto back = PatchFile::parseXml (text.toRawUTF8(), numBytes);

    if (! back.isEquivalentTo (tree))
        fail ("tree that reads back differently after writing", text.substring (0, 2000));
}

inline void checkTree (const juce::ValueTree& tree)
{
    int numElements = 0;
    checkStructure (tree, 0, numElements);
}
} // namespace vellix::fuzz
