// What an open editor draws when nothing changes (nothing), and when one thing changes from
// the audio thread (that thing).

#include "EditorTestSupport.h"

#include "editor/Kortan_Sequencer_Panel.h"
#include "gui/FocusCaret.h"
#include "gui/Parameter_Display.h"
#include "gui/VOReze_Kortan_LED.h"
#include "support/FindComponent.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace vellix::test
{
namespace
{
/** A see-through layer over the whole editor, painted last: every region the window redraws
    passes through its paint, which records the region. */
class PaintedRegions : public juce::Component
{
public:
    explicit PaintedRegions (juce::Component& over)
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
        setBounds (over.getLocalBounds());
        over.addAndMakeVisible (this);
    }

    ~PaintedRegions() override
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }

    // One paint a frame: its clip bounds enclose every region redrawn in that frame.
    void paint (juce::Graphics& g) override { regions.push_back (g.getClipBounds()); }

    std::vector<juce::Rectangle<int>> regions;
};

class IdleEditor : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures();
        processor = std::make_unique<VellixAudioProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);

        // The extended view with the sequencer: every panel on the screen.
        processorData().setProperty (Constants::StateNodes::ExtendMode, true, nullptr);
        processorData().setProperty (Constants::StateNodes::SequencerVisible, true, nullptr);
        open();
    }

    void TearDown() override
    {
        painted.reset();
        EditorFixture::TearDown();
    }

    // Host automation as the VST3 wrapper sends it: from a thread of its own.
    void moveOnAnotherThread (const juce::String& parameterID)
    {
        auto* parameter = processor->getParameterTree().getParameter (parameterID);
        ASSERT_NE (parameter, nullptr);
        std::thread automation ([parameter]
                                { parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.2f : 0.8f); });
        automation.join();
    }

    /** Waits until what opening started has run out (the displays' time-outs, the first
        frames), then watches the window from a clean slate. */
    void settleAndWatch()
    {
        ASSERT_TRUE (pumpUntil ([this]
                                {
                                    for (auto* display : showingComponentsOf<zandrel::gui::Parameter_Display> (*editor))
                                        if (display->isTimerRunning())
                                            return false;
                                    return true;
                                }));

        // The layer's own first frame, the window's late exposures on a busy server, and a
        // value tip that a change before the watch showed and its time-out will hide: the
        // watch starts once a stretch of many frames passes without any, with no tip up.
        painted = std::make_unique<PaintedRegions> (*editor);
        const auto& tip = editor->getTooltipHandler().getTip();

        for (int round = 0; round < 60; ++round)
        {
            painted->regions.clear();
            pumpFor (300);

            if (painted->regions.empty() && ! tip.isVisible())
                break;
        }

        painted->regions.clear();
    }

    /** Turns of the message loop long enough for many ticks of every timer of the editor. */
    void runIdle() { pumpFor (1500); }

    /** The component's area in the editor's coordinates. */
    juce::Rectangle<int> areaOf (juce::Component& c) const { return editor->getLocalArea (&c, c.getLocalBounds()); }

    void renderBlocksOnAnotherThread (int count)
    {
        std::thread audio ([this, count]
                           {
                               juce::AudioBuffer<float> buffer (2, blockSize);
                               juce::MidiBuffer midi;

                               for (int i = 0; i < count; ++i)
                               {
                                   buffer.clear();
                                   processor->processBlock (buffer, midi);
                               } });
        audio.join();
    }

    static juce::String describe (const std::vector<juce::Rectangle<int>>& regions)
    {
        juce::StringArray texts;

        for (const auto& r : regions)
            texts.add (r.toString());

        return texts.joinIntoString ("; ");
    }

    /** The regions painted, less whole-window frames: the X server exposes the window again
        at its own pace after mapping it, which no change of ours asked for. */
    std::vector<juce::Rectangle<int>> redrawnByTheEditor() const
    {
        std::vector<juce::Rectangle<int>> result;

        for (const auto& r : painted->regions)
            if (r != editor->getLocalBounds())
                result.push_back (r);

        return result;
    }

    bool anyPaintedIn (juce::Rectangle<int> area) const
    {
        return std::any_of (painted->regions.begin(), painted->regions.end(), [area] (auto r)
                            { return r.intersects (area); });
    }

    /** The caret of a text box, if it has one: a child of its inner text holder. */
    static juce::CaretComponent* caretOf (juce::Component& box)
    {
        for (auto* child : box.getChildren())
        {
            if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
                return caret;

            if (auto* caret = caretOf (*child))
                return caret;
        }

        return nullptr;
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<PaintedRegions> painted;
};

TEST_F (IdleEditor, NothingIsRedrawnWhileNothingChanges)
{
    settleAndWatch();
    runIdle();

    EXPECT_EQ (describe (painted->regions), "");

    // Blocks without notes, automation or a running sequence change nothing either.
    renderBlocksOnAnotherThread (100);
    runIdle();

    EXPECT_EQ (describe (painted->regions), "");
}

TEST_F (IdleEditor, AChangeOnTheAudioThreadRedrawsWhatShowsIt)
{
    auto* cutoff = findComponent<juce::Slider> (*editor, ParameterIDs::VCFFreq);
    ASSERT_NE (cutoff, nullptr);
    settleAndWatch();

    moveOnAnotherThread (ParameterIDs::VCFFreq);

    ASSERT_TRUE (pumpUntil ([&]
                            { return anyPaintedIn (areaOf (*cutoff)); }));
    runIdle();

    // The control, and what reports a change: the value pop-up beside the control and the
    // parameter displays. Regions of one frame come as the box around them.
    auto reporting = areaOf (*cutoff);

    for (auto* display : showingComponentsOf<zandrel::gui::Parameter_Display> (*editor))
        reporting = reporting.getUnion (areaOf (*display));

    if (auto& tip = editor->getTooltipHandler().getTip(); tip.isShowing())
        reporting = reporting.getUnion (areaOf (tip));

    for (const auto& region : redrawnByTheEditor())
        EXPECT_TRUE (reporting.contains (region)) << region.toString() << " outside " << reporting.toString();
}

TEST_F (IdleEditor, AWindowIdleLongEnoughToRestDrawsTheNextChange)
{
    auto* cutoff = findComponent<juce::Slider> (*editor, ParameterIDs::VCFFreq);
    ASSERT_NE (cutoff, nullptr);
    settleAndWatch();

    // Past the time the window keeps its back buffer after the last paint: from then on
    // nothing is left for its refresh to do, and it waits for the next repaint.
    pumpFor (4000);
    ASSERT_EQ (describe (painted->regions), "");

    moveOnAnotherThread (ParameterIDs::VCFFreq);

    ASSERT_TRUE (pumpUntil ([&]
                            { return anyPaintedIn (areaOf (*cutoff)); }));

    // And again once it has rested after that paint.
    settleAndWatch();
    pumpFor (4000);
    cutoff->repaint();
    EXPECT_TRUE (pumpUntil ([&]
                            { return anyPaintedIn (areaOf (*cutoff)); }));
}

TEST_F (IdleEditor, AStepThatAdvancesRedrawsItsLightsOnly)
{
    auto panels = showingComponentsOf<Kortan_Sequencer_Panel> (*editor);
    ASSERT_FALSE (panels.empty());
    auto& panel = *panels.front();

    auto setPlain = [this] (const juce::String& id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    setPlain (ParameterIDs::SeqArpMode, 0.0f);
    setPlain (ParameterIDs::SequencerRate, 12.0f);
    settleAndWatch();

    renderBlocksOnAnotherThread (48000 / 2 / blockSize);
    juce::Rectangle<int> lights;

    for (auto& led : panel.stepLeds)
        lights = lights.isEmpty() ? areaOf (*led) : lights.getUnion (areaOf (*led));

    ASSERT_TRUE (pumpUntil ([&]
                            { return anyPaintedIn (lights); }));
    runIdle();

    for (const auto& region : redrawnByTheEditor())
        EXPECT_TRUE (lights.contains (region)) << region.toString() << " outside " << lights.toString();

    // Once the sequence stands still the panel stops looking.
    painted->regions.clear();
    runIdle();
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (describe (painted->regions), "");
}
TEST_F (IdleEditor, OnlyTheTextBoxWithTheFocusBlinksItsCaret)
{
    // Every editable box of the editor, shown or not (a hidden one blinks as well), and one of
    // the default look shown on top to take the focus.
    juce::TextEditor focusable ("focusable");
    focusable.setBounds (10, 10, 300, 40);
    editor->addAndMakeVisible (focusable);

    std::vector<juce::TextEditor*> boxes;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* box = dynamic_cast<juce::TextEditor*> (child); box != nullptr && ! box->isReadOnly())
                boxes.push_back (box);

            collect (*child);
        }
    };
    collect (*editor);
    ASSERT_GT (boxes.size(), 1u);

    // A caret blinking without the focus is never seen, yet wakes the message thread.
    auto blinkingCarets = [&]
    {
        juce::StringArray found;

        for (auto* box : boxes)
        {
            auto* caret = caretOf (*box);
            auto* own = dynamic_cast<FocusCaret*> (caret);

            if (caret != nullptr && (own == nullptr || own->isBlinking()) && ! box->hasKeyboardFocus (false))
                found.add (box->getName().isNotEmpty() ? box->getName() : juce::String ("an unnamed box"));
        }

        return found.joinIntoString (", ");
    };

    EXPECT_EQ (blinkingCarets(), "");

    // With the focus the caret shows, hides and shows again, as ever.
    focusable.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&]
                            { return focusable.hasKeyboardFocus (false); }));

    auto caretShows = [&]
    {
        auto* caret = caretOf (focusable);
        return caret != nullptr && caret->isVisible();
    };

    ASSERT_TRUE (pumpUntil (caretShows));
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! caretShows(); }));
    ASSERT_TRUE (pumpUntil (caretShows));
    EXPECT_EQ (blinkingCarets(), "");

    // The focus leaves: the caret hides and stops.
    focusable.giveAwayKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! focusable.hasKeyboardFocus (false); }));
    EXPECT_FALSE (caretShows());
    EXPECT_EQ (blinkingCarets(), "");
    auto* stopped = dynamic_cast<FocusCaret*> (caretOf (focusable));
    ASSERT_NE (stopped, nullptr);
    EXPECT_FALSE (stopped->isBlinking());

    editor->removeChildComponent (&focusable);
}
} // namespace
} // namespace vellix::test
