/*
 * Checks that the embedded-fonts look and feel, installed as the process-wide default, turns the
 * family names "Oswald" and "Sintony" in plain and bold into faces built from the compiled-in font
 * data, and that it gives no face for an unknown name. Each face is checked two ways. Its measured
 * string width is compared with that of a typeface made straight from the same bytes. Its inked
 * pixel width, drawn into an image, is compared across families and against the fallback face.
 */
#include "gui/Vellix_EmbeddedFontsLookAndFeel.h"

#include <VellixFonts.h>

#include <gtest/gtest.h>

namespace
{
// Builds the typeface directly from the font bytes, without going through any look and feel, so
// its width is the reference the resolved font must match.
float widthWithFace (const juce::String& text, const void* data, int size, float height)
{
    auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return juce::Font (face).withHeight (height).getStringWidthFloat (text);
}

/** Draws the text into an image and returns the width of the inked columns. */
int inkedWidth (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 900, 80, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 60);
    }

    // Left starts past the last column and right before the first, so that text leaving no pixel
    // above alpha 100 gives -1 - 900 = -901, never a small plausible width.
    int left = image.getWidth(), right = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 100)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }
    return right - left;
}

/** The look as the process-wide default for one test, with a fresh typeface cache. */
class EmbeddedFonts : public ::testing::Test
{
protected:
    // The cache is cleared before the look becomes the default, so faces cached under an earlier
    // default cannot answer for these names.
    EmbeddedFonts()
    {
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    ~EmbeddedFonts() override
    {
        // The default is cleared in the destructor body, which runs before the member look is
        // destroyed; otherwise the default would point at a destroyed object.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    Vellix_EmbeddedFontsLookAndFeel look;
};

const juce::String sample { "Cutoff Resonance 440 Hz" };
} // namespace

TEST_F (EmbeddedFonts, BothNamesGiveTheEmbeddedFaces)
{
    struct Case
    {
        juce::String name;
        bool bold;
        const char* data;
        int size;
    };

    const Case cases[] {
        { "Oswald", false, VellixFonts::OswaldRegular_ttf, VellixFonts::OswaldRegular_ttfSize },
        { "Oswald", true, VellixFonts::OswaldSemiBold_ttf, VellixFonts::OswaldSemiBold_ttfSize },
        { "Sintony", false, VellixFonts::AsapRegular_ttf, VellixFonts::AsapRegular_ttfSize },
        { "Sintony", true, VellixFonts::AsapBold_ttf, VellixFonts::AsapBold_ttfSize },
    };

    for (const auto& c : cases)
    {
        const juce::Font font (c.name, 30.0f, c.bold ? juce::Font::bold : juce::Font::plain);
        const auto expected = widthWithFace (sample, c.data, c.size, 30.0f);
        // Equal widths within 0.01 at 30 points show that the name resolved to exactly these bytes
        // rather than to a similar face.
        EXPECT_NEAR (font.getStringWidthFloat (sample), expected, 0.01f) << c.name << (c.bold ? " bold" : "");
        EXPECT_EQ (Vellix_EmbeddedFontsLookAndFeel::typefaceFor (font)->getName(), juce::Typeface::createSystemTypefaceFor (c.data, (size_t) c.size)->getName());
    }

    // The two families differ, and neither is what an unknown name falls back to.
    const auto oswald = inkedWidth (juce::Font ("Oswald", 40.0f, juce::Font::plain), sample);
    const auto sintony = inkedWidth (juce::Font ("Sintony", 40.0f, juce::Font::plain), sample);
    const auto fallback = inkedWidth (juce::Font ("No Such Face Vellix", 40.0f, juce::Font::plain), sample);
    EXPECT_LT (oswald, sintony) << "Oswald is the condensed one";
    EXPECT_NE (oswald, fallback);
    EXPECT_NE (sintony, fallback);
    // An unknown name yields nullptr from typefaceFor, so the fallback face measured above must
    // come from somewhere other than this look.
    EXPECT_EQ (Vellix_EmbeddedFontsLookAndFeel::typefaceFor (juce::Font ("No Such Face Vellix", 20.0f, 0)), nullptr);
}
