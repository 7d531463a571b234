#include "gui/Vellix_LookAndFeel.h"

#include "layout/StyleSheet.h"

Vellix_LookAndFeel::Vellix_LookAndFeel()
{
    getCurrentColourScheme().setUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground, StyleSheet::DarkGrey);
    setColour (juce::PopupMenu::backgroundColourId, StyleSheet::DarkGrey);
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colours::white);
}

juce::AlertWindow* Vellix_LookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType icon,
                                                          int numButtons, juce::Component* associatedComponent)
{
    auto* alert = Vellix_EmbeddedFontsLookAndFeel::createAlertWindow (title, message, button1, button2, button3, icon,
                                                                      numButtons, associatedComponent);

    // The framework gives an alert its native window as it starts building it, then asks that
    // window for a size for the message alone, for each button added and for the margins, all
    // before showing it. A window manager may carry those requests out after the window shows,
    // and the window takes each one's size: the question came up sized for its message,
    // without its buttons. A native window made afresh has no size to take but its final one.
    if (alert != nullptr && alert->isOnDesktop())
    {
        alert->removeFromDesktop();
        alert->addToDesktop();
    }

    return alert;
}
