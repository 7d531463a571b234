// A host as Linux hosts run the plug-in: the plug-in's message loop on one thread (here the
// test's main thread), audio on a second, and construction and the state calls on a third.
// Built with ThreadSanitizer (make tsan) this also checks that no state is shared unguarded.

#include "plugin/processor/ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/SessionState.h"
#include "support/MessagePump.h"
#include "support/PatchTrees.h"

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

using Values = std::map<juce::String, juce::String>;

juce::ValueTree makePatch (const juce::String& name, const Values& values)
{
    return makePatchTree (name, "Factory", values);
}

/** The parts of a saved session a host thread checks. */
struct SavedSession
{
    explicit SavedSession (const juce::MemoryBlock& block)
        : root (SessionState::readBlock (block.getData(), (int) block.getSize()))
    {
    }

    juce::String patchName() const { return root.getChildWithName (metaDataID)[nameID].toString(); }
    juce::var processorSetting (const juce::Identifier& key) const { return root.getChildWithName (SN::ProcessorStateNode)[key]; }

    juce::var parameter (const juce::String& id) const
    {
        return root.getChildWithName (paramDataID).getChildWithProperty (PatchFile::idID, id)[PatchFile::valueID];
    }

    juce::ValueTree root;
};

/** Renders blocks with a held chord on its own thread until stopped, keeping each block's peak. */
class AudioThread
{
public:
    explicit AudioThread (VellixAudioProcessor& processorToPlay)
        : processor (processorToPlay)
        , thread ([this]
                  { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    int blocksRendered() const { return numBlocks.load(); }

    /** Waits until this many blocks more than now have been rendered; the index of the first
        block that started after the call. */
    int waitForBlocks (int count)
    {
        const auto first = numBlocks.load() + 1;

        while (numBlocks.load() < first + count - 1 && running.load())
            std::this_thread::yield();

        return first;
    }

    /** The loudest sample of blocks [from, to). Only once stopped. */
    float peak (int from, int to) const
    {
        auto result = 0.0f;

        for (auto i = std::max (0, from); i < std::min (to, (int) peaks.size()); ++i)
            result = std::max (result, peaks[(size_t) i]);

        return result;
    }

    static constexpr int blockSize = 256;

    /** A controller moved in every block from now on (a learnt one moves its control on the
        audio thread); -1 for none. */
    std::atomic<int> controller { -1 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        peaks.reserve (100000);

        while (running.load())
        {
            midi.clear();

            if (numBlocks.load() == 0)
                for (const auto note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            if (const auto cc = controller.load(); cc >= 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, numBlocks.load() % 128), 0);

            buffer.clear();
            processor.processBlock (buffer, midi);
            peaks.push_back (buffer.getMagnitude (0, blockSize));
            ++numBlocks;

            // Roughly real time, so that the other threads get their turns.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    VellixAudioProcessor& processor;
    std::vector<float> peaks;
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> running { true };
    std::thread thread;
};

using vellix::test::runMessageLoopWhile;

class HostThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto folder = configHome.factoryPatchFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const Values startUp { { ids::SawAmp, "0.8" }, { ids::ADSRSustain, "1" }, { ids::OutputAmp, "0.8" } };
        ASSERT_TRUE (PatchFile::writeFile (makePatch (VellixAudioProcessor::startUpPatchName, startUp),
                                           folder.getChildFile (VellixAudioProcessor::startUpPatchName + ".xml")));
    }

    /** A session another instance saved: its patch, silent (master volume 0), at 133 BPM. */
    static juce::MemoryBlock sessionBlock()
    {
        auto patch = makePatch ("Session Patch", {});
        auto parameters = juce::ValueTree (paramDataID);

        for (const auto& [id, value] : Values { { ids::SawAmp, "0.8" }, { ids::ADSRSustain, "1" }, { ids::OutputAmp, "0" } })
        {
            juce::ValueTree param (PatchFile::parameterID);
            param.setProperty (PatchFile::idID, id, nullptr);
            param.setProperty (PatchFile::valueID, value, nullptr);
            parameters.appendChild (param, nullptr);
        }

        juce::ValueTree processorState (SN::ProcessorStateNode);
        processorState.setProperty (SN::GlobalTempo, 133.0, nullptr);
        processorState.setProperty (SN::SequencerPlayMode, 2, nullptr);

        return SessionState::writeBlock (SessionState::createState (patch.getChildWithName (metaDataID), parameters, processorState));
    }

    TemporaryConfigHome configHome;
};
} // namespace

TEST_F (HostThreads, AFreshInstanceMadeOnAHostThreadPlaysItsStartUpPatchAtOnce)
{
    std::unique_ptr<VellixAudioProcessor> processor;
    juce::String savedName;
    float peak = 0.0f;

    runMessageLoopWhile ([&]
                         {
                             processor = std::make_unique<VellixAudioProcessor>();
                             savedName = SavedSession ([&] { juce::MemoryBlock b; processor->getStateInformation (b); return b; }()).patchName();
                             processor->setRateAndBufferSizeDetails (48000.0, AudioThread::blockSize);
                             processor->prepareToPlay (48000.0, AudioThread::blockSize);

                             AudioThread audio (*processor);
                             const auto first = audio.waitForBlocks (40);
                             audio.stop();
                             peak = audio.peak (first + 20, first + 40); });

    EXPECT_EQ (savedName, VellixAudioProcessor::startUpPatchName);
    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (processor->getProgramName (0), VellixAudioProcessor::startUpPatchName);

    // The trees followed on the message thread, and the construction left nothing to undo.
    deliverToMessageThread (*processor);
    EXPECT_EQ (processor->getPatchManager().currentMetadata[nameID].toString(), VellixAudioProcessor::startUpPatchName);
    EXPECT_TRUE ((bool) processor->getPatchManager().metadataLibrary->libraryTree.getChildWithProperty (nameID, VellixAudioProcessor::startUpPatchName)[selectedID]);
    EXPECT_FALSE (processor->getUndoManager().canUndo());

    processor.reset();
}

TEST_F (HostThreads, ARestoreWhileTheMessageThreadIsBusyPlaysAtOnceAndSavesAsRestored)
{
    std::unique_ptr<VellixAudioProcessor> processor;
    const auto session = sessionBlock();

    struct Observed
    {
        juce::String nameBefore, nameBetween;
        juce::var tempoBetween, playModeBetween, volumeBetween;
        juce::String programBetween;
        int sequencerModeBetween = -1;
        float loudBefore = 0.0f, firstBlockAfter = 1.0f, afterRamp = 1.0f;
        bool treesWaited = false;
    } seen;

    std::atomic<bool> busy { false };
    juce::WaitableEvent release;

    const auto save = [&]
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return SavedSession (block);
    };

    runMessageLoopWhile ([&]
                         {
                             processor = std::make_unique<VellixAudioProcessor>();
                             processor->setRateAndBufferSizeDetails (48000.0, AudioThread::blockSize);
                             processor->prepareToPlay (48000.0, AudioThread::blockSize);
                             seen.nameBefore = save().patchName();

                             AudioThread audio (*processor);
                             const auto playing = audio.waitForBlocks (40);

                             // The message thread is kept busy elsewhere from here on.
                             juce::MessageManager::callAsync ([&]
                                                              {
                                                                  busy = true;
                                                                  release.wait (10000); });

                             while (! busy.load())
                                 std::this_thread::yield();

                             processor->setStateInformation (session.getData(), (int) session.getSize());
                             // The master volume glides to a new value over some 20 ms.
                             constexpr int rampBlocks = 10;
                             const auto afterRestore = audio.waitForBlocks (rampBlocks);

                             const auto between = save();
                             seen.nameBetween = between.patchName();
                             seen.tempoBetween = between.processorSetting (SN::GlobalTempo);
                             seen.playModeBetween = between.processorSetting (SN::SequencerPlayMode);
                             seen.volumeBetween = between.parameter (ids::OutputAmp);
                             seen.programBetween = processor->getProgramName (0);
                             seen.sequencerModeBetween = processor->getSequencer().getPlayMode();

                             // Still busy: nothing above needed the message thread.
                             seen.treesWaited = busy.load();
                             release.signal();

                             audio.waitForBlocks (5);
                             audio.stop();
                             seen.loudBefore = audio.peak (playing + 20, playing + 40);

                             seen.firstBlockAfter = audio.peak (afterRestore, afterRestore + 1);
                             seen.afterRamp = audio.peak (afterRestore + rampBlocks, audio.blocksRendered()); });

    EXPECT_EQ (seen.nameBefore, VellixAudioProcessor::startUpPatchName);
    EXPECT_GT (seen.loudBefore, 0.01f);
    EXPECT_TRUE (seen.treesWaited);
    EXPECT_LT (seen.firstBlockAfter, 0.9f * seen.loudBefore) << "the next block does not start towards the restored volume";
    EXPECT_EQ (seen.afterRamp, 0.0f) << "the restored master volume (0) is not in effect";

    EXPECT_EQ (seen.nameBetween, "Session Patch");
    EXPECT_EQ (seen.programBetween, "Session Patch");
    EXPECT_EQ ((double) seen.tempoBetween, 133.0);
    EXPECT_EQ ((int) seen.playModeBetween, 2);
    EXPECT_EQ (seen.sequencerModeBetween, 2) << "the blocks after the restore play in the old sequencer mode";
    EXPECT_EQ ((double) seen.volumeBetween, 0.0);

    // On the message thread, once it had turned: the trees and the current patch.
    deliverToMessageThread (*processor);
    EXPECT_EQ (processor->getPatchManager().currentMetadata[nameID].toString(), "Session Patch");
    EXPECT_EQ ((double) processor->getProcessorState()[SN::GlobalTempo], 133.0);
    EXPECT_EQ ((int) processor->getProcessorState()[SN::CurrentReverbPreset], -1);

    // Hosts also remove instances on threads of their own, while the message loop runs; a
    // setting changed since the instance started is stored then.
    processor->getUserState().setProperty (SN::ModWheelSensitivity, 2, nullptr);
    const auto propertiesFile = configHome.propertiesFile();
    propertiesFile.deleteFile();
    runMessageLoopWhile ([&]
                         { processor.reset(); });
    EXPECT_TRUE (propertiesFile.existsAsFile()) << "closing an instance stores the per-user settings";
}

namespace
{
/** Stands in for the host's edit controller, which JUCE's VST3 wrapper makes a listener of
    the processor: on the plug-in's message thread it calls into the host, and the host may be
    inside a restore on a thread of its own meanwhile. Its own work for each parameter the
    restore sets (on the host thread) makes the restore take a while.

    A call on the message thread that falls between two of the restore's own calls on the
    host thread certainly overlapped the restore: it is recorded with the number of host
    calls made before it. */
struct HostController final : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { called(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { called(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { called(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }

    void called()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
        {
            if (insideRestore.load())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                ++hostCalls;
            }

            return;
        }

        ++onMessageThread;

        if (insideRestore.load())
            messageCallsAfter.push_back (hostCalls.load());
    }

    std::atomic<bool> insideRestore { false };
    std::atomic<int> onMessageThread { 0 }, hostCalls { 0 };
    std::vector<int> messageCallsAfter; // message thread only
};
} // namespace

TEST_F (HostThreads, NothingOfOursCallsTheHostControllerFromTheMessageThreadDuringARestore)
{
    std::unique_ptr<VellixAudioProcessor> processor;
    HostController controller;
    const auto session = sessionBlock();
    int learntController = -1;
    std::vector<std::pair<int, int>> restores; // host calls before and after each restore

    runMessageLoopWhile ([&]
                         {
                             processor = std::make_unique<VellixAudioProcessor>();
                             processor->addListener (&controller);
                             processor->setRateAndBufferSizeDetails (48000.0, AudioThread::blockSize);
                             processor->prepareToPlay (48000.0, AudioThread::blockSize);

                             // A controller learnt onto the resonance moves it from the audio thread,
                             // which the host then hears of from the message thread.
                             juce::MessageManager::callAsync ([&]
                                                              {
                                                                  auto& store = processor->getMidiCCManager();
                                                                  store.setFocussedParam (ids::VCFResonance);
                                                                  store.createMapping (20);
                                                                  learntController = store.getCCNumberForParam (ids::VCFResonance); });

                             AudioThread audio (*processor);
                             audio.controller = 20;

                             while (controller.onMessageThread.load() < 3)
                                 std::this_thread::yield();

                             for (int i = 0; i < 3; ++i)
                             {
                                 // As JUCE's wrapper does: its flag around the processor's restore.
                                 const auto before = controller.hostCalls.load();
                                 controller.insideRestore = true;
                                 processor->setStateInformation (session.getData(), (int) session.getSize());
                                 controller.insideRestore = false;
                                 restores.emplace_back (before, controller.hostCalls.load());

                                 audio.waitForBlocks (20);
                             }

                             audio.stop(); });

    ASSERT_EQ (learntController, 20);
    EXPECT_GT (controller.onMessageThread.load(), 0) << "the host hears of the learnt controller's moves";

    int overlapping = 0;

    for (const auto seen : controller.messageCallsAfter)
        for (const auto& [first, last] : restores)
            if (seen > first && seen < last)
                ++overlapping;

    ASSERT_EQ (restores.size(), 3u);
    EXPECT_GT (restores.front().second, restores.front().first + 1) << "the restore set no parameter";
    EXPECT_EQ (overlapping, 0);

    processor->removeListener (&controller);
    runMessageLoopWhile ([&]
                         { processor.reset(); });
}
} // namespace vellix::test

namespace vellix::test
{
namespace
{
/** While armed, holds the message thread inside the next patch announcement until the
    instance has been deleted or a while has passed, and records which came first. */
class AnnouncementHolder final : public VOReze_UniversalPatchManager::Listener
{
public:
    void patchChanged (VOReze_UniversalPatchManager*) override
    {
        if (! armed.exchange (false))
            return;

        entered.signal();

        // The window in which a deletion that does not wait for a running callback completes.
        deletedWhileInside = deleted.wait (500);
    }

    std::atomic<bool> armed { false }, deletedWhileInside { false };
    juce::WaitableEvent entered, deleted;
};
} // namespace

TEST_F (HostThreads, AnInstanceDeletedOnAHostThreadWaitsForTheCallbackItIsIn)
{
    auto processor = std::make_unique<VellixAudioProcessor>();
    deliverToMessageThread (*processor);

    AnnouncementHolder holder;
    processor->getPatchManager().listeners.add (&holder);
    holder.armed = true;

    const auto session = sessionBlock();
    bool entered = false;

    runMessageLoopWhile ([&]
                         {
                             // The restore's patch is announced on the message thread while
                             // the host deletes the instance.
                             processor->setStateInformation (session.getData(), (int) session.getSize());
                             entered = holder.entered.wait (10000);
                             processor.reset();
                             holder.deleted.signal(); });

    ASSERT_TRUE (entered);
    EXPECT_FALSE (holder.deletedWhileInside.load()) << "the instance went while its patch manager was still announcing";
}

// Under ThreadSanitizer: the instance's own message-thread work (the hand-over of a restore,
// the properties write a save asks for, the end of a construction on a host thread, its
// timers) against a deletion that follows the host's call at once.
TEST_F (HostThreads, ADeletionRightAfterAHostCallLeavesNothingRunning)
{
    const auto session = sessionBlock();

    const struct
    {
        const char* call;
        std::function<void (VellixAudioProcessor&)> run;
        bool storesSettings; // a save stores the per-user settings; an instance that changed none writes nothing
    } calls[] = {
        { "restore", [&] (VellixAudioProcessor& p)
          { p.setStateInformation (session.getData(), (int) session.getSize()); },
          false },
        { "save", [] (VellixAudioProcessor& p)
          { juce::MemoryBlock block; p.getStateInformation (block); },
          true },
        { "construction alone", [] (VellixAudioProcessor&) {}, false },
    };

    for (const auto& c : calls)
    {
        for (int i = 0; i < 5; ++i)
        {
            const auto propertiesFile = configHome.propertiesFile();
            propertiesFile.deleteFile();

            runMessageLoopWhile ([&]
                                 {
                                     auto processor = std::make_unique<VellixAudioProcessor>();
                                     c.run (*processor);
                                     processor.reset(); });

            EXPECT_EQ (propertiesFile.existsAsFile(), c.storesSettings) << c.call;
        }
    }
}

TEST_F (HostThreads, AnEditorBuiltOnAHostThreadUnderTheMessageManagerLockTakesOverARestore)
{
    // What the processor does around building an editor is under test, not the interface
    // (these tests stay below it): a bare editor stands in.
    struct BareEditor final : juce::AudioProcessorEditor
    {
        explicit BareEditor (VellixAudioProcessor& p)
            : juce::AudioProcessorEditor (p)
        {
            setSize (100, 100);
        }
    };

    VellixAudioProcessor::setEditorFactory ([] (VellixAudioProcessor& p) -> juce::AudioProcessorEditor*
                                            { return new BareEditor (p); });
    auto processor = std::make_unique<VellixAudioProcessor>();
    deliverToMessageThread (*processor);

    const auto session = sessionBlock();
    juce::String nameWithEditor;
    juce::var tempoWithEditor;
    bool editorMade = false;

    runMessageLoopWhile ([&]
                         {
                             // As JUCE's Linux VST3 wrapper builds and deletes the editor inside
                             // createView and the view's release: on the host's thread, with the
                             // plug-in's message thread parked by the lock.
                             const juce::MessageManagerLock lock;
                             processor->setStateInformation (session.getData(), (int) session.getSize());
                             std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
                             editorMade = editor != nullptr;
                             nameWithEditor = processor->getPatchManager().currentMetadata[nameID].toString();
                             tempoWithEditor = processor->getProcessorState()[SN::GlobalTempo];

                             // A host's wrapper tells the processor first, as JUCE's does.
                             processor->editorBeingDeleted (editor.get());
                             editor.reset(); });

    EXPECT_TRUE (editorMade);
    EXPECT_EQ (nameWithEditor, "Session Patch");
    EXPECT_EQ ((double) tempoWithEditor, 133.0);

    processor.reset();
    VellixAudioProcessor::setEditorFactory (nullptr);
}
} // namespace vellix::test
