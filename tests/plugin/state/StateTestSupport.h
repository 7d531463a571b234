#pragma once

#include "parameters/TimeUnit.h"
#include "plugin/MidiCCManager.h"
#include "parameters/VellixParameterLayout.h"
#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace vellix::test
{
/** The real 628 host parameters, an undo manager and a mapping store on them. */
struct MappingFixture : LayoutHost
{
    MappingFixture() : LayoutHost (true) {}

    zandrel::MidiCCManager store { host->state };

    juce::UndoManager& undo() { return *undoManager; }

    float plainValue (const juce::String& id) { return getPlain (id); }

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
