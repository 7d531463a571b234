// Host automation as JUCE's VST3 wrapper delivers it: setValueNotifyingHost on the audio
// thread before each block, with the editor open and the message loop turning on this thread.

#include "EditorTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/FindComponent.h"
#include "support/HostProcessor.h"
#include "support/LockCounter.h"

#include <atomic>
#include <thread>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

std::size_t juceLocksPerChange()
{
    // One plain JUCE parameter in a value-tree state, with nothing of ours listening.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
    HostProcessor plain (std::move (layout));
    auto* level = &plain.parameter ("level");
    std::size_t locks = 0;

    std::thread audio ([&]
                       {
                           const ScopedLockCheck check;
                           level->setValueNotifyingHost (0.25f);
                           locks = check.locks(); });
    audio.join();
    return locks;
}

struct Costs
{
    std::size_t allocations = 0, locks = 0, systemCalls = 0, count = 0;

    void add (const ScopedAllocationCheck& a, const ScopedLockCheck& l)
    {
        allocations += a.allocations() + a.deallocations();
        locks += l.locks();
        systemCalls += l.systemCalls();
        ++count;
    }
};

class AutomationOnTheAudioThread : public EditorFixture
{
protected:
    /** The parameters a host automates here: knobs, faders, switches and a learnt control. */
    juce::Array<juce::RangedAudioParameter*> automated()
    {
        juce::Array<juce::RangedAudioParameter*> result;

        for (const auto* id : { &ids::VCFFreq, &ids::VCFResonance, &ids::OutputAmp, &ids::ReverbMix, &ids::DelayAmount,
                                &ids::SawAmp, &ids::ADSRSustain, &ids::DelayState, &ids::BendRange })
            result.add (processor->getParameterTree().getParameter (*id));

        return result;
    }

    /** Blocks with notes, controllers (learnt ones among them) and program changes, each
        block preceded by automation, as a host's audio thread delivers them. */
    void play (int numBlocks, int seed, Costs& automation, Costs& blocks, std::atomic<int>& blocksDone)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const auto targets = automated();

        for (int block = 0; block < numBlocks; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (48), 0.8f), random.nextInt (blockSize));
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (48)), random.nextInt (blockSize));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, random.nextInt (128)), random.nextInt (blockSize));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, random.nextInt (128)), random.nextInt (blockSize));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (blockSize));

            if (block % 60 == 30)
                midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (4)), 0);

            for (int i = 0; i < 3; ++i)
            {
                auto* parameter = targets[random.nextInt (targets.size())];
                const auto value = random.nextFloat();
                const ScopedAllocationCheck allocations;
                const ScopedLockCheck locks;
                parameter->setValueNotifyingHost (value);
                automation.add (allocations, locks);
            }

            {
                buffer.clear();
                const ScopedAllocationCheck allocations;
                const ScopedLockCheck locks;
                processor->processBlock (buffer, midi);
                blocks.add (allocations, locks);
            }

            ++blocksDone;

            // About real time, so that the message thread turns between blocks.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    static constexpr int blockSize = 256;
};
} // namespace

TEST_F (AutomationOnTheAudioThread, NeitherAutomationNorBlocksLockAllocateOrPostAndTheEditorFollows)
{
    if (! ScopedLockCheck::isCounting() || ! ScopedAllocationCheck::isCounting())
        GTEST_SKIP() << "sanitizer build: locks, allocations and system calls cannot be counted here";

    const auto juceLocks = juceLocksPerChange();
    ASSERT_GE (juceLocks, 1u); // the counter sees JUCE's listener lock

    createProcessor();
    processor->setRateAndBufferSizeDetails (48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);
    auto& editorOnScreen = open();

    auto& store = processor->getMidiCCManager();
    store.setFocussedParam (ids::VCFResonance);
    store.createMapping (20);
    store.setFocussedParam (Constants::StateNodes::KeyboardHold.toString());
    store.createMapping (21);

    Costs automation, blocks;
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> finished { false };
    constexpr int blocksPerRate = 300;

    std::atomic<bool> learning { false };

    std::thread audio ([&]
                       {
                           // Half the first run, then the rest once learning is on, however
                           // late a busy machine lets the message thread switch it on.
                           play (blocksPerRate / 2, 1, automation, blocks, blocksDone);

                           while (! learning.load())
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));

                           play (blocksPerRate / 2, 3, automation, blocks, blocksDone);

                           // The host changes the sample rate between two runs.
                           processor->releaseResources();
                           processor->setRateAndBufferSizeDetails (44100.0, blockSize);
                           processor->prepareToPlay (44100.0, blockSize);
                           play (blocksPerRate, 2, automation, blocks, blocksDone);
                           finished = true; });

    // Learning is switched on from the editor's side half-way through the first run.
    while (! finished.load())
    {
        deliverToMessageThread (*processor);

        if (! learning.load() && blocksDone.load() >= blocksPerRate / 2)
        {
            store.setFocussedParam (ids::DelayFeedback);
            store.getState().setProperty ("learn", true, nullptr);
            learning = true;
        }
    }

    audio.join();

    EXPECT_EQ (blocks.allocations, 0u);
    EXPECT_EQ (blocks.locks, 0u);
    EXPECT_EQ (blocks.systemCalls, 0u);

    EXPECT_EQ (automation.allocations, 0u);
    EXPECT_EQ (automation.systemCalls, 0u);
    EXPECT_LE (automation.locks, automation.count * juceLocks) << automation.count << " changes";

    // The learnt controller is taken while learning is on: switching it off drops what the
    // audio thread captured and the message thread has not taken yet, which a busy machine
    // leaves waiting past the last block.
    EXPECT_TRUE (pumpUntil ([&]
                            { return store.getCCNumberForParam (ids::DelayFeedback) >= 0; }));

    // The controls show the last automated values within a turn of the message loop.
    store.getState().setProperty ("learn", false, nullptr);

    for (auto* parameter : automated())
    {
        auto* control = findComponent<juce::Slider> (editorOnScreen, parameter->getParameterID());
        auto* toggle = findComponent<juce::Button> (editorOnScreen, parameter->getParameterID());
        ASSERT_TRUE (control != nullptr || toggle != nullptr) << parameter->getParameterID();
        const auto plainValue = parameter->convertFrom0to1 (parameter->getValue());

        if (control != nullptr)
            EXPECT_TRUE (pumpUntil ([&]
                                    { return std::abs (control->getValue() - (double) plainValue) < 1.0e-3; }))
                << parameter->getParameterID() << " shows " << control->getValue() << " for " << plainValue;
        else
            EXPECT_TRUE (pumpUntil ([&]
                                    { return toggle->getToggleState() == (plainValue >= 0.5f); }))
                << parameter->getParameterID();
    }
}
} // namespace vellix::test
