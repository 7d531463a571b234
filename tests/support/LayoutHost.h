#pragma once

#include "parameters/TimeUnit.h"
#include "parameters/VellixParameterLayout.h"
#include "support/BridgeDelivery.h"
#include "support/HostProcessor.h"

#include <atomic>
#include <memory>

namespace vellix::test
{
/** What the processor gives the parameter layout (its four time units, in the processor's
    order, and the sequencer's last mode), and a tree built from the real 628-parameter
    layout. Declare objects that bind to the tree after it, so they are destroyed first. */
struct LayoutHost
{
    explicit LayoutHost (bool withUndo = false)
        : undoManager (withUndo ? std::make_unique<juce::UndoManager>() : nullptr),
          host (std::make_unique<HostProcessor> (
              VellixParameterLayout::create ({ performanceUnit, lfoUnit, xmodUnit, delayUnit,
                                               [this] { return lastNonZeroSequencerMode.load(); } }),
              undoManager.get()))
    {
    }

    juce::AudioProcessorValueTreeState& state() { return host->state; }
    juce::RangedAudioParameter& parameter (const juce::String& id) { return host->parameter (id); }
    void setPlain (const juce::String& id, float plainValue) { host->setPlain (id, plainValue); }
    float getPlain (const juce::String& id) { return host->getPlain (id); }
    void deliverToMessageThread() { vellix::test::deliverToMessageThread (*host); }

    zandrel::ohm::mppi::TimeUnit performanceUnit, lfoUnit, xmodUnit, delayUnit;
    std::atomic<int> lastNonZeroSequencerMode { 1 };
    std::unique_ptr<juce::UndoManager> undoManager;
    std::unique_ptr<HostProcessor> host;
};
} // namespace vellix::test
