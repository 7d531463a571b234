#include "browser/ListboxSorter.h"

#include "patchlibrary/PatchBrowserIDs.h"

namespace ListboxSorter
{
RowKey RowKey::of (const juce::ValueTree& row)
{
    RowKey key;
    const auto type = row.getType().toString();
    key.lowerName = type.toLowerCase();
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

    return compareNames (first.lowerName, second.lowerName);
}

int compareZtoA (const RowKey& first, const RowKey& second)
{
    if (const auto all = allFirst (first, second); all != 0)
        return all;

    return compareNames (second.lowerName, first.lowerName);
}

int compareCollection (const RowKey& first, const RowKey& second)
{
    if (const auto all = allFirst (first, second); all != 0)
        return all;

    if (first.hasColOrder && second.hasColOrder)
        return first.colOrder < second.colOrder ? -1 : 1;

    if (first.hasColOrder != second.hasColOrder)
        return first.hasColOrder ? -1 : 1;

    return compareNames (first.lowerName, second.lowerName);
}

int compareAlpha (const RowKey& first, const RowKey& second)
{
    if (first.hasAlpha && second.hasAlpha)
        return first.alpha < second.alpha ? -1 : 1;

    if (first.hasAlpha != second.hasAlpha)
        return first.hasAlpha ? -1 : 1;

    return compareNames (first.lowerName, second.lowerName);
}

int compareFav (const RowKey& first, const RowKey& second)
{
    if (first.favourite != second.favourite)
        return first.favourite ? -1 : 1;

    return compareNames (first.lowerName, second.lowerName);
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

void sortPatchRows (juce::ValueTree& rows, int sortId)
{
    switch (sortId)
    {
        case 1:
        {
            AtoZ c;
            rows.sort (c, nullptr, false);
            break;
        }
        case 2:
        {
            ZtoA c;
            rows.sort (c, nullptr, false);
            break;
        }
        case 3:
        {
            Fav c;
            rows.sort (c, nullptr, false);
            break;
        }
        case 4:
        {
            Alpha c;
            rows.sort (c, nullptr, false);
            break;
        }
        default:
            break;
    }
}
} // namespace ListboxSorter
