#pragma once

#include "gui/Vellix_EmbeddedFontsLookAndFeel.h"

/** The editor-wide default look: dark grey pop-up menus with white text. As the default
    look it also serves the embedded faces to every font asked for by name, and builds the
    framework's own alerts (a file chooser's "File already exists"). */
class Vellix_LookAndFeel : public Vellix_EmbeddedFontsLookAndFeel
{
public:
    Vellix_LookAndFeel();
    ~Vellix_LookAndFeel() override = default;

    /** The framework's alert, laid out, in a native window made for its final size. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;
};
