/*
 * Keeps one replaceable modifier-key source in a function-local static, which is consulted before
 * the real-time state.
 */
#include "gui/CurrentModifiers.h"

namespace zandrel::gui
{
namespace
{
std::function<juce::ModifierKeys()>& modifiersSource()
{
    static std::function<juce::ModifierKeys()> source;
    return source;
}
} // namespace

juce::ModifierKeys getCurrentModifiers()
{
    // An empty function compares equal to nullptr, so clearing the source restores real-time
    // reading.
    if (const auto& source = modifiersSource(); source != nullptr)
        return source();

    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

void setCurrentModifiersSource (std::function<juce::ModifierKeys()> source)
{
    modifiersSource() = std::move (source);
}
} // namespace zandrel::gui
