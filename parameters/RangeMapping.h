#pragma once

/** Declares a range mapping pair with the shape of juce::NormalisableRange's remapping
    functions, (rangeStart, rangeEnd, value): denormalise<Name> and its inverse normalise<Name>.
*/
#define ZANDREL_DECLARE_RANGE_MAPPING(Type, Name)                             \
    Type denormalise##Name (Type rangeStart, Type rangeEnd, Type normalised); \
    Type normalise##Name (Type rangeStart, Type rangeEnd, Type value)
