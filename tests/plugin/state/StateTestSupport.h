#pragma once

#include "engine/TimeUnit.h"
#include "plugin/MidiCCManager.h"
#include "plugin/VellixParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace vellix::test
{
/** The least processor that can own the instrument's parameter tree with an undo manager. */
class StateHostProcessor final : public juce::AudioProcessor
{
public:
    explicit StateHostProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, &undoManager, "parameter_data", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Host"; }
    void prepareToPlay (double, int) override { }
    void releaseResources() override { }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock&) override { }
    void setStateInformation (const void*, int) override { }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;
};

/** The real 628 host parameters, an undo manager and a mapping store on them. */
struct MappingFixture
{
    zandrel::ohm::mppi::TimeUnit performanceUnit, lfoUnit, xmodUnit, delayUnit;
    std::atomic<int> lastNonZeroSequencerMode { 1 };

    std::unique_ptr<StateHostProcessor> host = std::make_unique<StateHostProcessor> (
        VellixParameterLayout::create ({ performanceUnit, lfoUnit, xmodUnit, delayUnit,
                                         [this]
                                         { return lastNonZeroSequencerMode.load(); } }));

    zandrel::MidiCCManager store { host->state };

    juce::UndoManager& undo() { return host->undoManager; }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = host->state.getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    float plainValue (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setLearning (bool on) { store.getState().setProperty ("learn", on, nullptr); }

    /** Learns one control on one controller through the audio-thread capture and the timer. */
    void learn (const juce::String& id, int ccNumber)
    {
        store.setFocussedParam (id);
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::controllerEvent (1, ccNumber, 100), 0);
        store.processMidiBuffer (block);
        store.timerCallback();
    }

    /** The (id, cc) pairs of the mapping tree, in order. */
    juce::StringArray mappings()
    {
        juce::StringArray result;

        for (const auto& child : store.getState())
            result.add (child.getType().toString() + ":" + child["id"].toString() + "=" + child["cc"].toString());

        return result;
    }
};

/** A fresh folder under the system's temporary folder, removed with its content. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vellix-state-test", "", false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File child (const juce::String& path) const { return folder.getChildFile (path); }

private:
    const juce::File folder;
};
} // namespace vellix::test
