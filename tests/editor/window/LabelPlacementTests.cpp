// The labels the background carries and the learn badges the controls draw, checked in the
// running editor at the default width: each readable, none over another or over what a
// control draws.

#include "EditorTestSupport.h"

#include "editor/Vellix_FX_XMod_Section.h"
#include "layout/Vellix_LayoutTable.h"
#include "editor/Vellix_Main_Section.h"
#include "gui/MidiMappable_GUI_Base.h"
#include "tools/artwork/ArtworkPainters.h"

#include <VellixFonts.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace layout = Vellix_LayoutTable;

// Converts a height measured in a control's own snapshot into the editor's pixels. It is the
// 1185-pixel editor width divided by the view table's width, so at a ratio of 1.0 a 6-row text
// counts as 6 pixels.
constexpr float defaultScale = 1185.0f / (float) layout::viewWidth;

// A name and the editor pixels it covers, as (x, y) pairs. The std::set keeps them unique and
// sorted by x and then y, which the std::set_intersection in the last test needs.
struct Drawn
{
    juce::String name;
    std::set<std::pair<int, int>> pixels; // in the editor
};

// A name and one editor-space rectangle, for the box-against-box checks of the first two tests.
struct Placed
{
    juce::String name;
    juce::Rectangle<float> bounds; // in the editor
};

// Both sides of the intersection must exceed half a pixel. Boxes (0,0,10,10) and (10,0,10,10) meet
// with width 0, and (0,0,10,10) and (9.6,0,10,10) meet with width 0.4, so neither counts.
// (0,0,10,10) and (9,0,10,10) meet with width 1 and does count.
bool overlap (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    // Shared edges and antialiased fringes do not count.
    return a.getIntersection (b).getWidth() > 0.5f && a.getIntersection (b).getHeight() > 0.5f;
}

// Opens the editor at the default width and maps the view table's rectangles, the background
// labels and what controls paint into one coordinate space: the editor's.
class LabelPlacement : public EditorFixture
{
protected:
    // Pictures are installed first and the state flags are set before the editor opens, so the
    // editor is built with the extended layout and the wanted sequencer row. The width of 1185 is
    // the one defaultScale assumes, and settle() lets the layout finish before anything is
    // snapshotted.
    void openAtDefaultWidth (bool sequencerShown)
    {
        installBuiltPictures();
        createProcessor();
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        processorData().setProperty (SN::SequencerVisible, sequencerShown, nullptr);
        open().setSize (1185, 10);
        settle();
    }

    /** A rectangle of the view's table in the editor: the effects strip's from its section,
        the main section's from its own. */
    juce::Rectangle<float> inEditor (juce::Rectangle<float> r)
    {
        // Uses the first showing effects strip and the first showing main section; each test calls
        // this only after openAtDefaultWidth.
        auto* fx = showingComponentsOf<Vellix_FX_XMod_Section> (*editor).front();
        auto* main = showingComponentsOf<Vellix_Main_Section> (*editor).front();

        // The choice rests on the top edge alone. A rectangle starting above mainSectionTop is
        // mapped whole from the effects strip, even if it reaches below.
        if (r.getY() < (float) layout::mainSectionTop)
            return editor->getLocalArea (fx, r);

        // The main section's origin is the table's row mainSectionTop, so rectangles are shifted
        // up first. A table y of mainSectionTop + 20 becomes y 20 in the section.
        return editor->getLocalArea (main, r.translated (0.0f, (float) -layout::mainSectionTop));
    }

    // Builds the three compiled-in fonts: Oswald regular, Oswald semibold and Asap regular. Each
    // call creates new typefaces from the embedded data.
    static vellix::artwork::Fonts embeddedFonts()
    {
        using namespace vellix::artwork;
        return { juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldRegular_ttf, (size_t) VellixFonts::OswaldRegular_ttfSize),
                 juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldSemiBold_ttf, (size_t) VellixFonts::OswaldSemiBold_ttfSize),
                 juce::Typeface::createSystemTypefaceFor (VellixFonts::AsapRegular_ttf, (size_t) VellixFonts::AsapRegular_ttfSize) };
    }

    // Lays out the background labels as the artwork painters do, for this sequencer state and the
    // texts taken from the parameters. It then maps each text box from table to editor
    // coordinates.
    std::vector<Placed> labels (bool sequencerShown)
    {
        using namespace vellix::artwork;
        const Fonts fonts { juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldRegular_ttf, (size_t) VellixFonts::OswaldRegular_ttfSize),
                            juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldSemiBold_ttf, (size_t) VellixFonts::OswaldSemiBold_ttfSize),
                            juce::Typeface::createSystemTypefaceFor (VellixFonts::AsapRegular_ttf, (size_t) VellixFonts::AsapRegular_ttfSize) };

        std::vector<Placed> placed;
        for (const auto& label : backgroundLabels (sequencerShown, fonts, textsFromParameters()))
            placed.push_back ({ label.text, inEditor (label.textBounds) });
        return placed;
    }

    /** What a component paints, alone: the box round its solid pixels (a soft shadow a text
        may cross does not count), in the editor. */
    juce::Rectangle<float> drawnBounds (juce::Component& c)
    {
        // The snapshot holds the component and its children but not its parent or siblings. What
        // is found is what this control paints by itself.
        const auto picture = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        // Only pixels at least half opaque count. A shadow pixel of alpha 80 is left out, while
        // one of alpha 200 is kept.
        return inEditorFrom (c, visibleBox (picture, [] (juce::Colour p) { return p.getAlpha() >= 128; }));
    }

    // An empty box stays empty rather than becoming a zero-size rectangle at the component's
    // position. This lets callers drop controls that paint nothing solid.
    juce::Rectangle<float> inEditorFrom (juce::Component& c, juce::Rectangle<int> local)
    {
        if (local.isEmpty())
            return {};
        return editor->getLocalArea (&c, local.toFloat());
    }

    // Smallest rectangle round every pixel the predicate accepts. A single accepted pixel at (3,
    // 5) gives (3, 5, 1, 1).
    static juce::Rectangle<int> visibleBox (const juce::Image& picture, const std::function<bool (juce::Colour)>& counts)
    {
        // Starts inverted: left and top at the far edges, right and bottom at 0. The first
        // accepted pixel then sets all four.
        int left = picture.getWidth(), top = picture.getHeight(), right = 0, bottom = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (counts (picture.getPixelAt (x, y)))
                {
                    left = juce::jmin (left, x);
                    top = juce::jmin (top, y);
                    right = juce::jmax (right, x + 1);
                    bottom = juce::jmax (bottom, y + 1);
                }
        // With no accepted pixel, left stays at the width and right at 0. left < right fails, and
        // an empty rectangle comes back.
        return left < right ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
    }

    /** The controls of the table the editor shows, by name. */
    std::vector<juce::Component*> tableControls()
    {
        std::vector<juce::Component*> found;
        // A component counts only if its name is an entry of the table and that entry is not a
        // panel, group, area or keyboard. Components with names the table lacks are skipped.
        for (auto* c : showingComponentsOf<juce::Component> (*editor))
        {
            const auto* entry = layout::find (c->getName());
            if (entry != nullptr && entry->kind != layout::Kind::panel && entry->kind != layout::Kind::group
                && entry->kind != layout::Kind::area && entry->kind != layout::Kind::keyboard)
                found.push_back (c);
        }
        return found;
    }

    /** A rectangle of the view's table as the editor's pixels it touches. */
    juce::Rectangle<int> pixelsOf (juce::Rectangle<float> r)
    {
        // A quarter pixel of antialiased fringe does not count.
        const auto e = inEditor (r);
        // Each edge moves a quarter pixel inward before rounding outward. A left edge of 10.8
        // gives floor(11.05) = 11, so pixel 10, covered by 0.2, is left out. A left edge of 10.7
        // gives floor(10.95) = 10 and keeps pixel 10.
        const auto left = (int) std::floor (e.getX() + 0.25f), top = (int) std::floor (e.getY() + 0.25f);
        const auto right = (int) std::ceil (e.getRight() - 0.25f), bottom = (int) std::ceil (e.getBottom() - 0.25f);
        // A rectangle thinner than half a pixel can have right < left after rounding. jmax makes
        // its size 0 rather than negative.
        return { left, top, juce::jmax (0, right - left), juce::jmax (0, bottom - top) };
    }

    /** The editor's pixels a component's solid paint covers, drawn alone. */
    Drawn drawnPixels (juce::Component& c)
    {
        // Each solid pixel's centre is mapped into the editor and floored. Where the control is
        // scaled, several snapshot pixels can land on one editor pixel, and the set keeps that
        // pixel once.
        Drawn drawn { c.getName(), {} };
        const auto picture = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt (x, y).getAlpha() >= 128)
                {
                    const auto p = editor->getLocalPoint (&c, juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f));
                    drawn.pixels.insert ({ (int) std::floor (p.x), (int) std::floor (p.y) });
                }
        return drawn;
    }

    // Overload for painted pieces given as table rectangles. Every editor pixel each piece covers
    // is added; pieces that overlap share their pixels in the set.
    Drawn drawnPixels (const juce::String& name, const std::vector<juce::Rectangle<float>>& pieces)
    {
        Drawn drawn { name, {} };
        for (const auto& piece : pieces)
        {
            const auto r = pixelsOf (piece);
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    drawn.pixels.insert ({ x, y });
        }
        return drawn;
    }
};

// For both sequencer states, compares boxes: each label against every other label and against the
// solid box of every table control.
TEST_F (LabelPlacement, EveryLabelReadsClearOfOtherLabelsAndOfWhatTheControlsDraw)
{
    for (const auto sequencerShown : { false, true })
    {
        openAtDefaultWidth (sequencerShown);
        const auto placed = labels (sequencerShown);
        // The lower bounds on the label and control counts make a layout that found almost nothing
        // fail, rather than pass with no pairs checked.
        ASSERT_GT (placed.size(), 50u);

        std::vector<Placed> drawn;
        for (auto* c : tableControls())
            if (auto box = drawnBounds (*c); ! box.isEmpty())
                drawn.push_back ({ c->getName(), box });
        ASSERT_GT (drawn.size(), 60u);

        for (size_t i = 0; i < placed.size(); ++i)
        {
            const auto& label = placed[i];
            // Every label box must be at least 8 editor pixels high.
            EXPECT_GE (label.bounds.getHeight(), 8.0f) << label.name;

            // Starting j at i + 1 checks each pair of labels once.
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE (overlap (label.bounds, placed[j].bounds))
                    << "\"" << label.name << "\" " << label.bounds.toString() << " and \"" << placed[j].name << "\" "
                    << placed[j].bounds.toString() << (sequencerShown ? " (sequencer)" : "");

            for (const auto& control : drawn)
                EXPECT_FALSE (overlap (label.bounds, control.bounds))
                    << "\"" << label.name << "\" " << label.bounds.toString() << " over " << control.name << " "
                    << control.bounds.toString() << (sequencerShown ? " (sequencer)" : "");
        }

        // Closes before the loop reopens with the other sequencer state.
        close();
    }
}

// Gives every MIDI-mappable control a two-digit number and a fully opaque badge, then turns learn
// mode on. Each badge is found as the grey pixels that changed, and badges are checked against
// each other and against the labels.
TEST_F (LabelPlacement, EveryLearnBadgeReadsClearOfTheOthersAndOfTheLabels)
{
    for (const auto sequencerShown : { false, true })
    {
        openAtDefaultWidth (sequencerShown);
        const auto placed = labels (sequencerShown);

        // Two digits in every badge, on an opaque box that tells the badge from the control.
        std::vector<std::pair<juce::Component*, juce::Image>> learnable;
        for (auto* c : showingComponentsOf<juce::Component> (*editor))
            if (auto* mappable = dynamic_cast<zandrel::gui::MidiMappable_GUI_Base*> (c))
            {
                mappable->ccNumber = 88;
                mappable->badgeAlpha = 1.0f;
                // This snapshot is taken before learn mode is on. Grey the control paints anyway
                // is then not mistaken for its badge.
                learnable.push_back ({ c, c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f) });
            }
        ASSERT_GT (learnable.size(), 60u);

        // Learn mode is switched through the CC manager's state. settle() lets the controls
        // repaint before the second snapshot.
        processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, true, nullptr);
        settle();

        std::vector<Placed> badges;
        for (auto& [c, before] : learnable)
        {
            const auto learning = c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f);
            const auto isBox = [&] (int x, int y)
            {
                const auto p = learning.getPixelAt (x, y);
                // A box pixel must differ from the snapshot before learn mode and be within 2 of
                // 0x80 in red, green and blue.
                return p != before.getPixelAt (x, y) && std::abs (p.getRed() - 0x80) <= 2 && std::abs (p.getGreen() - 0x80) <= 2
                       && std::abs (p.getBlue() - 0x80) <= 2;
            };

            juce::Rectangle<int> box;
            for (int y = 0; y < learning.getHeight(); ++y)
                for (int x = 0; x < learning.getWidth(); ++x)
                    if (isBox (x, y))
                        box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

            // Every control the mapping store knows shows one (the Duo switch has no place in
            // the view). Those it does not know (the locks, the wave and resync buttons, the
            // pads, the randomise limits, the view switch) draw none and take no learn click.
            const auto* mappable = dynamic_cast<zandrel::gui::MidiMappable_GUI_Base*> (c);
            // The overlay is expected to be visible exactly when the control has a CC manager.
            EXPECT_EQ (mappable->overlay.isVisible(), mappable->ccManager != nullptr) << c->getName() << "'s learn overlay";

            if (box.isEmpty())
            {
                // No badge is allowed only for a control without a CC manager, or one laid out at
                // zero size.
                EXPECT_TRUE (mappable->ccManager == nullptr || c->getBounds().isEmpty())
                    << c->getName() << " is learnable and draws no badge" << (sequencerShown ? " (sequencer)" : "");
                continue;
            }

            EXPECT_NE (mappable->ccManager, nullptr) << c->getName() << " draws a badge but cannot be learnt";

            // Starts inverted, like visibleBox. If no digit pixel is found, textBottom - textTop
            // equals minus the box height, and the height check below fails.
            int textTop = box.getBottom(), textBottom = box.getY();
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    if (const auto p = learning.getPixelAt (x, y); p.getBlue() > 0xc0 && (p.getRed() > 0xc0 || p.getRed() < 0x40))
                    {
                        textTop = juce::jmin (textTop, y);
                        textBottom = juce::jmax (textBottom, y + 1);
                    }

            // Maps the badge box from the control into the editor, for the overlap checks after
            // this loop.
            const auto inView = inEditorFrom (*c, box);
            badges.push_back ({ c->getName(), inView });

            // An 8-pixel font sets its digits about 6 pixels high; the switches and lights
            // narrower than two such digits keep their badge within their own few pixels.
            if (c->getWidth() >= 40)
            {
                // Digit height in editor pixels. Rows 10 to 16 in a snapshot at a ratio of 1.0
                // give 6, which passes; 5 rows fail.
                EXPECT_GE ((float) (textBottom - textTop) * defaultScale, 5.5f)
                    << c->getName() << "'s badge text, box " << inView.toString() << (sequencerShown ? " (sequencer)" : "");
            }
        }

        // Each badge is checked once against every later badge and against every background label.
        for (size_t i = 0; i < badges.size(); ++i)
        {
            for (size_t j = i + 1; j < badges.size(); ++j)
                EXPECT_FALSE (overlap (badges[i].bounds, badges[j].bounds))
                    << badges[i].name << " " << badges[i].bounds.toString() << " and " << badges[j].name << " "
                    << badges[j].bounds.toString() << (sequencerShown ? " (sequencer)" : "");

            for (const auto& label : placed)
                EXPECT_FALSE (overlap (badges[i].bounds, label.bounds))
                    << badges[i].name << " " << badges[i].bounds.toString() << " over \"" << label.name << "\" "
                    << label.bounds.toString() << (sequencerShown ? " (sequencer)" : "");
        }

        // Learn mode goes back off before the editor closes for this pass.
        processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, false, nullptr);
        close();
    }
}
/** The rows of a text's capitals in a picture: the longest run of rows that hold a pixel at
    least half way from the darkest ground in the region to the label colour. */
int capitalRows (const juce::Image& picture, juce::Rectangle<int> region)
{
    // The region is clipped to the picture first; a region lying wholly outside it gives 0 rows.
    region = region.getIntersection (picture.getBounds());
    if (region.isEmpty())
        return 0;

    // Starts at 1.0, the highest perceived brightness, and falls to the darkest pixel in the
    // region.
    auto ground = 1.0f;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            ground = juce::jmin (ground, picture.getPixelAt (x, y).getPerceivedBrightness());

    // Halfway between the ground and the label colour. A ground of 0.1 and a label colour of 0.9
    // give a threshold of 0.5.
    const auto threshold = ground + 0.5f * (StyleSheet::Label.getPerceivedBrightness() - ground);
    int longest = 0, run = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        bool bright = false;
        for (int x = region.getX(); x < region.getRight() && ! bright; ++x)
            bright = picture.getPixelAt (x, y).getPerceivedBrightness() >= threshold;
        // A row with no bright pixel resets the run. Bright rows going bright, bright, dark,
        // bright, bright, bright give a longest run of 3.
        run = bright ? run + 1 : 0;
        longest = juce::jmax (longest, run);
    }
    return longest;
}

// Measures each background label's capitals in a snapshot of the whole editor, with the controls
// painted. Switch position names need 5 rows, and every other label needs 6.
TEST_F (LabelPlacement, EveryLabelsCapitalsAreTallEnoughToReadInTheEditorsPicture)
{
    // One set of texts feeds both the position names and the label layout, so both read the same
    // captions.
    const auto texts = vellix::artwork::textsFromParameters();

    // The names of switch positions sit in the narrow rows beside their switch; every other
    // label has the room between its neighbours.
    std::set<juce::String> positionNames { "KEYS", "SEQ" };
    // Captions are compared in upper case, matching how the label texts are checked against this
    // set.
    for (const auto& [id, captions] : texts.switchPositions)
        for (const auto& caption : captions)
            positionNames.insert (caption.toUpperCase());

    struct Minimum
    {
        const char* what;
        bool positions;
        int rows;
    };

    for (const auto sequencerShown : { false, true })
    {
        openAtDefaultWidth (sequencerShown);
        // One snapshot per sequencer state, taken after settle(), serves every label of that pass.
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto placed = vellix::artwork::backgroundLabels (sequencerShown, embeddedFonts(), texts);
        ASSERT_GT (placed.size(), 50u);

        // Two passes over the labels. The positions test sends each label into exactly one pass,
        // either the switch position minimum or the general one.
        for (const auto& minimum : { Minimum { "switch position", true, 5 }, Minimum { "label", false, 6 } })
        {
            for (const auto& label : placed)
            {
                if ((positionNames.count (label.text) > 0) != minimum.positions)
                    continue;

                // The label's ink as editor pixels, grown by one pixel on every side so the edge
                // rows of the letters are kept.
                const auto region = pixelsOf (label.inkBounds()).expanded (1);
                EXPECT_GE (capitalRows (picture, region), minimum.rows)
                    << minimum.what << " \"" << label.text << "\" at " << region.toString() << (sequencerShown ? " (sequencer)" : "");
            }
        }

        close();
    }
}

// Works at pixel level: the solid pixels of each control, each scale ring's marks and each label's
// ink must not share an editor pixel with anything under another name.
TEST_F (LabelPlacement, NothingDrawnTouchesAnotherControlItsScaleOrItsLabel)
{
    const auto texts = vellix::artwork::textsFromParameters();

    for (const auto sequencerShown : { false, true })
    {
        openAtDefaultWidth (sequencerShown);

        std::vector<Drawn> drawn;
        for (auto* c : tableControls())
            if (auto d = drawnPixels (*c); ! d.pixels.empty())
                drawn.push_back (std::move (d));
        ASSERT_GT (drawn.size(), 60u);

        // Ring marks are filed under the ring's key. A ring keyed by its knob's name is then
        // skipped against that knob by the name check below.
        for (const auto& ring : vellix::artwork::backgroundRings (sequencerShown, embeddedFonts(), texts))
            drawn.push_back (drawnPixels (ring.key, ring.marks));
        // Label texts are wrapped in quotes, so a label whose text equals a control's name is
        // still checked against that control.
        for (const auto& label : vellix::artwork::backgroundLabels (sequencerShown, embeddedFonts(), texts))
            drawn.push_back (drawnPixels ("\"" + label.text + "\"", label.inkBoxes));

        for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = i + 1; j < drawn.size(); ++j)
            {
                // A knob and the scale round it are one control.
                if (drawn[i].name == drawn[j].name)
                    continue;

                std::vector<std::pair<int, int>> shared;
                // std::set_intersection needs both ranges sorted, which the std::set in Drawn
                // guarantees.
                std::set_intersection (drawn[i].pixels.begin(), drawn[i].pixels.end(), drawn[j].pixels.begin(), drawn[j].pixels.end(),
                                       std::back_inserter (shared));
                // Only the first shared pixel, the smallest by x and then y, is named in the
                // message.
                EXPECT_TRUE (shared.empty()) << drawn[i].name << " and " << drawn[j].name << " share " << shared.size() << " pixels, first at ("
                                             << shared.front().first << ", " << shared.front().second << ")"
                                             << (sequencerShown ? " (sequencer)" : "");
            }

        // Closes before the loop reopens with the other sequencer state.
        close();
    }
}
} // namespace
} // namespace vellix::test
