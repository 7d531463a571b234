#pragma once

#include "engine/Kortan_Sequencer.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "parameters/TimeUnit.h"
#include "parameters/VellixParameterLayout.h"

#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vellix::test
{
/** What the sequencer asked the synthesiser to do, stamped with the clock sample. */
struct NoteEvent
{
    enum Kind
    {
        on,
        release,
        releaseAll
    };

    Kind kind;
    juce::int64 sample;
    int channel, note, velocity;
};

class NoteLog final : public SequencerNoteTarget
{
public:
    NoteLog() { events.reserve (1 << 16); }

    void handleSequencerNoteOn (int channel, int note, int velocity) override { add ({ NoteEvent::on, now, channel, note, velocity }); }
    void releaseSequencerNote (int channel, int note) override { add ({ NoteEvent::release, now, channel, note, 0 }); }
    void releaseAllVoices() override { add ({ NoteEvent::releaseAll, now, 0, 0, 0 }); }

    std::vector<NoteEvent> of (NoteEvent::Kind kind) const
    {
        std::vector<NoteEvent> result;

        for (const auto& e : events)
            if (e.kind == kind)
                result.push_back (e);

        return result;
    }

    std::vector<int> notesOn() const
    {
        std::vector<int> result;

        for (const auto& e : of (NoteEvent::on))
            result.push_back (e.note);

        return result;
    }

    std::vector<juce::int64> onTimes() const
    {
        std::vector<juce::int64> result;

        for (const auto& e : of (NoteEvent::on))
            result.push_back (e.sample);

        return result;
    }

    /** Releases of note on channel at or after sample from. */
    std::vector<juce::int64> releaseTimes (int note, juce::int64 from = 0) const
    {
        std::vector<juce::int64> result;

        for (const auto& e : of (NoteEvent::release))
            if (e.note == note && e.sample >= from)
                result.push_back (e.sample);

        return result;
    }

    void clear() { events.clear(); }

    juce::int64 now = 0;
    std::vector<NoteEvent> events;

private:
    void add (const NoteEvent& e)
    {
        // Keeps the log allocation-free while the real-time tests watch.
        if (events.size() < events.capacity())
            events.push_back (e);
    }
};

/** A sequencer built against the real parameter layout, with the processor's state tree,
    a note log in place of the synthesiser and a clock that counts samples. */
struct SequencerRig : LayoutHost
{
    enum Mode
    {
        seq = 0,
        off = 1,
        arp = 2
    };

    explicit SequencerRig (float sampleRate = 44100.0f, double tempo = 120.0)
    {
        held.reserve (256);
        sequencer->setNoteTarget (&log);
        sequencer->setSampleRate (sampleRate);
        setTempo (tempo);
        processorData.setProperty (Constants::StateNodes::SequencerPlayMode, 0, nullptr);
        log.clear();
    }

    ~SequencerRig() { sequencer.reset(); }

    float hostValue (const juce::String& id) { return host->state.getRawParameterValue (id)->load(); }

    /** A change made in the editor (message thread); deliver() hands it to the engine. */
    void set (const juce::String& id, float plainValue) { setPlain (id, plainValue); }

    void setAndDeliver (const juce::String& id, float plainValue)
    {
        set (id, plainValue);
        deliver();
    }

    void deliver() { sequencer->updateParameters (0); }

    void setTempo (double bpm)
    {
        processorData.setProperty (Constants::StateNodes::GlobalTempo, bpm, nullptr);
        deliver();
    }

    void setPlayMode (int mode) { processorData.setProperty (Constants::StateNodes::SequencerPlayMode, mode, nullptr); }

    /** Steps 1..n: notes firstNote, firstNote + 1, ... at velocity 100, length n. */
    void fillSteps (int n, int firstNote = 60, int velocity = 100)
    {
        for (int i = 0; i < 16; ++i)
        {
            set (ParameterIDs::StepNotes[(size_t) i], (float) (firstNote + i));
            set (ParameterIDs::StepVelocities[(size_t) i], (float) velocity);
        }

        set (ParameterIDs::SequencerLength, (float) n);
        deliver();
    }

    /** Clocks n samples; the host position runs alongside from hostPosition. */
    void run (juce::int64 n)
    {
        const zandrel::ScopedAudioThread audioThread;

        for (juce::int64 i = 0; i < n; ++i)
        {
            log.now = now;
            sequencer->clockSample (hostPosition++);
            ++now;
        }

        log.now = now; // what the engine does between blocks is stamped with the next sample
    }

    /** Keys as the synthesiser reports them: the held count is taken after the event. */
    void keyOn (int note, int velocity = 100, int channel = 1)
    {
        held.push_back (note);
        log.now = now;
        sequencer->handleNoteOn (note, velocity, channel, (int) held.size());
    }

    void keyOff (int note)
    {
        held.erase (std::remove (held.begin(), held.end(), note), held.end());
        log.now = now;
        sequencer->handleNoteOff (note, (int) held.size());
    }

    std::vector<StepLedEvent> drainLeds()
    {
        std::vector<StepLedEvent> result;
        auto& queue = sequencer->getStepLedQueue();

        while (queue.getNumReady() > 0)
            result.push_back (queue.read());

        return result;
    }

    juce::ValueTree processorData { Constants::StateNodes::ProcessorStateNode };
    std::unique_ptr<Kortan_Sequencer> sequencer = std::make_unique<Kortan_Sequencer> (host->state, processorData, performanceUnit);

    NoteLog log;
    std::vector<int> held;
    juce::int64 now = 0, hostPosition = 0;
};
} // namespace vellix::test
