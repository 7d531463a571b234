// The vertical selector switches in the running editor at the default width, clicked and
// dragged through the window as a user does: the value goes where the mouse is, and the lever
// the switch draws and the caption beside it agree with it.

#include "EditorTestSupport.h"

#include "layout/Vellix_LayoutTable.h"
#include "gui/FilmStripImage.h"
#include "support/FindComponent.h"
#include "support/PeerMouse.h"
#include "tools/artwork/ArtworkPainters.h"

#include <VellixFonts.h>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace layout = Vellix_LayoutTable;

class SelectorSwitches : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures();
        createProcessor();
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        processorData().setProperty (SN::SequencerVisible, true, nullptr);
        open().setSize (1185, 10);
        settle();
        mouse = std::make_unique<PeerMouse> (*editor);

        using namespace vellix::artwork;
        const Fonts fonts { juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldRegular_ttf, (size_t) VellixFonts::OswaldRegular_ttfSize),
                            juce::Typeface::createSystemTypefaceFor (VellixFonts::OswaldSemiBold_ttf, (size_t) VellixFonts::OswaldSemiBold_ttfSize),
                            juce::Typeface::createSystemTypefaceFor (VellixFonts::AsapRegular_ttf, (size_t) VellixFonts::AsapRegular_ttfSize) };
        labels = backgroundLabels (true, fonts, textsFromParameters());
    }

    void TearDown() override
    {
        mouse.reset();
        EditorFixture::TearDown();
    }

    FilmStripImage& selector (const juce::String& id)
    {
        auto* found = findComponent<FilmStripImage> (*editor, id);
        EXPECT_NE (found, nullptr) << id;
        EXPECT_TRUE (found != nullptr && found->isShowing()) << id;
        return *found;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->getParameterTree().getParameter (id); }

    int value (const juce::String& id)
    {
        auto& p = parameter (id);
        return juce::roundToInt (p.convertFrom0to1 (p.getValue()));
    }

    /** The height in the switch where the lever is drawn, found by the orange stripe across it
        in what the window shows at the default width; -1 when none is drawn. */
    float drawnLeverY (FilmStripImage& s)
    {
        deliverToMessageThread (*processor);
        const auto area = editor->getLocalArea (&s, s.getLocalBounds().toFloat()).getSmallestIntegerContainer();
        // Rendered at the view's own resolution, so the thin stripe keeps its colour.
        const auto scale = (float) layout::viewWidth / (float) editor->getWidth();
        const auto picture = editor->createComponentSnapshot (area, true, scale);

        double sum = 0.0;
        int count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (const auto p = picture.getPixelAt (x, y);
                    p.getRed() > 200 && p.getGreen() > 40 && p.getGreen() < 130 && p.getBlue() < 60)
                {
                    sum += y;
                    ++count;
                }

        if (count == 0)
            return -1.0f;

        const juce::Point<float> inEditor ((float) area.getCentreX(), (float) area.getY() + (float) (sum / count) / picture.getHeight() * (float) area.getHeight());
        return s.getLocalPoint (editor.get(), inEditor).y;
    }

    /** The height in the switch of the background's caption of this text beside the switch. */
    float captionY (const juce::String& id, const juce::String& text)
    {
        const auto r = layout::find (id)->bounds().toFloat();

        for (const auto& label : labels)
            if (label.text == text.toUpperCase() && std::abs (label.area.getRight() - (r.getX() - 4.0f)) < 1.0f
                && label.area.getCentreY() >= r.getY() && label.area.getCentreY() <= r.getBottom())
                return label.area.getCentreY() - r.getY();

        return -1.0f;
    }

    /** Which of the switch's n equal bands, counted from the top, holds the height. */
    static int band (const juce::Component& s, float y, int n)
    {
        return juce::jlimit (0, n - 1, (int) std::floor (y * (float) n / (float) s.getHeight()));
    }

    /** The lever and the caption of the parameter's value stand in the same band. */
    void expectLeverBesideCaption (const juce::String& id, int positions, const juce::String& when)
    {
        auto& s = selector (id);
        const auto text = parameter (id).getCurrentValueAsText();
        const auto lever = drawnLeverY (s);
        const auto caption = captionY (id, text);
        ASSERT_GE (lever, 0.0f) << id << " draws no lever " << when;
        ASSERT_GE (caption, 0.0f) << id << " has no caption \"" << text << "\"";
        EXPECT_EQ (band (s, lever, positions), band (s, caption, positions))
            << id << " at \"" << text << "\" " << when << ": lever at " << lever << ", caption at " << caption;
    }

    std::unique_ptr<PeerMouse> mouse;
    std::vector<vellix::artwork::LabelPlacement> labels;
};

TEST_F (SelectorSwitches, AThreePositionSwitchGoesWhereItIsClickedAndDrawsItsLeverThere)
{
    // The bands of the switch from the top: the highest value is at the top.
    for (const juce::String id : { "SeqArpMode", "ADSRRepeat" })
    {
        SCOPED_TRACE (id.toStdString());
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (1.0f));
        settle();
        auto& s = selector (id);
        expectLeverBesideCaption (id, 3, "before any click");

        // From the lever in the middle to above it, below it, and round again.
        for (const auto clicked : { 0, 2, 1, 2, 0, 1 })
        {
            const auto at = juce::Point<float> (s.getWidth() * 0.5f, s.getHeight() * ((float) clicked + 0.5f) / 3.0f);
            mouse->click (s, at);
            const auto when = "after a click in band " + juce::String (clicked);
            EXPECT_EQ (value (id), 2 - clicked) << when;
            EXPECT_EQ (band (s, drawnLeverY (s), 3), clicked) << when;
            expectLeverBesideCaption (id, 3, when);
        }

        // A drag carries the lever along with the mouse, from the bottom to the top and back
        // to the middle.
        const auto x = s.getWidth() * 0.5f;
        const auto at = [&] (float proportionFromTop)
        { return juce::Point<float> (x, s.getHeight() * proportionFromTop); };
        mouse->move (s, at (0.9f));
        mouse->down (s, at (0.9f));
        EXPECT_EQ (value (id), 0);

        for (const auto& [where, expected] : { std::pair { 0.5f, 1 }, std::pair { 0.1f, 2 }, std::pair { 0.5f, 1 } })
        {
            mouse->drag (s, at (where));
            const auto when = "dragged to " + juce::String (where) + " of its height";
            EXPECT_EQ (value (id), expected) << when;
            EXPECT_EQ (band (s, drawnLeverY (s), 3), 2 - expected) << when;
        }

        mouse->up (s, at (0.5f));
        EXPECT_EQ (value (id), 1);
        expectLeverBesideCaption (id, 3, "after the drag");
    }
}

TEST_F (SelectorSwitches, ATwoPositionSwitchTogglesAndDrawsItsLeverBesideTheValuesCaption)
{
    auto& p = parameter ("VCFModSrc");
    p.setValueNotifyingHost (0.0f);
    settle();
    auto& s = selector ("VCFModSrc");
    expectLeverBesideCaption ("VCFModSrc", 2, "before any click");

    for (const auto expected : { 1, 0, 1 })
    {
        mouse->click (s, s.getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (value ("VCFModSrc"), expected);
        expectLeverBesideCaption ("VCFModSrc", 2, "after a click");
    }
}
} // namespace
} // namespace vellix::test
