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

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace layout = Vellix_LayoutTable;

constexpr float defaultScale = 1185.0f / (float) layout::viewWidth;

struct Placed
{
    juce::String name;
    juce::Rectangle<float> bounds; // in the editor
};

bool overlap (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    // Shared edges and antialiased fringes do not count.
    return a.getIntersection (b).getWidth() > 0.5f && a.getIntersection (b).getHeight() > 0.5f;
}

class LabelPlacement : public EditorFixture
{
protected:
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
        auto* fx = showingComponentsOf<Vellix_FX_XMod_Section> (*editor).front();
        auto* main = showingComponentsOf<Vellix_Main_Section> (*editor).front();

        if (r.getY() < (float) layout::mainSectionTop)
            return editor->getLocalArea (fx, r);

        return editor->getLocalArea (main, r.translated (0.0f, (float) -layout::mainSectionTop));
    }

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
        const auto picture = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        return inEditorFrom (c, visibleBox (picture, [] (juce::Colour p) { return p.getAlpha() >= 128; }));
    }

    juce::Rectangle<float> inEditorFrom (juce::Component& c, juce::Rectangle<int> local)
    {
        if (local.isEmpty())
            return {};
        return editor->getLocalArea (&c, local.toFloat());
    }

    static juce::Rectangle<int> visibleBox (const juce::Image& picture, const std::function<bool (juce::Colour)>& counts)
    {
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
        return left < right ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
    }

    /** The controls of the table the editor shows, by name. */
    std::vector<juce::Component*> tableControls()
    {
        std::vector<juce::Component*> found;
        for (auto* c : showingComponentsOf<juce::Component> (*editor))
        {
            const auto* entry = layout::find (c->getName());
            if (entry != nullptr && entry->kind != layout::Kind::panel && entry->kind != layout::Kind::group
                && entry->kind != layout::Kind::area && entry->kind != layout::Kind::keyboard)
                found.push_back (c);
        }
        return found;
    }
};

TEST_F (LabelPlacement, EveryLabelReadsClearOfOtherLabelsAndOfWhatTheControlsDraw)
{
    for (const auto sequencerShown : { false, true })
    {
        openAtDefaultWidth (sequencerShown);
        const auto placed = labels (sequencerShown);
        ASSERT_GT (placed.size(), 50u);

        std::vector<Placed> drawn;
        for (auto* c : tableControls())
            if (auto box = drawnBounds (*c); ! box.isEmpty())
                drawn.push_back ({ c->getName(), box });
        ASSERT_GT (drawn.size(), 60u);

        for (size_t i = 0; i < placed.size(); ++i)
        {
            const auto& label = placed[i];
            EXPECT_GE (label.bounds.getHeight(), 8.0f) << label.name;

            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE (overlap (label.bounds, placed[j].bounds))
                    << "\"" << label.name << "\" " << label.bounds.toString() << " and \"" << placed[j].name << "\" "
                    << placed[j].bounds.toString() << (sequencerShown ? " (sequencer)" : "");

            for (const auto& control : drawn)
                EXPECT_FALSE (overlap (label.bounds, control.bounds))
                    << "\"" << label.name << "\" " << label.bounds.toString() << " over " << control.name << " "
                    << control.bounds.toString() << (sequencerShown ? " (sequencer)" : "");
        }

        close();
    }
}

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
                learnable.push_back ({ c, c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f) });
            }
        ASSERT_GT (learnable.size(), 60u);

        processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, true, nullptr);
        settle();

        std::vector<Placed> badges;
        for (auto& [c, before] : learnable)
        {
            const auto learning = c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f);
            const auto isBox = [&] (int x, int y)
            {
                const auto p = learning.getPixelAt (x, y);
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
            EXPECT_EQ (mappable->overlay.isVisible(), mappable->ccManager != nullptr) << c->getName() << "'s learn overlay";

            if (box.isEmpty())
            {
                EXPECT_TRUE (mappable->ccManager == nullptr || c->getBounds().isEmpty())
                    << c->getName() << " is learnable and draws no badge" << (sequencerShown ? " (sequencer)" : "");
                continue;
            }

            EXPECT_NE (mappable->ccManager, nullptr) << c->getName() << " draws a badge but cannot be learnt";

            int textTop = box.getBottom(), textBottom = box.getY();
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    if (const auto p = learning.getPixelAt (x, y); p.getBlue() > 0xc0 && (p.getRed() > 0xc0 || p.getRed() < 0x40))
                    {
                        textTop = juce::jmin (textTop, y);
                        textBottom = juce::jmax (textBottom, y + 1);
                    }

            const auto inView = inEditorFrom (*c, box);
            badges.push_back ({ c->getName(), inView });

            // An 8-pixel font sets its digits about 6 pixels high; the switches and lights
            // narrower than two such digits keep their badge within their own few pixels.
            if (c->getWidth() >= 40)
            {
                EXPECT_GE ((float) (textBottom - textTop) * defaultScale, 5.5f)
                    << c->getName() << "'s badge text, box " << inView.toString() << (sequencerShown ? " (sequencer)" : "");
            }
        }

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

        processor->getMidiCCManager().getState().setProperty (SN::MidiLearn, false, nullptr);
        close();
    }
}
} // namespace
} // namespace vellix::test
