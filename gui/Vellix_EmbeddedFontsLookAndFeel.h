#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Serves the two faces compiled into the plug-in: a font asking for "Oswald" gets the
    embedded Oswald, one asking for "Sintony" the embedded sans that stands in for it (Asap,
    a freely licensed sans of the same build). Bold requests get the heavier cut.

    The editor's looks derive from this (or call typefaceFor from their own
    getTypefaceForFont), so every text drawn in either name uses the embedded face whatever
    the system has installed.
*/
class Vellix_EmbeddedFontsLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static inline const juce::String oswald { "Oswald" };
    static inline const juce::String sintony { "Sintony" };

    /** The embedded face for the font's name and style, or nullptr for any other name. */
    static juce::Typeface::Ptr typefaceFor (const juce::Font& font);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** A caret that blinks only in the focused box. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
};
