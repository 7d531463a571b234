// vellixartwork: draws every picture of the interface, reproducibly, from the layout table and
// the parameters' own texts.
//
//     vellixartwork <output-folder> <fonts-folder>
//
// writes <output-folder>/archive (packed into data.cpt5), /loose (installed beside it),
// /binary (compiled into the plug-in) and contact-sheet.png (every picture with its key).

#include "layout/Vellix_LayoutTable.h"
#include "tools/artwork/ArtworkPainters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#include <png.h>

namespace
{
using namespace vellix::artwork;

// Reads the whole font file and registers it as a typeface from memory. It returns a null pointer
// when the file cannot be read, and main checks that for each of the three faces before anything
// is painted.
juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Returns true both when the bytes on disk already match (nothing is written) and when the
// replacement succeeds. It returns false only when the write itself fails.
bool writeIfChanged (const juce::File& file, const juce::MemoryBlock& data)
{
    // Unchanged files keep their time stamps, so nothing downstream rebuilds for them.
    juce::MemoryBlock old;
    if (file.existsAsFile() && file.loadFileAsData (old) && old == data)
        return true;

    // Catalogue paths reach several folders deep, such as 3D/vellix-displays/, so the folder chain
    // is created before the file is replaced.
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (data.getData(), data.getSize());
}

/** Writes rows of 8-bit RGB or RGBA as a PNG without row filters. Nothing here needs a
    destructor, so libpng's error jump skips none. */
bool writeUnfilteredPng (juce::MemoryOutputStream& out, const png_byte* rows, int width, int height, bool hasAlpha)
{
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;

    // libpng jumps back here with a non-zero value after an error in any later call. The same exit
    // also handles a struct that could not be created, destroying whatever was made and reporting
    // false.
    if (info == nullptr || setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }

    // Encoded bytes go through a callback that appends each chunk to the memory stream. The flush
    // callback is empty because a memory stream has nothing to flush.
    png_set_write_fn (
        png, &out, [] (png_structp p, png_bytep data, png_size_t size)
        { static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (p))->write (data, size); },
        [] (png_structp) {});

    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level (png, 9);
    png_write_info (png, info);

    // Rows are packed with no padding, 3 bytes per pixel for RGB and 4 for RGBA. A 160-wide RGBA
    // strip therefore has a 640-byte stride, which matches the buffer encodePng fills.
    const auto stride = (size_t) width * (hasAlpha ? 4 : 3);

    for (int y = 0; y < height; ++y)
        png_write_row (png, rows + stride * (size_t) y);

    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return true;
}

/** PNG without row filters: the editor decodes its pictures while a musician waits for it, and
    unfiltered rows decode more than twice as fast, while deflate at its best keeps the files
    smaller than the framework's filtered ones. Straight (not premultiplied) colours, as PNG
    holds them. */
juce::MemoryBlock encodePng (const juce::Image& image)
{
    // The faces and the contact sheet are made as RGB images and come out as 3-channel PNGs.
    // Images with an alpha channel become RGBA.
    const auto hasAlpha = image.hasAlphaChannel();
    const auto channels = hasAlpha ? 4 : 3;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // One tightly packed buffer of width × height × channels bytes. For a 160 × 20320 strip with
    // alpha that is 13,004,800 bytes.
    std::vector<png_byte> rows ((size_t) (image.getWidth() * image.getHeight() * channels));

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // getPixelColour hands back unpremultiplied components, so the bytes can be copied
            // into the PNG as they are.
            const auto colour = pixels.getPixelColour (x, y);
            auto* p = rows.data() + (size_t) ((y * image.getWidth() + x) * channels);
            p[0] = colour.getRed();
            p[1] = colour.getGreen();
            p[2] = colour.getBlue();

            if (hasAlpha)
                p[3] = colour.getAlpha();
        }
    }

    juce::MemoryOutputStream out;

    // An encoding failure yields an empty block, and main counts that as a failed write.
    if (! writeUnfilteredPng (out, rows.data(), image.getWidth(), image.getHeight(), hasAlpha))
        return {};

    return out.getMemoryBlock();
}

// --- The face: the pictures put together as the editor shows them ----------------------------

using PictureMap = std::map<juce::String, juce::Image>;

// Cuts one frame out of a painted strip, taking the size and frame count from the first catalogue
// entry with this path and clamping the index to the strip. For the big knob (160 × 160, 127
// frames), frame 80 is the rectangle starting at y = 12800, and asking for frame 200 gives frame
// 126. A path missing from the catalogue throws std::runtime_error carrying the key. A path not
// yet painted throws from map::at.
juce::Image frameOf (const PictureMap& images, const juce::String& key, int frame)
{
    const auto& p = [&]() -> const Picture&
    {
        for (const auto& candidate : pictures())
            if (key == candidate.path)
                return candidate;
        throw std::runtime_error (key.toStdString());
    }();
    return images.at (key).getClippedImage ({ 0, juce::jlimit (0, p.numFrames - 1, frame) * p.frameHeight, p.frameWidth, p.frameHeight });
}

// Returns the colour name for a vertical fader's cap, which drawFace splices into
// 3D/vellix-fader-caps/fader-cap-<name>.png. Any key starting with "Step" gets orange-dark before
// the table is consulted, and keys missing from the table get white; "VCFFreq", for example, gives
// green-dark. Every name this can return has a matching cap in the catalogue.
juce::String capFor (const juce::String& key)
{
    static const std::map<juce::String, juce::String> caps {
        { "PPCLfoRate", "white" },
        { "Portamento", "white" },
        { "SineLfo", "pink" },
        { "SquareLfo", "pink" },
        { "VCO1FmShDepth", "yellow" },
        { "VCOEnvDepth", "red" },
        { "VCO1PulseWidth", "blue" },
        { "PwmLfoDepth", "pink" },
        { "PwmEnvDepth", "red" },
        { "LFOFreq", "pink" },
        { "NoiseAmp", "white" },
        { "SawAmp", "green" },
        { "PulseAmp", "blue" },
        { "SubOscAmp", "orange" },
        { "VCFFreq", "green-dark" },
        { "VCFResonance", "green-dark" },
        { "VCFModDepth", "yellow" },
        { "VCFLfoModDepth", "pink" },
        { "VCFEnvModDepth", "red" },
        { "VCFVelocity", "purple" },
        { "VCAGain", "white" },
        { "VCAModAmount", "red" },
        { "VCAVelocity", "purple" },
        { "ADSRAttack", "red" },
        { "ADSRDecay", "red" },
        { "ADSRSustain", "red" },
        { "ADSRRelease", "red" },
    };
    if (key.startsWith ("Step"))
        return "orange-dark";
    const auto found = caps.find (key);
    return found != caps.end() ? found->second : "white";
}

// Picks the strip a toggle is drawn from by testing its key in order, so the first match wins. For
// "XLfoWave3" the last character selects xlfo-waveform-3-orange.png. Keys ending in "Lock" get the
// single-frame open lock, and anything unmatched falls back to the orange switch.
juce::String toggleImageFor (const juce::String& key)
{
    if (key.startsWith ("XLfoWave"))
        return "3D/vellix-xlfo-waveforms/xlfo-waveform-" + key.getLastCharacters (1) + "-orange.png";
    if (key.endsWith ("Lock") || key == "bendRangeLock")
        return "Lock-open-39x39.png";
    if (key == "PPCSync" || key == "LFOSync" || key == "DelaySync")
        return "3D/vellix-icons/vellix-sync-icon-orange.png";
    if (key == "LFORetrigger")
        return "3D/vellix-icons/vellix-retrig-icon-orange.png";
    if (key == "DelayPPMode")
        return "3D/vellix-icons/vellix-crossfeed-icon-orange.png";
    if (key == "DelayTimeSync")
        return "3D/vellix-icons/vellix-link-icon-orange.png";
    if (key == "XModSync" || key == "Record")
        return "3D/vellix-square-push-button.png";
    return "3D/vellix-orange-switch.png";
}

// Paints one view of the editor from the layout table: the view's background first, then each
// control at a fixed sample frame, so every run gives the same picture. A control belongs to a
// view according to whether its centre lies in sequencerArea.
void drawFace (juce::Graphics& g, const PictureMap& images, bool sequencerShown)
{
    namespace layout = Vellix_LayoutTable;
    using layout::Kind;
    // This rectangle is in layout-table coordinates. A control whose centre falls inside it
    // belongs to the sequencer view.
    const juce::Rectangle<int> sequencerArea { 374, 977, 1830, 520 };
    const auto draw = [&] (const juce::Image& image, juce::Rectangle<int> r)
    { g.drawImage (image, r.toFloat()); };

    // The background is drawn unscaled at the origin, beneath everything drawn after it.
    g.drawImageAt (images.at (sequencerShown ? "3D/vellix-backgrounds/vellix-faders-background.png"
                                             : "3D/vellix-backgrounds/vellix-keyboard-background.png"),
                   0, 0);

    for (const auto& e : layout::controls())
    {
        const juce::String key (e.key);
        const auto r = e.bounds();
        if (r.isEmpty() || key.endsWith ("Velocity") || key.endsWith ("Overlay"))
            continue;
        // "Keyboard" never counts as a sequencer control, so it passes the view test below in both
        // views, and the test after that keeps it out of the sequencer view. Every other control
        // appears only in the view its centre belongs to.
        const auto inSequencer = sequencerArea.contains (r.getCentre()) && key != "Keyboard";
        if (inSequencer != sequencerShown && key != "Keyboard")
            continue;
        if (key == "Keyboard" && sequencerShown)
            continue;

        switch (e.kind)
        {
            case Kind::fader:
                // A fader wider than it is tall uses index 15, the last of the horizontal strip's
                // 16 frames, stretched to the bounds.
                if (r.getWidth() > r.getHeight())
                {
                    draw (frameOf (images, "3D/vellix-faders/fader-horizontal-centered.png", 15), r);
                    break;
                }
                {
                    // A vertical fader's track is its bounds less 26 pixels at the top and bottom.
                    // For bounds 300 high the track is 248 high and pos is the track top + 99. The
                    // 52-high cap is drawn from pos − 26 so it centres on pos, and the 40-high
                    // light's top sits at pos − 56.
                    const auto track = r.reduced (0, 26);
                    const auto glow = images.at ("3D/vellix-faders/fader-internal-long-glow.png");
                    const auto glowFrame = frameOf (images, "3D/vellix-faders/fader-internal-long-glow.png",
                                                    key == "VCFFreq" ? 70 : 0);
                    // The 31-wide glow strip is centred on the track and stretched to the track's
                    // full height. VCFFreq shows glow frame 70, and every other fader shows frame
                    // 0.
                    draw (glowFrame, { track.getX() + (track.getWidth() - glow.getWidth()) / 2, track.getY(), glow.getWidth(), track.getHeight() });
                    const auto pos = track.getY() + (int) ((float) track.getHeight() * 0.4f);
                    const auto light = images.at ("3D/vellix-faders/fader-internal-single.png");
                    g.drawImageAt (light, track.getCentreX() - light.getWidth() / 2, pos - (int) (1.4f * (float) light.getHeight()));
                    g.drawImageAt (images.at ("3D/vellix-fader-caps/fader-cap-" + capFor (key) + ".png"), r.getX(), pos - 26);
                }
                break;
            case Kind::knob:
                // Sample frames are 70 of the small knob's 127, 80 of the big knob's 127, and 63
                // for the wheel, the middle of its range 0–126.
                draw (frameOf (images, "3D/vellix-small-knob.png", 70), r);
                break;
            case Kind::bigKnob:
                draw (frameOf (images, "3D/vellix-big-knob.png", 80), r);
                break;
            case Kind::wheel:
                draw (frameOf (images, "3D/vellix-transpose-wheel.png", 63), r);
                break;
            case Kind::switchTwoWay:
                draw (frameOf (images, "3D/vellix-2way-vertical-switch.png", 0), r);
                break;
            case Kind::switchThreeWay:
                // Frame 1 is the middle position among the three-way switch's three frames.
                draw (frameOf (images, "3D/vellix-3way-vertical-switch.png", 1), r);
                break;
            case Kind::switchHorizontal:
                draw (frameOf (images, "3D/vellix-2way-horizontal-switch.png", 0), r);
                break;
            case Kind::toggle:
            {
                const auto image = toggleImageFor (key);
                // Only these three keys draw their lit frame (1), and other toggles draw frame 0.
                // Square push buttons are the exception and always draw frame 1. Lock pictures are
                // drawn whole, since each has a single frame.
                const auto lit = key == "XLfoWave1" || key == "KeyboardMode.Poly" || key == "PPCSync";
                if (image.startsWith ("Lock"))
                    draw (images.at (image), r);
                else if (image.contains ("square-push"))
                    draw (frameOf (images, image, 1), r);
                else
                    draw (frameOf (images, image, lit ? 1 : 0), r);
                break;
            }
            case Kind::button:
                draw (frameOf (images, "3D/vellix-square-push-button.png", 0), r);
                break;
            case Kind::led:
                // Step LEDs are red, with only Step1Light lit. SeqArpLamp is red and unlit, and
                // every other LED is green and lit.
                if (key.startsWith ("Step"))
                    draw (frameOf (images, "3D/vellix-LED-red.png", key == "Step1Light" ? 1 : 0), r);
                else if (key == "SeqArpLamp")
                    draw (frameOf (images, "3D/vellix-LED-red.png", 0), r);
                else
                    draw (frameOf (images, "3D/vellix-LED-green.png", 1), r);
                break;
            case Kind::display:
            {
                // Displays default to note-mode frame 51. The keys tested below swap in their own
                // strip and frame, and the lower limit keeps the note-mode strip but uses frame
                // 27.
                juce::String strip = "3D/vellix-displays/note-mode.png";
                int frame = 72 - 21;
                if (key == "ReverbPreset")
                {
                    strip = "3D/vellix-displays/reverb-preset.png";
                    frame = 2;
                }
                if (key == "BendRange")
                {
                    strip = "3D/vellix-displays/bend-range.png";
                    frame = 1;
                }
                if (key == "Polyphony")
                {
                    strip = "3D/vellix-displays/polyphony.png";
                    frame = 5;
                }
                if (key == "SequencerRandomiseKey")
                {
                    strip = "3D/vellix-displays/note-mode-wide.png";
                    frame = 14;
                }
                if (key == "SequencerRandomiseLowerLimit")
                    frame = 48 - 21;
                draw (frameOf (images, strip, frame), r);
                break;
            }
            case Kind::pad:
                draw (frameOf (images, "3D/vellix-ppc-button.png", 0), r);
                break;
            case Kind::keyboard:
            {
                // Notes 48 up, white keys width / 21 wide, black keys 0.75 of that and 0.65 long.
                const auto keyWidth = r.getWidth() / 21;
                // The key width is an integer. For a keyboard 2100 wide, white keys are 100 wide,
                // and black keys are 75 wide and 65% of the height long.
                const auto blackWidth = (int) ((float) keyWidth * 0.75f);
                const auto blackLength = (int) ((float) r.getHeight() * 0.65f);
                juce::Graphics::ScopedSaveState state (g);
                // Clipping to the bounds cuts the 22nd white key, and any black key past the last
                // white one, off at the keyboard's edge.
                g.reduceClipRegion (r);
                static const int whiteSteps[] = { 0, 2, 4, 5, 7, 9, 11 };
                for (int i = 0; i < 22; ++i)
                {
                    // White key i is note 48 + 12·(i / 7) + step. So i = 7 is 60, i = 9 is 64 and
                    // i = 11 is 67, the three keys drawn pressed. Each key starts one pixel in and
                    // is one pixel narrower, leaving a 1-pixel gap between keys.
                    const auto note = 48 + 12 * (i / 7) + whiteSteps[i % 7];
                    const auto down = note == 60 || note == 64 || note == 67;
                    draw (images.at (down ? "3D/vellix-keyboard/white-key-down.png" : "3D/vellix-keyboard/white-key-up.png"),
                          { r.getX() + i * keyWidth + 1, r.getY(), keyWidth - 1, r.getHeight() });
                }
                for (int i = 0; i < 22; ++i)
                {
                    const auto step = i % 7;
                    // Steps 2 and 6, the third and seventh white keys of each octave, get no black
                    // key on their right edge.
                    if (step == 2 || step == 6)
                        continue;
                    // Each black key is centred on the right edge of white key i. With 100-wide
                    // white keys and 75-wide black keys, the first one starts at r.x + 63.
                    const auto x = r.getX() + (i + 1) * keyWidth - blackWidth / 2;
                    draw (images.at ("3D/vellix-keyboard/black-key-up.png"), { x, r.getY(), blackWidth, blackLength });
                }
                break;
            }
            case Kind::textDisplay:
            case Kind::area:
            case Kind::panel:
            case Kind::group:
                break;
        }
    }
}

juce::Image face (const PictureMap& images, bool sequencerShown)
{
    // The image starts cleared at the full extended view height. High-quality resampling keeps the
    // pictures that are scaled into control bounds smooth.
    juce::Image image (juce::Image::RGB, Vellix_LayoutTable::viewWidth, Vellix_LayoutTable::extendedViewHeight, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawFace (g, images, sequencerShown);
    return image;
}

// --- Contact sheet -------------------------------------------------------------------------

struct SheetItem
{
    // Text under the thumbnail: the key, the frame size and, for strips, the frame count.
    juce::String caption;
    juce::Image image; // null for an SVG
    // Set only for SVG icons, and drawThumbnail checks it before anything else.
    std::unique_ptr<juce::Drawable> drawable;
    // Height of one frame within image. SVG items leave it at 0 and never read it.
    int frameHeight = 0;
    int numFrames = 1;
};

// Fits one cell's picture into area. SVGs are drawn in the middle of the area; strips show up to
// four frames in a row, scaled together and centred.
void drawThumbnail (juce::Graphics& g, const SheetItem& item, juce::Rectangle<float> area)
{
    if (item.drawable != nullptr)
    {
        // A 256 × 230 area shrinks to a centred 128 × 138 box for the icon.
        item.drawable->drawWithin (g, area.reduced (area.getWidth() * 0.25f, area.getHeight() * 0.2f), juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    // Up to four frames side by side: the first, two between and the last.
    juce::Array<int> shown;
    // A 127-frame strip shows frames 0, 42, 84 and 126, while a 2-frame toggle shows both of its
    // frames.
    if (item.numFrames <= 4)
        for (int i = 0; i < item.numFrames; ++i)
            shown.add (i);
    else
        shown.addArray ({ 0, item.numFrames / 3, 2 * item.numFrames / 3, item.numFrames - 1 });

    const auto w = (float) item.image.getWidth();
    const auto h = (float) item.frameHeight;
    const auto gap = 6.0f;
    // The scale is the smallest of three values: 1 (never enlarge), the width at which all frames
    // fit with their 6-pixel gaps, and the height that fits. For a 256 × 230 area and four
    // 160-pixel knob frames it comes to (256 − 18) / 640 ≈ 0.37.
    const auto scale = juce::jmin (1.0f, (area.getWidth() - gap * (float) (shown.size() - 1)) / (w * (float) shown.size()), area.getHeight() / h);
    const auto total = w * scale * (float) shown.size() + gap * (float) (shown.size() - 1);
    auto x = area.getCentreX() - total * 0.5f;

    for (auto frame : shown)
    {
        const juce::Rectangle<float> dest (x, area.getCentreY() - h * scale * 0.5f, w * scale, h * scale);
        g.drawImage (item.image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0, frame * item.frameHeight,
                     item.image.getWidth(), item.frameHeight);
        x += w * scale + gap;
    }
}

// Builds the contact sheet in order: the title, both faces rendered fresh, a grid of captioned
// thumbnails for each group, then the two backgrounds.
juce::Image contactSheet (std::vector<std::pair<juce::String, std::vector<SheetItem>>>& groups, const PictureMap& images, const Fonts& fonts)
{
    constexpr int width = 2440, margin = 40, cellW = 290, cellH = 250, captionH = 44;
    // (2440 − 80) / 290 gives 8 columns, and each row of cells takes 250 + 44 + 14 = 308 pixels.
    const int columns = (width - 2 * margin) / cellW;
    const auto keyboardFace = face (images, false);
    const auto sequencerFace = face (images, true);

    // The face at full width, the two views side by side at half width, and the smallest
    // window (515 wide) at its real size.
    const auto faceW = width - 2 * margin;
    // Every face size keeps the keyboard face's aspect ratio: 2360 wide at full size, 1160 for
    // each half, and 515 for the small window.
    const auto faceH = faceW * keyboardFace.getHeight() / keyboardFace.getWidth();
    const auto halfW = (width - 3 * margin) / 2;
    const auto halfH = halfW * keyboardFace.getHeight() / keyboardFace.getWidth();
    const auto smallW = 515;
    const auto smallH = smallW * keyboardFace.getHeight() / keyboardFace.getWidth();

    // The height has to be fixed before the image is created, so it is summed from the heading,
    // face and group heights. It reserves at least as much as the drawing below advances y.
    int height = 110 + 60 + faceH + 60 + halfH + 60 + smallH + 40;
    for (const auto& group : groups)
        height += 60 + ((int) group.second.size() + columns - 1) / columns * (cellH + captionH + 14);
    const auto& keyboardBackground = images.at ("3D/vellix-backgrounds/vellix-keyboard-background.png");
    const auto& fadersBackground = images.at ("3D/vellix-backgrounds/vellix-faders-background.png");
    // This adds room for the backgrounds' heading and their half-width row at the end.
    height += 60 + halfH + 60;

    juce::Image sheet (juce::Image::RGB, width, height, true);
    juce::Graphics g (sheet);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.fillAll (StyleSheet::PanelBottom);

    g.setColour (StyleSheet::Orange);
    g.setFont (fonts.title (44.0f));
    g.drawText ("VELLIX  INTERFACE PICTURES", margin, 30, width - 2 * margin, 56, juce::Justification::centredLeft);

    const auto heading = [&] (const juce::String& text, int y)
    {
        g.setColour (StyleSheet::Orange);
        g.setFont (fonts.title (28.0f));
        g.drawText (text, margin, y + 10, width - 2 * margin, 36, juce::Justification::centredLeft);
    };

    auto y = 110;
    heading ("THE FACE  (keyboard view, every control at a sample value)", y);
    y += 60;
    g.drawImage (keyboardFace, margin, y, faceW, faceH, 0, 0, keyboardFace.getWidth(), keyboardFace.getHeight());
    y += faceH;
    heading ("SEQUENCER VIEW  /  THE SMALLEST WINDOW (515 wide, real size)", y);
    y += 60;
    g.drawImage (sequencerFace, margin, y, halfW, halfH, 0, 0, sequencerFace.getWidth(), sequencerFace.getHeight());
    g.drawImage (keyboardFace, 2 * margin + halfW, y, smallW, smallH, 0, 0, keyboardFace.getWidth(), keyboardFace.getHeight());
    y += halfH + 40;

    for (auto& [title, items] : groups)
    {
        heading (title, y);
        y += 60;

        for (size_t i = 0; i < items.size(); ++i)
        {
            // Cells fill each row left to right, so item 9 lands in column 1 of row 1.
            const auto col = (int) i % columns, row = (int) i / columns;
            // Cells are 14 pixels narrower than their column and row pitch, leaving gaps between
            // them. The top 250 pixels hold the thumbnail, and the 44 below hold up to three
            // caption lines.
            const juce::Rectangle<int> cell (margin + col * cellW, y + row * (cellH + captionH + 14), cellW - 14, cellH + captionH);
            g.setColour (StyleSheet::Plate);
            g.fillRoundedRectangle (cell.toFloat(), 8.0f);
            drawThumbnail (g, items[i], cell.withHeight (cellH).reduced (10).toFloat());
            g.setColour (StyleSheet::OffWhite);
            g.setFont (fonts.text (14.0f));
            g.drawFittedText (items[i].caption, cell.withTrimmedTop (cellH).reduced (8, 2), juce::Justification::centredTop, 3, 0.8f);
        }

        // The row count rounds up, so 17 items take 3 rows and advance y by 924.
        y += ((int) items.size() + columns - 1) / columns * (cellH + captionH + 14);
    }

    heading ("BACKGROUNDS  (keyboard / sequencer)", y);
    y += 60;
    g.drawImage (keyboardBackground, margin, y, halfW, halfH, 0, 0, keyboardBackground.getWidth(), keyboardBackground.getHeight());
    g.drawImage (fadersBackground, 2 * margin + halfW, y, halfW, halfH, 0, 0, fadersBackground.getWidth(), fadersBackground.getHeight());
    return sheet;
}
} // namespace

// Paints, encodes and writes each catalogue picture into its destination folder, writes each SVG
// icon into binary, then builds and writes the contact sheet. It exits with 2 for wrong arguments;
// 1 for unreadable fonts, an SVG that does not parse, or any failed write; and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vellixartwork <output-folder> <fonts-folder>\n";
        return 2;
    }

    // JUCE's GUI side must be initialised before typefaces, images and Graphics contexts are used.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // A relative argument resolves against the working directory, and getChildFile takes an
    // absolute argument as it stands.
    const auto output = cwd.getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));
    const auto fontsFolder = cwd.getChildFile (juce::String (juce::CharPointer_UTF8 (argv[2])));

    Fonts fonts { loadFace (fontsFolder.getChildFile ("Oswald-Regular.ttf")), loadFace (fontsFolder.getChildFile ("Oswald-SemiBold.ttf")),
                  loadFace (fontsFolder.getChildFile ("Asap-Regular.ttf")) };
    if (fonts.condensed == nullptr || fonts.condensedBold == nullptr || fonts.regular == nullptr)
    {
        std::cerr << "vellixartwork: cannot read the fonts in " << fontsFolder.getFullPathName() << "\n";
        return 1;
    }

    const auto texts = textsFromParameters();
    std::map<Destination, std::vector<SheetItem>> sheetItems;
    PictureMap paintedImages;
    bool ok = true;

    for (const auto& picture : pictures())
    {
        const auto image = paintPicture (picture, fonts, texts);
        const auto file = output.getChildFile (folderFor (picture.destination)).getChildFile (picture.path);
        const auto png = encodePng (image);
        // The write comes first in the expression, so every file is still attempted after an
        // earlier failure; ok only records that some write failed. An empty encoding counts as a
        // failure.
        ok = ! png.isEmpty() && writeIfChanged (file, png) && ok;

        const juce::String key (picture.path);
        // Painted images are kept by path for frameOf and the faces. The square push button path
        // is painted twice, so the later loose painting replaces the archive one here. Both
        // entries are 100 × 100 with 4 frames, so frameOf cuts it the same way.
        paintedImages[key] = image;
        // Backgrounds stay out of the thumbnail grid because the sheet ends with both of them
        // shown at half width.
        if (! key.contains ("vellix-backgrounds/"))
            sheetItems[picture.destination].push_back ({ key + "\n" + juce::String (picture.frameWidth) + " x " + juce::String (picture.frameHeight)
                                                             + (picture.numFrames > 1 ? ", " + juce::String (picture.numFrames) + " frames" : juce::String()),
                                                         image, nullptr, picture.frameHeight, picture.numFrames });
    }

    std::vector<SheetItem> svgItems;
    for (const auto& name : svgIcons())
    {
        const auto text = svgIcon (name);
        // The icon's text is written as its UTF-8 bytes, with no terminator.
        ok = writeIfChanged (output.getChildFile ("binary").getChildFile (name), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())) && ok;

        // A parse failure stops the run at once, after this icon's file has already been written.
        auto drawable = juce::Drawable::createFromSVG (*juce::parseXML (text));
        if (drawable == nullptr)
        {
            std::cerr << "vellixartwork: " << name << " does not parse\n";
            return 1;
        }
        // Black is recoloured off-white so the icons show against the dark cells.
        drawable->replaceColour (juce::Colours::black, StyleSheet::OffWhite);
        svgItems.push_back ({ name, {}, std::move (drawable), 0, 1 });
    }

    std::vector<std::pair<juce::String, std::vector<SheetItem>>> groups;
    // operator[] yields an empty vector for a destination with no pictures, so all four group
    // headings are always drawn. Moving the vectors out leaves the ones in sheetItems empty.
    groups.emplace_back ("IMAGE ARCHIVE  (data.cpt5)", std::move (sheetItems[Destination::archive]));
    groups.emplace_back ("LOOSE IMAGES  (Images folder)", std::move (sheetItems[Destination::loose]));
    groups.emplace_back ("COMPILED-IN IMAGES", std::move (sheetItems[Destination::binary]));
    groups.emplace_back ("COMPILED-IN ICONS  (SVG, drawn off-white)", std::move (svgItems));

    const auto sheet = contactSheet (groups, paintedImages, fonts);
    const auto sheetPng = encodePng (sheet);
    ok = ! sheetPng.isEmpty() && writeIfChanged (output.getChildFile ("contact-sheet.png"), sheetPng) && ok;

    if (! ok)
    {
        std::cerr << "vellixartwork: could not write into " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "vellixartwork: " << pictures().size() << " pictures and " << svgIcons().size() << " icons in "
              << output.getFullPathName() << "\n";
    return 0;
}
