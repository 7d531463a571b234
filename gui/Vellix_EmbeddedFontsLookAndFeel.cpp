/*
 * Maps fonts requested by one of two names to typefaces built from font data compiled into the
 * binary, and leaves every other name to the framework's usual lookup. The four typefaces are
 * parsed together, once, the first time any of them is needed, and are then shared by every
 * instance of the look. The look also supplies the caret shown in text editors.
 */
#include "gui/Vellix_EmbeddedFontsLookAndFeel.h"

#include "gui/FocusCaret.h"

#include <VellixFonts.h>

namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// Keeping all four faces in one struct means the first request for any of them loads all four.
struct EmbeddedFaces
{
    juce::Typeface::Ptr oswaldRegular = load (VellixFonts::OswaldRegular_ttf, VellixFonts::OswaldRegular_ttfSize);
    juce::Typeface::Ptr oswaldBold = load (VellixFonts::OswaldSemiBold_ttf, VellixFonts::OswaldSemiBold_ttfSize);
    juce::Typeface::Ptr sansRegular = load (VellixFonts::AsapRegular_ttf, VellixFonts::AsapRegular_ttfSize);
    juce::Typeface::Ptr sansBold = load (VellixFonts::AsapBold_ttf, VellixFonts::AsapBold_ttfSize);
};

const EmbeddedFaces& faces()
{
    // Parsed once on first use, on the message thread that draws text.
    static const EmbeddedFaces loaded;
    return loaded;
}
} // namespace

juce::Typeface::Ptr Vellix_EmbeddedFontsLookAndFeel::typefaceFor (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    // The name match ignores case, so "oswald" also gets the embedded face; boldness is the only
    // style checked.
    if (name.equalsIgnoreCase (oswald))
        return font.isBold() ? faces().oswaldBold : faces().oswaldRegular;

    if (name.equalsIgnoreCase (sintony))
        return font.isBold() ? faces().sansBold : faces().sansRegular;

    // nullptr tells getTypefaceForFont to fall through to the framework's own lookup.
    return nullptr;
}

juce::Typeface::Ptr Vellix_EmbeddedFontsLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = typefaceFor (font))
        return face;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::CaretComponent* Vellix_EmbeddedFontsLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new FocusCaret (keyFocusOwner);
}
