#pragma once

#include "browser/ListboxSorter.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vellix::test
{
/** The framework's tree sort with a row comparison, reading both rows at each comparison: the
    order ListboxSorter::sortRows must give, which the tests compare it against. */
template <ListboxSorter::KeyComparison comparison>
struct TreeComparator
{
    int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
    {
        return comparison (ListboxSorter::RowKey::of (first), ListboxSorter::RowKey::of (second));
    }
};

using AtoZ = TreeComparator<ListboxSorter::compareAtoZ>;
using ZtoA = TreeComparator<ListboxSorter::compareZtoA>;
using Collection = TreeComparator<ListboxSorter::compareCollection>;
using Alpha = TreeComparator<ListboxSorter::compareAlpha>;
using Fav = TreeComparator<ListboxSorter::compareFav>;
} // namespace vellix::test
