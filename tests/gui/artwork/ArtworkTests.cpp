/*
 * Checks the generated interface artwork against its catalogue and its consumers: pictures in the
 * built archive, loose files, compiled-in resources and SVG icons, and the strips' frame-by-frame
 * content. The helpers find a catalogue entry, load its generated file, cut a strip into frames
 * and measure frames by pixel colour. An orange pointer's centroid gives a knob angle, a mean row
 * gives a wheel marker's height and bluish alpha gives a glow's strength. InstalledArchive
 * redirects the per-user folders for as long as it lives, so ImageHandler reads the freshly built
 * archive. Further tests run the generator twice for byte-identical output and check the layout
 * table's bounds and the background labels' sizes.
 */
#include "layout/Vellix_DisplayStrips.h"
#include "layout/Vellix_LayoutTable.h"
#include "gui/ImageHandler.h"
#include "parameters/ParameterValueTexts.h"
#include "support/LayoutHost.h"
#include "tools/artwork/ArtworkCatalogue.h"
#include "tools/artwork/ArtworkPainters.h"

#include <BinaryData.h>
#include <VellixFonts.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
using namespace vellix::artwork;

const juce::File artworkFolder { VELLIX_ARTWORK_DIR };
const juce::File imageArchive { VELLIX_IMAGE_ARCHIVE };

// Linear search that needs both the path and the destination to match, so the same path catalogued
// for another destination is not returned; an unmatched key throws rather than returning a
// reference to nothing.
const Picture& picture (const juce::String& path, Destination destination = Destination::archive)
{
    for (const auto& p : pictures())
        if (path == p.path && p.destination == destination)
            return p;

    throw std::runtime_error (("no picture " + path).toStdString());
}

juce::Image loadGenerated (const Picture& p)
{
    // Resolves the file as artwork folder, then the destination's subfolder, then the catalogue
    // path; a missing or unreadable file yields an invalid image, which callers assert against.
    return juce::ImageFileFormat::loadFrom (artworkFolder.getChildFile (folderFor (p.destination)).getChildFile (p.path));
}

juce::Image frameOf (const juce::Image& strip, int frameHeight, int frame)
{
    // Strips stack their frames vertically, so frame k is the full-width band starting at row k *
    // frameHeight; with frames 90 rows high, frame 3 covers rows 270 to 359.
    return strip.getClippedImage ({ 0, frame * frameHeight, strip.getWidth(), frameHeight });
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Comparing sizes first keeps the pixel loop inside both images.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

int distinctColours (const juce::Image& image)
{
    // Counts distinct ARGB values; callers require more than three so that a flat fill or a plain
    // two-tone placeholder fails.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

bool isOrange (juce::Colour c)
{
    // Strong red and opacity, mid green and little blue; the bounds pick out the pointer and
    // marker colour, not grey or white.
    return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 40 && c.getGreen() < 140 && c.getBlue() < 60;
}

/** The angle of the orange pointer inside the knob's cap, clockwise from 12 o'clock. */
double pointerAngle (const juce::Image& frame, float capRadius)
{
    // Takes the centroid of the orange pixels inside the cap, measured from the frame's centre,
    // with each pixel counted at its centre (+0.5).
    const auto cx = (double) frame.getWidth() * 0.5, cy = (double) frame.getHeight() * 0.5;
    double sx = 0.0, sy = 0.0;
    int n = 0;

    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (std::hypot (dx, dy) < capRadius && isOrange (frame.getPixelAt (x, y)))
            {
                sx += dx;
                sy += dy;
                ++n;
            }
        }

    // NaN marks a frame with no orange pixel in the cap; the knob test asserts against it before
    // comparing angles.
    if (n == 0)
        return std::nan ("");

    // The travel runs from 7 o'clock over the top to 5 o'clock; one turn up puts all of it
    // in one increasing range (1.2 pi .. 2.8 pi).
    return std::atan2 (sx, -sy) + juce::MathConstants<double>::twoPi;
}

// Sums opacity only over pixels whose blue exceeds 150, so the measure follows the glow's bluish
// light and ignores other opaque parts of the frame.
double totalAlpha (const juce::Image& frame)
{
    double sum = 0.0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            sum += frame.getPixelAt (x, y).getFloatAlpha() * (frame.getPixelAt (x, y).getBlue() > 150 ? 1.0 : 0.0);
    return sum;
}

/** Points the per-user folders at a temporary folder holding the built archive. */
class InstalledArchive
{
public:
    // Records each variable's old value and whether it was set at all before overwriting it, then
    // installs a copy of the built archive under the redirected data folder; the tmp folder is
    // created because TMPDIR now points at it.
    InstalledArchive()
    {
        root.createDirectory();
        for (const auto* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR" })
        {
            const char* old = std::getenv (name);
            saved.emplace_back (name, old != nullptr ? juce::String (old) : juce::String());
            hadValue.push_back (old != nullptr);
        }
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CACHE_HOME", root.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TMPDIR", root.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
        root.getChildFile ("tmp").createDirectory();
        const auto target = root.getChildFile ("data/Zandrel/Vellix/data.cpt5");
        target.getParentDirectory().createDirectory();
        imageArchive.copyFileTo (target);
    }

    // An originally unset variable is unset again rather than set to an empty string, and the
    // whole temporary tree is removed afterwards.
    ~InstalledArchive()
    {
        for (size_t i = 0; i < saved.size(); ++i)
        {
            if (hadValue[i])
                ::setenv (saved[i].first.toRawUTF8(), saved[i].second.toRawUTF8(), 1);
            else
                ::unsetenv (saved[i].first.toRawUTF8());
        }
        root.deleteRecursively();
    }

private:
    // Members are initialised before the constructor body runs, so this folder lies in the system
    // temp folder as it was before TMPDIR is redirected.
    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-artwork", "") };
    // Parallel to hadValue: entry i of each describes the same variable.
    std::vector<std::pair<juce::String, juce::String>> saved;
    std::vector<bool> hadValue;
};

/** Every literal image key the product's sources pass to getImage. */
juce::StringArray keysAskedForInSources()
{
    // Scans the product's source folders for the literal text getImage (" and takes everything up
    // to the next quote as a key; keys built at run time or written with other spacing are not
    // collected.
    juce::StringArray keys;
    const juce::File source { VELLIX_SOURCE_DIR };

    for (const auto* folder : { "gui", "editor", "browser", "plugin" })
        for (const auto& file : source.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            auto text = file.loadFileAsString();
            // The next search starts one character past the previous match, so every occurrence in
            // a file is visited once.
            for (auto at = text.indexOf ("getImage (\""); at >= 0; at = text.indexOf (at + 1, "getImage (\""))
            {
                const auto start = at + (int) std::strlen ("getImage (\"");
                keys.addIfNotAlreadyThere (text.substring (start, text.indexOfChar (start, '"')));
            }
        }

    return keys;
}
} // namespace

// Gathers keys from the sources, the archive catalogue and the display strips, then loads each
// through ImageHandler from the installed archive; a source key missing from the catalogue makes
// picture() throw.
TEST (Artwork, TheArchiveHoldsEveryKeyTheInterfaceAsksForWithWholeFrames)
{
    InstalledArchive installed;
    const ImageHandler images;

    juce::StringArray keys = keysAskedForInSources();
    for (const auto& p : pictures())
        if (p.destination == Destination::archive)
            keys.addIfNotAlreadyThere (p.path);
    for (const auto& strip : Vellix_DisplayStrips::strips())
        keys.addIfNotAlreadyThere (strip.key);

    // A floor on the key count catches a scan or catalogue that silently found nothing.
    EXPECT_GE (keys.size(), 55);

    for (const auto& key : keys)
    {
        const auto image = images.getImage (key);
        ASSERT_TRUE (image.isValid()) << key;

        const auto& p = picture (key);
        EXPECT_EQ (image.getWidth(), p.frameWidth) << key;
        // The height must split into whole frames: 100 frames of 80 rows need exactly 8000 rows.
        EXPECT_EQ (image.getHeight() % p.numFrames, 0) << key << ": " << image.getHeight() << " rows in " << p.numFrames << " frames";
        EXPECT_EQ (image.getHeight() / p.numFrames, p.frameHeight) << key;
        EXPECT_GT (distinctColours (image), 3) << key << " is a flat placeholder";
    }

    // Bounds the built archive at 16 MiB.
    EXPECT_LT (imageArchive.getSize(), 16 * 1024 * 1024) << "the archive should stay a few megabytes";
}

// Pictures that are not in the archive are read straight from the generator's output folder, and
// the compiled-in ones must also exist as resources.
TEST (Artwork, LooseAndCompiledInPicturesExist)
{
    for (const auto& p : pictures())
    {
        if (p.destination == Destination::archive)
            continue;

        const auto image = loadGenerated (p);
        ASSERT_TRUE (image.isValid()) << p.path;
        EXPECT_EQ (image.getWidth(), p.frameWidth) << p.path;
        EXPECT_EQ (image.getHeight(), p.frameHeight * p.numFrames) << p.path;
        EXPECT_GT (distinctColours (image), 3) << p.path;

        if (p.destination == Destination::binary)
        {
            // The resource names are the file names without '-' and with '_' for '.'.
            const auto resource = juce::String (p.path).removeCharacters ("- ").replaceCharacter ('.', '_');
            // Name mapping traced: "knob-glow.png" loses its hyphen to give "knobglow.png", then
            // the dot becomes "knobglow_png".
            int size = 0;
            EXPECT_NE (BinaryData::getNamedResource (resource.toRawUTF8(), size), nullptr) << resource;
            EXPECT_GT (size, 100) << resource;
        }
    }

    // Each SVG icon must be embedded, parse into a Drawable and have non-empty bounds.
    for (const auto& name : svgIcons())
    {
        const auto resource = name.removeCharacters ("-").replaceCharacter ('.', '_');
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << resource;

        auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
        ASSERT_NE (drawable, nullptr) << name << " does not parse";
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << name;
    }
}

// Each knob strip's pointer must turn strictly clockwise from frame to frame, neighbouring frames
// must differ, and the ends must sit within 0.08 rad of the travel's start and end angles.
TEST (Artwork, KnobPointersTurnOneWayOverTheTravel)
{
    struct Case
    {
        const char* key;
        float capRadius;
    };

    for (const auto& c : { Case { "3D/vellix-small-knob.png", 27.0f }, Case { "3D/vellix-big-knob.png", 43.0f } })
    {
        const auto& p = picture (c.key);
        const auto strip = loadGenerated (p);
        ASSERT_TRUE (strip.isValid()) << c.key;

        // Every angle returned lies above 1 after the added turn, so -1 lets frame 0 pass the
        // comparison.
        auto previous = -1.0;
        for (int i = 0; i < p.numFrames; ++i)
        {
            const auto frame = frameOf (strip, p.frameHeight, i);
            const auto angle = pointerAngle (frame, c.capRadius);
            ASSERT_FALSE (std::isnan (angle)) << c.key << " frame " << i << " has no pointer";
            EXPECT_GT (angle, previous) << c.key << " frame " << i;
            previous = angle;

            if (i > 0)
            {
                EXPECT_FALSE (samePixels (frame, frameOf (strip, p.frameHeight, i - 1))) << c.key << " frames " << i - 1 << " and " << i;
            }
        }

        // The travel is the framework's rotary range: 7 o'clock to 5 o'clock.
        EXPECT_NEAR (pointerAngle (frameOf (strip, p.frameHeight, 0), c.capRadius), knobStartAngle, 0.08);
        EXPECT_NEAR (pointerAngle (frameOf (strip, p.frameHeight, p.numFrames - 1), c.capRadius), knobEndAngle, 0.08);
    }
}

// Image rows grow downwards, so a rising marker means a smaller mean row of orange pixels in each
// successive frame; starting from 1e9 lets frame 0 pass.
TEST (Artwork, TheTransposeWheelsMarkerRisesWithTheValue)
{
    const auto& p = picture ("3D/vellix-transpose-wheel.png");
    const auto strip = loadGenerated (p);

    auto previous = 1.0e9;
    for (int i = 0; i < p.numFrames; ++i)
    {
        const auto frame = frameOf (strip, p.frameHeight, i);
        double sum = 0.0;
        int n = 0;
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
                if (isOrange (frame.getPixelAt (x, y)))
                {
                    sum += y;
                    ++n;
                }

        ASSERT_GT (n, 0) << "frame " << i;
        EXPECT_LT (sum / n, previous) << "frame " << i;
        previous = sum / n;
    }
}

// Samples frames 0, 3, ... 99, 34 in all, and requires the bluish opacity to grow strictly from
// one sample to the next.
TEST (Artwork, GlowsGrowWithTheFrame)
{
    for (const auto* key : { "3D/vellix-smallknob-glow-dark.png", "3D/vellix-bigknob-glow-dark.png", "3D/vellix-faders/fader-internal-long-glow.png" })
    {
        const auto& p = picture (key);
        const auto strip = loadGenerated (p);
        ASSERT_EQ (p.numFrames, 100);

        auto previous = -1.0;
        for (int i = 0; i < p.numFrames; i += 3)
        {
            const auto amount = totalAlpha (frameOf (strip, p.frameHeight, i));
            EXPECT_GT (amount, previous) << key << " frame " << i;
            previous = amount;
        }
    }
}

// Display strips index their frames from each control's lowest value: the note strip starts at
// note 21, so note 60 is frame 60 - 21 = 39.
TEST (Artwork, DisplayFramesShowWhatTheParametersPrint)
{
    vellix::test::LayoutHost host;
    const auto texts = textsFromParameters();

    // Converts a plain value to the parameter's normalised range and asks the parameter for its
    // own text, so the frames are compared with what the parameter prints.
    const auto parameterText = [&] (const char* id, int value)
    {
        auto& parameter = host.parameter (id);
        return parameter.getText (parameter.convertTo0to1 ((float) value), 64);
    };

    const auto& bend = texts.displayFrames.at ("3D/vellix-displays/bend-range.png");
    ASSERT_EQ (bend.size(), 24);
    EXPECT_EQ (bend[0], "1");
    EXPECT_EQ (bend[23], "24");

    const auto& voices = texts.displayFrames.at ("3D/vellix-displays/polyphony.png");
    ASSERT_EQ (voices.size(), 6);
    EXPECT_EQ (voices[5], parameterText ("Polyphony", 6));

    const auto& keys = texts.displayFrames.at ("3D/vellix-displays/note-mode-wide.png");
    ASSERT_EQ (keys.size(), 49);
    for (int k = 0; k <= 48; ++k)
        EXPECT_EQ (keys[k], ParameterValueTexts::randomiseKeyText (k)) << k;
    EXPECT_EQ (keys[14], "C# Harmonic Minor");

    const auto& velocities = texts.displayFrames.at ("3D/vellix-displays/velo-mode.png");
    ASSERT_EQ (velocities.size(), 128);
    for (int v = 0; v <= 127; ++v)
        EXPECT_EQ (velocities[v], parameterText ("Step1Velocity", v));

    const auto& notes = texts.displayFrames.at ("3D/vellix-displays/note-mode.png");
    ASSERT_EQ (notes.size(), 108);
    EXPECT_EQ (notes[0], "A0"); // note 21
    EXPECT_EQ (notes[39], "C4"); // note 60
    EXPECT_EQ (notes[107], "G#9"); // note 128

    EXPECT_EQ (texts.displayFrames.at ("3D/vellix-displays/reverb-preset.png"), Vellix_DisplayStrips::reverbPresetMenuItems());

    // Every strip's frames differ from their neighbours, and the built strips are the ones
    // these texts draw.
    for (const auto& strip : Vellix_DisplayStrips::strips())
    {
        const auto& p = picture (strip.key);
        EXPECT_EQ (p.numFrames, strip.numFrames) << strip.key;
        const auto built = loadGenerated (p);
        ASSERT_TRUE (built.isValid()) << strip.key;

        for (int i = 1; i < p.numFrames; ++i)
            EXPECT_FALSE (samePixels (frameOf (built, p.frameHeight, i), frameOf (built, p.frameHeight, i - 1)))
                << strip.key << " frames " << i - 1 << " and " << i;
    }
}

// Runs the generator twice into separate folders with the source fonts; every file of the first
// run must match the second byte for byte and also match the build's artwork folder.
TEST (Artwork, TheGeneratorDrawsTheSameBytesEveryRun)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-artwork-run", "");
    const juce::File tool { VELLIX_ARTWORK_TOOL };
    const auto fonts = juce::File (VELLIX_SOURCE_DIR).getChildFile ("resources/fonts");

    for (const auto* run : { "a", "b" })
    {
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { tool.getFullPathName(), temp.getChildFile (run).getFullPathName(), fonts.getFullPathName() }));
        // Reading all output waits for the tool to finish, so the exit code is final when checked.
        process.readAllProcessOutput();
        ASSERT_EQ (process.getExitCode(), 0u);
    }

    const auto files = temp.getChildFile ("a").findChildFiles (juce::File::findFiles, true);
    // At least 91 files guards against a run that writes little or nothing yet trivially compares
    // equal.
    EXPECT_GT (files.size(), 90);

    for (const auto& file : files)
    {
        const auto relative = file.getRelativePathFrom (temp.getChildFile ("a"));
        const auto other = temp.getChildFile ("b").getChildFile (relative);
        const auto built = artworkFolder.getChildFile (relative);
        EXPECT_TRUE (file.hasIdenticalContentTo (other)) << relative;
        EXPECT_TRUE (file.hasIdenticalContentTo (built)) << relative << " differs from the build's";
    }

    temp.deleteRecursively();
}

// Each key may appear only once, find must return that very entry, and any control with a width
// must lie inside the extended view.
TEST (LayoutTable, EveryControlHasOneKeyAndLiesInTheView)
{
    namespace layout = Vellix_LayoutTable;
    std::set<juce::String> keys;
    const juce::Rectangle<int> view (0, 0, layout::viewWidth, layout::extendedViewHeight);

    for (const auto& e : layout::controls())
    {
        EXPECT_TRUE (keys.insert (e.key).second) << "duplicate " << e.key;
        // The keyboard reaches two rows past the view's bottom, as its holder gives it.
        if (e.width > 0)
        {
            // The view is grown by two rows to admit the keyboard.
            EXPECT_TRUE (view.withHeight (view.getHeight() + 2).contains (e.bounds())) << e.key;
        }
        EXPECT_EQ (layout::find (e.key), &e);
    }

    // The step rows come from the column centres.
    EXPECT_EQ (layout::find ("Step1Note")->bounds(), juce::Rectangle<int> (950, 1131, 71, 347));
    EXPECT_EQ (layout::find ("Step16Velocity")->bounds(), juce::Rectangle<int> (2018, 1129, 71, 347));
    EXPECT_EQ (layout::find ("Step5Light")->bounds(), juce::Rectangle<int> (1262, 1436, 20, 20));

    // The effects strip disappears in the collapsed view; the main section moves up.
    EXPECT_TRUE (layout::inCollapsedView (*layout::find ("DelayTimeL")).isEmpty());
    EXPECT_EQ (layout::inCollapsedView (*layout::find ("VCFFreq")), juce::Rectangle<int> (1405, 188, 71, 394));

    // An even overlay width moves the overlay one pixel right.
    EXPECT_EQ (layout::lengthOverlayBounds (8, true), juce::Rectangle<int> (1532, 1192, 550, 263));
    EXPECT_EQ (layout::lengthOverlayBounds (8, false), juce::Rectangle<int> (1532, 822, 550, 263));
    // Width 16 gives no overlay.
    EXPECT_TRUE (layout::lengthOverlayBounds (16, true).isEmpty());
}

namespace
{
// At the default window width the 2579-wide artwork is drawn at 1185/2579 (about 0.459), so a
// label's font must be at least 8 / 0.459, about 17.4 pixels, in both the sequencer-shown and
// sequencer-hidden layouts.
TEST (BackgroundLabels, EveryLabelIsAtLeastEightPixelsHighAtTheDefaultWindowWidth)
{
    using namespace vellix::artwork;
    const Fonts fonts { juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldRegular_ttf, (size_t) VellixFonts::OswaldRegular_ttfSize),
                        juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldSemiBold_ttf, (size_t) VellixFonts::OswaldSemiBold_ttfSize),
                        juce::Typeface::createSystemTypefaceFor (VellixFonts::AsapRegular_ttf, (size_t) VellixFonts::AsapRegular_ttfSize) };
    const auto texts = textsFromParameters();
    constexpr float defaultScale = 1185.0f / 2579.0f;

    for (const auto sequencerShown : { false, true })
    {
        const auto labels = backgroundLabels (sequencerShown, fonts, texts);
        ASSERT_GT (labels.size(), 50u);

        for (const auto& label : labels)
        {
            EXPECT_GE (label.fontHeight * defaultScale, 8.0f) << label.text << " at " << label.area.toString();
            // Each label's area must also be at least as tall as its font, so the text fits
            // vertically.
            EXPECT_GE (label.area.getHeight(), label.fontHeight) << label.text;
        }
    }
}
} // namespace
