/*
 * Builds each compiled-in reverb preset as XML text by pairing one row of the stored value table
 * with the parameter IDs, column by column, then parses that text into a ValueTree. The values are
 * written exactly as stored, so the text never depends on how floats are printed.
 */
#include "engine/ReverbPresets.h"

#include "parameters/ParameterIDs.h"

#include <array>

namespace ReverbPresets
{
namespace
{
constexpr int numSettings = 7;

/** Values as stored: decimal expansions of single-precision values, in the column order
    predelay, size, decay, modulation rate, modulation depth, damping, mix. */
constexpr std::array<std::array<const char*, numSettings>, numPresets> values { {
    { "0.07999999821186066", "0.0", "0.429999977350235", "1.919999957084656", "0.3499999940395355", "0.2799999713897705", "0.5" },
    { "0.0", "0.199999988079071", "0.3599999845027924", "0.7099999785423279", "0.2800000011920929", "-0.2800000309944153", "0.5" },
    { "0.07999999821186066", "0.6100000143051147", "0.449999988079071", "1.409999966621399", "0.25", "-0.4800000190734863", "0.4899999797344208" },
    { "0.09999999403953552", "0.699999988079071", "0.5899999737739563", "1.079999923706055", "0.2800000011920929", "0.2099999189376831", "0.4799999892711639" },
    { "0.01999999955296516", "0.3499999940395355", "0.9799999594688416", "2.43999981880188", "0.1499999910593033", "-0.2100000381469727", "0.5099999904632568" },
} };

// The pointer order must match the table's column order: entry i names the parameter whose value
// sits in column i of every row.
const std::array<const juce::String*, numSettings>& settingIDs()
{
    static const std::array<const juce::String*, numSettings> ids {
        &ParameterIDs::ReverbPreDelay, &ParameterIDs::ReverbSize, &ParameterIDs::ReverbDecay,
        &ParameterIDs::ReverbModFreq, &ParameterIDs::ReverbModDepth, &ParameterIDs::ReverbDamping,
        &ParameterIDs::ReverbMix
    };
    return ids;
}
} // namespace

juce::String getPresetText (int index)
{
    // An out-of-range index gives empty text, which createPresetTree then fails to parse, so it
    // returns an invalid tree.
    if (index < 0 || index >= numPresets)
        return {};

    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<savedParams>\n");

    // One PARAM line per setting, with the id and value attributes quoted verbatim.
    for (int i = 0; i < numSettings; ++i)
        text << "  <PARAM id=\"" << *settingIDs()[(size_t) i] << "\" value=\""
             << values[(size_t) index][(size_t) i] << "\"/>\n";

    text << "</savedParams>\n";
    return text;
}

juce::ValueTree createPresetTree (int index)
{
    // A failed parse yields a null pointer and falls through to the invalid tree below.
    if (const auto xml = juce::parseXML (getPresetText (index)))
        return juce::ValueTree::fromXml (*xml);

    return {};
}
} // namespace ReverbPresets
