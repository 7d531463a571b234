#include "patchlibrary/PatchFileReader.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace PatchFile
{
namespace
{
/** Reads one XML document into a value tree without recursion.

    The framework's own parser expands entities from a document's DTD (recursively, and from
    other files), recurses once per nesting level and asserts on names it accepts itself, so
    files from users' folders and shared collections are read here instead. Anything that is
    not well-formed, or is larger than a patch file can reasonably be, is refused as a whole.
*/
class TreeParser
{
public:
    TreeParser (const char* text, size_t size) noexcept
        : pos (text)
        , end (text + size)
    {
    }

    juce::ValueTree parseDocument()
    {
        const auto none = [] (const juce::ValueTree&, size_t)
        { return false; };

        return parseDocument (none);
    }

    /** parseDocument, telling `visit` of each element as its start tag is read, with the number
        of elements open around it; when `visit` returns true the parse ends there, invalid. */
    template <typename Visit>
    juce::ValueTree parseDocument (Visit&& visit)
    {
        static constexpr char byteOrderMark[] = "\xef\xbb\xbf";

        if (startsWith (byteOrderMark))
            pos += 3;

        if (! skipMisc())
            return {};

        // Document type declarations are never part of a patch file.
        if (startsWith ("<!"))
            return {};

        auto root = parseRootElement (visit);

        if (! root.isValid() || ! skipMisc() || pos != end)
            return {};

        return root;
    }

private:
    const char* pos;
    const char* end;
    int numElements = 0;

    bool startsWith (const char* text) const noexcept
    {
        const auto length = std::strlen (text);
        return (size_t) (end - pos) >= length && std::memcmp (pos, text, length) == 0;
    }

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameByte (char c) noexcept
    {
        const auto byte = (unsigned char) c;
        return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
            || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' || byte == '.' || byte == ':';
    }

    /** Raw characters XML text may not contain. */
    static bool isForbiddenControl (char c) noexcept
    {
        const auto byte = (unsigned char) c;
        return (byte < 0x20 && ! isSpace (c)) || byte == 0x7f;
    }

    bool skipSpaces() noexcept
    {
        const auto* start = pos;

        while (pos < end && isSpace (*pos))
            ++pos;

        return pos != start;
    }

    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);

        for (; (size_t) (end - pos) >= length; ++pos)
        {
            if (std::memcmp (pos, terminator, length) == 0)
            {
                pos += length;
                return true;
            }
        }

        return false;
    }

    /** Blanks, comments and processing instructions (the declaration among them). */
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<!--"))
            {
                pos += 4;

                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                pos += 2;

                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    std::optional<juce::String> readName()
    {
        const auto* start = pos;

        while (pos < end && isNameByte (*pos))
            ++pos;

        if (pos == start)
            return {};

        auto name = juce::String::fromUTF8 (start, (int) (pos - start));

        if (! juce::XmlElement::isValidXmlName (name))
            return {};

        return name;
    }

    static void appendUtf8 (std::string& out, juce::uint32 codePoint)
    {
        if (codePoint < 0x80)
        {
            out += (char) codePoint;
        }
        else if (codePoint < 0x800)
        {
            out += (char) (0xc0 | (codePoint >> 6));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += (char) (0xe0 | (codePoint >> 12));
            out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (codePoint >> 18));
            out += (char) (0x80 | ((codePoint >> 12) & 0x3f));
            out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
    }

    /** A reference after its '&': the five predefined entities and character references. */
    bool readReference (std::string& out)
    {
        static constexpr struct
        {
            const char* name;
            char character;
        } predefined[] = { { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' } };

        for (const auto& entity : predefined)
        {
            if (startsWith (entity.name))
            {
                pos += std::strlen (entity.name);
                out += entity.character;
                return true;
            }
        }

        if (pos >= end || *pos != '#')
            return false;

        ++pos;
        const bool hex = pos < end && *pos == 'x';

        if (hex)
            ++pos;

        juce::uint32 codePoint = 0;
        int numDigits = 0;

        for (; pos < end && *pos != ';'; ++pos)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *pos)
                                   : (*pos >= '0' && *pos <= '9' ? *pos - '0' : -1);

            if (digit < 0 || ++numDigits > 8)
                return false;

            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        if (pos >= end || numDigits == 0 || codePoint == 0 || codePoint > 0x10ffff
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        ++pos;
        appendUtf8 (out, codePoint);
        return true;
    }

    std::optional<juce::String> readQuotedValue()
    {
        if (pos >= end || (*pos != '"' && *pos != '\''))
            return {};

        const auto quote = *pos++;
        std::string value;

        for (;;)
        {
            if (pos >= end)
                return {};

            const auto c = *pos;

            if (c == quote)
            {
                ++pos;
                return juce::String::fromUTF8 (value.data(), (int) value.size());
            }

            if (c == '<' || isForbiddenControl (c))
                return {};

            if (c == '&')
            {
                ++pos;

                if (! readReference (value))
                    return {};
            }
            else
            {
                value += c;
                ++pos;
            }
        }
    }

    /** Character data up to the next '<'; value trees keep no text, so it is only checked. */
    bool skipText()
    {
        std::string ignored;

        while (pos < end && *pos != '<')
        {
            if (isForbiddenControl (*pos))
                return false;

            if (*pos == '&')
            {
                ++pos;
                ignored.clear();

                if (! readReference (ignored))
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        return true;
    }

    /** A start tag from its '<': the new element, and whether it closed itself. */
    std::optional<std::pair<juce::ValueTree, bool>> readStartTag()
    {
        if (pos >= end || *pos != '<')
            return {};

        ++pos;
        const auto name = readName();

        if (! name || ++numElements > maxElements)
            return {};

        juce::ValueTree element { juce::Identifier (*name) };
        int numAttributes = 0;

        for (;;)
        {
            const auto spaced = skipSpaces();

            if (pos >= end)
                return {};

            if (*pos == '>')
            {
                ++pos;
                return std::make_pair (element, false);
            }

            if (*pos == '/')
            {
                ++pos;

                if (pos >= end || *pos != '>')
                    return {};

                ++pos;
                return std::make_pair (element, true);
            }

            if (! spaced || ++numAttributes > maxAttributesPerElement)
                return {};

            const auto attributeName = readName();

            if (! attributeName)
                return {};

            skipSpaces();

            if (pos >= end || *pos != '=')
                return {};

            ++pos;
            skipSpaces();
            const auto value = readQuotedValue();

            if (! value)
                return {};

            const juce::Identifier property (*attributeName);

            if (element.hasProperty (property))
                return {};

            element.setProperty (property, *value, nullptr);
        }
    }

    template <typename Visit>
    juce::ValueTree parseRootElement (Visit& visit)
    {
        juce::ValueTree root;
        std::vector<juce::ValueTree> open;

        for (;;)
        {
            const auto tag = readStartTag();

            if (! tag)
                return {};

            const auto& [element, closed] = *tag;

            // Self-closing elements count too: the writer refuses anything deeper, so a file
            // read here must never become one that cannot be written back.
            if ((int) open.size() >= maxNestingDepth || visit (element, open.size()))
                return {};

            if (open.empty())
                root = element;
            else
                open.back().appendChild (element, nullptr);

            if (! closed)
                open.push_back (element);

            // Content up to the next start tag, closing elements on the way.
            for (;;)
            {
                if (open.empty())
                    return root;

                if (! skipText() || pos >= end)
                    return {};

                if (startsWith ("</"))
                {
                    pos += 2;
                    const auto name = readName();

                    if (! name || *name != open.back().getType().toString())
                        return {};

                    skipSpaces();

                    if (pos >= end || *pos != '>')
                        return {};

                    ++pos;
                    open.pop_back();
                }
                else if (startsWith ("<!--"))
                {
                    pos += 4;

                    if (! skipPast ("-->"))
                        return {};
                }
                else if (startsWith ("<![CDATA["))
                {
                    pos += 9;

                    if (! skipPast ("]]>"))
                        return {};
                }
                else if (startsWith ("<?"))
                {
                    pos += 2;

                    if (! skipPast ("?>"))
                        return {};
                }
                else if (startsWith ("<!"))
                {
                    return {};
                }
                else
                {
                    break;
                }
            }
        }
    }
};

/** The length of the longest beginning that is UTF-8 as the standard defines it and holds no
    zero byte. The framework's own check also passes overlong forms and encoded surrogates, which
    its strings then measure and write out differently from the bytes they hold, so such a name
    or value would not survive the file being written again. */
size_t wellFormedLength (const char* text, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            if (lead == 0)
                return i;

            ++i;
            continue;
        }

        // The number of continuation bytes and the range of the first one (Unicode table 3-7).
        size_t numTrailing = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            numTrailing = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            numTrailing = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            numTrailing = 3;
        else
            return i;

        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
        else if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;

        if (size - i <= numTrailing || bytes[i + 1] < low || bytes[i + 1] > high)
            return i;

        for (size_t k = 2; k <= numTrailing; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return i;

        i += numTrailing + 1;
    }

    return size;
}

/** Up to one byte beyond maxFileSize, which tells an oversized file from one exactly at it;
    nothing when the file cannot be read. */
std::optional<juce::MemoryBlock> loadBoundedFile (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;

    in.readIntoMemoryBlock (bytes, (ssize_t) maxFileSize + 1);

    if (in.getStatus().failed())
        return {};

    return bytes;
}

} // namespace

juce::ValueTree parseXml (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxFileSize)
        return {};

    const auto* text = static_cast<const char*> (data);

    if (wellFormedLength (text, numBytes) != numBytes)
        return {};

    return TreeParser (text, numBytes).parseDocument();
}

juce::ValueTree readFile (const juce::File& file)
{
    // Never a pipe, socket or device, whatever its name: opening a pipe waits for a writer.
    if (! isRegularFile (file))
        return {};

    const auto bytes = loadBoundedFile (file);

    if (! bytes)
        return {};

    return parseXml (bytes->getData(), bytes->getSize());
}

bool holdsPatchNamed (const juce::File& file, const juce::String& name)
{
    // Checked first: reading a pipe waits for a writer that never comes.
    if (name.isEmpty() || ! isRegularFile (file))
        return false;

    return isPatchNamed (readFile (file), name);
}

bool isPatchNamed (const juce::ValueTree& patch, const juce::String& name)
{
    return name.isNotEmpty() && patch.hasType (patchID) && patch.getChildWithName (metaDataID)[nameID].toString() == name;
}

Standing judge (const juce::ValueTree& tree)
{
    if (! tree.hasType (patchID))
        return Standing::notOurs;

    const auto metadata = tree.getChildWithName (metaDataID);

    if (! metadata.isValid())
        return Standing::withoutMetadata;

    const auto required = { nameID, authorID, collectionID, notesID, categoryID, favID, instrumentID, typesID, timbresID };
    const auto complete = tree.getChildWithName (paramDataID).isValid()
        && std::all_of (required.begin(), required.end(), [&metadata] (const juce::Identifier& id)
                        { return metadata.hasProperty (id); })
        && metadata[collectionID].toString().isNotEmpty();

    if (complete)
        return Standing::usable;

    // Compared exactly, as every save writes it: a file that does not say it is ours is never taken for ours.
    return metadata[instrumentID].toString() == instrumentName ? Standing::damaged : Standing::notOurs;
}

bool beginsAsOurPatch (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return false;

    // Only as far as the bytes are text: a copy cut short may end in zeros or half a character.
    const auto* text = static_cast<const char*> (data);
    const auto readable = wellFormedLength (text, std::min (numBytes, beginningSize));
    bool ours = false;

    const auto visit = [&ours] (const juce::ValueTree& element, size_t depth)
    {
        if (depth == 0)
            return ! element.hasType (patchID);

        if (depth == 1 && element.hasType (metaDataID))
        {
            // As judge reads it: the root's first metadata says whose the patch is.
            ours = element[instrumentID].toString() == instrumentName;
            return true;
        }

        return false;
    };

    TreeParser (text, readable).parseDocument (visit);
    return ours;
}

bool isTooLargeToRead (const juce::File& file)
{
    return isRegularFile (file) && file.getSize() > (juce::int64) maxFileSize;
}

JudgedFile judgeFile (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    JudgedFile judged;

    // Not read at all: its beginning alone would take a whole patch of ours for a cut one.
    if (isTooLargeToRead (file))
    {
        judged.standing = Standing::tooLarge;
        return judged;
    }

    const auto bytes = loadBoundedFile (file);

    if (! bytes)
        return {};

    // Grown past the bound since its size was read.
    if (bytes->getSize() > maxFileSize)
    {
        judged.standing = Standing::tooLarge;
        return judged;
    }

    judged.tree = parseXml (bytes->getData(), bytes->getSize());

    if (judged.tree.isValid())
        judged.standing = judge (judged.tree);
    else if (beginsAsOurPatch (bytes->getData(), bytes->getSize()))
        judged.standing = Standing::damaged;

    return judged;
}

std::optional<float> readParameterValue (const juce::var& value)
{
    // A PARAM without its value names no value; 0 would be a guess.
    if (value.isVoid())
        return {};

    const auto number = (double) value;

    if (! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
        return {};

    return (float) number;
}
} // namespace PatchFile
