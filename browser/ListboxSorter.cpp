#include "browser/ListboxSorter.h"

#include "patchlibrary/PatchBrowserIDs.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace ListboxSorter
{
RowKey RowKey::of (const juce::ValueTree& row)
{
    RowKey key;
    const auto type = row.getType().toString();
    key.lowerName = type.toLowerCase();
    key.hasNameKey = makeNameKey (type, key.nameKey);
    key.isAll = type == noFilterID.toString();

    if (const auto* order = row.getPropertyPointer (colOrderID))
    {
        key.hasColOrder = true;
        key.colOrder = (int) *order;
    }

    if (const auto* alpha = row.getPropertyPointer (alphaID))
    {
        key.hasAlpha = true;
        key.alpha = (int) *alpha;
    }

    key.favourite = (bool) row[favID];
    return key;
}

int compareNames (const juce::String& lowerFirst, const juce::String& lowerSecond)
{
    return lowerFirst.compareNatural (lowerSecond);
}

namespace
{
bool isSpace (unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isDigit (unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The byte classes in compareNames' order: the end of the name, a run of whitespace, other
// characters by code, a number, letters ignoring case.
constexpr unsigned char spaceByte = 0x01;
constexpr unsigned char runEndByte = 0x01; // ends a number's digits, below every digit
constexpr unsigned char otherBase = 0x01; // + code (0x01 to 0x7f)
constexpr unsigned char zeroLedNumber = 0x81;
constexpr unsigned char numberBase = 0x81; // + digit count, for numbers without a leading 0
constexpr int maxDigits = 0x3e;
constexpr unsigned char letterBase = 0xc0; // + letter index
} // namespace

bool makeNameKey (const juce::String& name, std::string& key)
{
    key.clear();
    const auto* p = reinterpret_cast<const unsigned char*> (name.toRawUTF8());

    // Whitespace before the first character never counts.
    while (isSpace (*p))
        ++p;

    while (*p != 0)
    {
        const auto c = *p;

        if (c >= 0x80)
            return false;

        if (isSpace (c))
        {
            // A run of whitespace compares as one character, below all others.
            while (isSpace (*p))
                ++p;

            key += (char) spaceByte;
            continue;
        }

        if (isDigit (c))
        {
            // Numbers with a leading zero compare digit by digit, the shorter first when one
            // is the start of the other; others by length, then digit by digit.
            const auto* start = p;

            while (isDigit (*p))
                ++p;

            const auto numDigits = (int) (p - start);

            if (c == '0')
                key += (char) zeroLedNumber;
            else if (numDigits <= maxDigits)
                key += (char) (numberBase + numDigits);
            else
                return false;

            key.append (reinterpret_cast<const char*> (start), (size_t) numDigits);
            key += (char) runEndByte;
            continue;
        }

        if (c >= 'a' && c <= 'z')
            key += (char) (letterBase + (c - 'a'));
        else if (c >= 'A' && c <= 'Z')
            key += (char) (letterBase + (c - 'A'));
        else
            key += (char) (otherBase + c);

        ++p;
    }

    return true;
}

// Byte keys answer as compareNames does (see makeNameKey), without walking two strings of
// characters; a name without one is compared by compareNames against any other.
static int compareRowNames (const RowKey& first, const RowKey& second)
{
    if (first.hasNameKey && second.hasNameKey)
        return first.nameKey.compare (second.nameKey);

    return compareNames (first.lowerName, second.lowerName);
}

static int allFirst (const RowKey& first, const RowKey& second)
{
    if (first.isAll)
        return -1;

    if (second.isAll)
        return 1;

    return 0;
}

int compareAtoZ (const RowKey& first, const RowKey& second)
{
    if (const auto all = allFirst (first, second); all != 0)
        return all;

    return compareRowNames (first, second);
}

int compareZtoA (const RowKey& first, const RowKey& second)
{
    if (const auto all = allFirst (first, second); all != 0)
        return all;

    return compareRowNames (second, first);
}

int compareCollection (const RowKey& first, const RowKey& second)
{
    if (const auto all = allFirst (first, second); all != 0)
        return all;

    if (first.hasColOrder && second.hasColOrder)
        return first.colOrder < second.colOrder ? -1 : 1;

    if (first.hasColOrder != second.hasColOrder)
        return first.hasColOrder ? -1 : 1;

    return compareRowNames (first, second);
}

int compareAlpha (const RowKey& first, const RowKey& second)
{
    if (first.hasAlpha && second.hasAlpha)
        return first.alpha < second.alpha ? -1 : 1;

    if (first.hasAlpha != second.hasAlpha)
        return first.hasAlpha ? -1 : 1;

    return compareRowNames (first, second);
}

int compareFav (const RowKey& first, const RowKey& second)
{
    if (first.favourite != second.favourite)
        return first.favourite ? -1 : 1;

    return compareRowNames (first, second);
}

KeyComparison forPatchSortId (int sortId)
{
    switch (sortId)
    {
        case 1:
            return compareAtoZ;
        case 2:
            return compareZtoA;
        case 3:
            return compareFav;
        case 4:
            return compareAlpha;
        default:
            return nullptr;
    }
}

void sortRows (juce::ValueTree& rows, KeyComparison comparison)
{
    const auto numRows = rows.getNumChildren();
    std::vector<juce::ValueTree> trees;
    std::vector<RowKey> keys;
    trees.reserve ((size_t) numRows);
    keys.reserve ((size_t) numRows);

    for (const auto& row : rows)
    {
        trees.push_back (row);
        keys.push_back (RowKey::of (row));
    }

    // juce::ValueTree::sort is std::sort over the rows in their order, asking the comparator
    // the same questions: given the same answers it leaves equal rows in the same order.
    std::vector<int> order ((size_t) numRows);
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(), [&keys, comparison] (int a, int b)
               { return comparison (keys[(size_t) a], keys[(size_t) b]) < 0; });

    if (std::is_sorted (order.begin(), order.end()))
        return;

    rows.removeAllChildren (nullptr);

    for (const auto index : order)
        rows.appendChild (trees[(size_t) index], nullptr);
}

void sortPatchRows (juce::ValueTree& rows, int sortId)
{
    if (const auto comparison = forPatchSortId (sortId))
        sortRows (rows, comparison);
}
} // namespace ListboxSorter
