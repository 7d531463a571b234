// Two instances in one host on one user's props.xml: each reads the file at its start, and
// the other writes it before this one does. Whichever saves or closes first, the file and
// the next start keep both instances' settings.

#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "plugin/StateTrees.h"

#include <cmath>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

/** As a user does with learning on: the focused control (the filter cutoff at a first start)
    takes the controller that arrives. */
void learnFocusedControl (VellixAudioProcessor& processor, int cc)
{
    auto& store = processor.getMidiCCManager();
    store.getState().setProperty (SN::MidiLearn, true, nullptr);
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::controllerEvent (1, cc, 64), 0);
    store.processMidiBuffer (block);
    store.timerCallback();
    store.getState().setProperty (SN::MidiLearn, false, nullptr);
}

void save (VellixAudioProcessor& processor)
{
    juce::MemoryBlock session;
    processor.getStateInformation (session);
}

struct Order
{
    const char* what;
    bool byClosing; // otherwise each saves, then both close
    bool aFirst;
};

TEST (SharedPropertiesFile, BothInstancesSettingsSurviveWhicheverWritesFirst)
{
    const Order orders[] {
        { "save A then B", false, true },
        { "save B then A", false, false },
        { "close A then B", true, true },
        { "close B then A", true, false },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.what);
        TemporaryConfigHome configHome;
        auto a = std::make_unique<VellixAudioProcessor>();
        auto b = std::make_unique<VellixAudioProcessor>();

        // A learns the filter cutoff on CC 20 and tunes to 443 with its footer control (which
        // stores a number of another kind than the default); B's editor is made larger.
        learnFocusedControl (*a, 20);
        ASSERT_EQ (a->getMidiCCManager().getCCNumberForParam (ParameterIDs::VCFFreq), 20);
        a->getUserState().setProperty (SN::GlobalTuning, 443.0, nullptr);
        b->getUserState().setProperty (StateTrees::width, 1300, nullptr);
        b->getUserState().setProperty (StateTrees::height, 823, nullptr);

        // B's tuning moved and back: its control stores the same tuning as another kind of number.
        b->getUserState().setProperty (SN::GlobalTuning, 440.0, nullptr);

        auto& first = order.aFirst ? a : b;
        auto& second = order.aFirst ? b : a;

        if (order.byClosing)
        {
            first.reset();
            second.reset();
        }
        else
        {
            save (*first);
            save (*second);
            a.reset();
            b.reset();
        }

        const auto stored = ZD_GzipHandler::getValueTreeFromFile (configHome.propertiesFile());
        const auto settings = stored.getChildWithName (SN::UserStateNode);
        EXPECT_TRUE (stored.getChildWithName ("MIDICC").getChildWithProperty (SN::ParameterID, ParameterIDs::VCFFreq).isValid());
        EXPECT_EQ (std::lround ((double) settings[SN::GlobalTuning]), 443);
        EXPECT_EQ ((int) settings[StateTrees::width], 1300);
        EXPECT_EQ ((int) settings[StateTrees::height], 823);

        VellixAudioProcessor next;
        EXPECT_EQ (next.getMidiCCManager().getCCNumberForParam (ParameterIDs::VCFFreq), 20);
        EXPECT_EQ (std::lround ((double) next.getUserState()[SN::GlobalTuning]), 443);
        EXPECT_EQ ((int) next.getUserState()[StateTrees::width], 1300);
    }
}
} // namespace
} // namespace vellix::test
