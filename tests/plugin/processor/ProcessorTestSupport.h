/*
 * Gives each processor test a fresh processor whose settings, data and cache folders are
 * redirected to a temporary folder, and a play head the test sets by hand. ProcessorFixture::SetUp
 * builds the processor through create, which restores every parameter's default when no factory
 * patches exist, attaches the play head and prepares it. Tests then set parameters in plain units
 * and call render, which splits a run into blocks, hands each block only its own MIDI events and
 * advances the play head after every block while it plays. check scans a rendered buffer for
 * non-finite and subnormal samples and its peak.
 */
#pragma once

#include "parameters/StateNodes.h"
#include "plugin/VellixAudioProcessor.h"
#include "support/BridgeDelivery.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace vellix::test
{
/** Points the per-user settings, data and cache folders at a fresh temporary folder for the
    lifetime of the object, so no test reads or writes the real user's props.xml, patches or
    patch library, and the pictures a test extracts go with it. */
class TemporaryConfigHome
{
public:
    TemporaryConfigHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vellix-processor-test", "", false))
    {
        // The folder exists before the variables point into it; the config, data and cache
        // children are only named here, not created.
        folder.createDirectory();
        redirect ("XDG_CONFIG_HOME", "config", config);
        redirect ("XDG_DATA_HOME", "data", data);
        redirect ("XDG_CACHE_HOME", "cache", cache);
    }

    // Variables go back to their earlier state before the folder is deleted, together with
    // whatever was written under it.
    ~TemporaryConfigHome()
    {
        restore ("XDG_CONFIG_HOME", config);
        restore ("XDG_DATA_HOME", data);
        restore ("XDG_CACHE_HOME", cache);
        folder.deleteRecursively();
    }

    juce::File propertiesFile() const { return folder.getChildFile ("config/Zandrel/Vellix/props.xml"); }
    juce::File factoryPatchFolder() const { return folder.getChildFile ("data/Zandrel/Vellix/Patches"); }

private:
    struct Saved
    {
        juce::String value;
        bool wasSet = false;
    };

    // wasSet tells an unset variable from one set to an empty string, so restore can unset it
    // again rather than leave it empty.
    void redirect (const char* variable, const char* child, Saved& saved)
    {
        const auto* previousValue = std::getenv (variable);
        saved.wasSet = previousValue != nullptr;
        saved.value = saved.wasSet ? juce::String (previousValue) : juce::String();
        ::setenv (variable, folder.getChildFile (child).getFullPathName().toRawUTF8(), 1);
    }

    static void restore (const char* variable, const Saved& saved)
    {
        if (saved.wasSet)
            ::setenv (variable, saved.value.toRawUTF8(), 1);
        else
            ::unsetenv (variable);
    }

    const juce::File folder;
    Saved config, data, cache;
};

/** A host transport the test sets directly. */
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    // With hasPosition false the processor gets an empty position, as from a host that reports
    // none.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        return info;
    }

    // The tempo is left as it was: tests set it through info, and advancePlayHead falls back to
    // 120 BPM without one.
    void play (double quarterNotes, juce::int64 timeInSamples)
    {
        info.setIsPlaying (true);
        info.setPpqPosition (quarterNotes);
        info.setTimeInSamples (timeInSamples);
    }

    void stop() { info.setIsPlaying (false); }

    PositionInfo info;
    bool hasPosition = true;
};

inline bool isSubnormal (float x) noexcept
{
    return std::fpclassify (x) == FP_SUBNORMAL;
}

struct BufferCheck
{
    bool finite = true;
    bool subnormalFree = true;
    float peak = 0.0f;
};

// A negative numSamples scans the whole buffer. finite and subnormalFree stay false once any
// sample fails, while peak counts finite samples only: a channel holding NaN and -0.5 gives finite
// false and peak 0.5.
inline BufferCheck check (const juce::AudioBuffer<float>& buffer, int numSamples = -1)
{
    BufferCheck result;
    const auto n = numSamples < 0 ? buffer.getNumSamples() : numSamples;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto x = buffer.getSample (channel, i);
            result.finite = result.finite && std::isfinite (x);
            result.subnormalFree = result.subnormalFree && ! isSubnormal (x);

            if (std::isfinite (x))
                result.peak = std::max (result.peak, std::abs (x));
        }
    }

    return result;
}

/** One processor on a temporary settings folder, prepared and with a play head, plus the
    helpers the tests drive it with. */
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { create(); }

    // The old processor is destroyed before the new one is made, so two never exist at once; a
    // failed mono layout assertion returns before the play head is attached.
    void create (double sampleRate = 48000.0, int blockSize = 256, int numChannels = 2)
    {
        processor.reset();
        processor = std::make_unique<VellixAudioProcessor>();

        // Without installed patches the instance starts on the built-in Init; the tests here
        // start from the layout's defaults and set the sound they measure.
        if (! configHome.factoryPatchFolder().exists())
            restoreDefaults();

        if (numChannels == 1)
        {
            auto layout = processor->getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE (processor->setBusesLayout (layout));
        }

        processor->setPlayHead (&playHead);
        prepare (sampleRate, blockSize);
    }

    void prepare (double sampleRate, int blockSize)
    {
        // rate is kept for advancePlayHead, which turns samples into quarter notes with it.
        rate = sampleRate;
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    VellixAudioProcessor& p() { return *processor; }

    /** Every parameter at its default, set as a host sets it. */
    void restoreDefaults()
    {
        for (auto* param : processor->getParameters())
            param->setValueNotifyingHost (param->getDefaultValue());
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* result = processor->getParameterTree().getParameter (id);

        // An unknown id throws instead of handing back a null reference.
        if (result == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *result;
    }

    /** Sets a parameter in its own units, as the host does (message thread). */
    void setPlain (const juce::String& id, float plainValue)
    {
        auto& param = parameter (id);
        param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
    }

    float plain (const juce::String& id)
    {
        auto& param = parameter (id);
        return param.convertFrom0to1 (param.getValue());
    }

    /** Renders blocks of blockSize samples into one buffer; events are placed at their
        sample offset within the whole run. */
    juce::AudioBuffer<float> render (int numSamples, int blockSize, const juce::MidiBuffer& events = {})
    {
        // Output is clamped to one or two channels, blocks to 1..65536 samples and the run to
        // 0..2^26 samples.
        const auto numChannels = juce::jlimit (1, 2, processor->getTotalNumOutputChannels());
        blockSize = juce::jlimit (1, 1 << 16, blockSize);
        numSamples = juce::jlimit (0, 1 << 26, numSamples);
        juce::AudioBuffer<float> result (numChannels, numSamples);
        result.clear();
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - start);
            // With reallocation avoided the block keeps the storage it was made with, and the last
            // block may be shorter than the others.
            block.setSize (numChannels, n, false, false, true);
            midi.clear();
            // Only events inside this block's range are copied, shifted to block offsets: with
            // blocks of 256, an event at 300 reaches the second block at 44.
            midi.addEvents (events, start, n, -start);
            processor->processBlock (block, midi);

            // The play head advances after the block, so each block sees the position at its own
            // start.
            if (playHead.info.getIsPlaying())
                advancePlayHead (n);

            for (int channel = 0; channel < numChannels; ++channel)
                result.copyFrom (channel, start, block, channel, 0, n);
        }

        return result;
    }

    void advancePlayHead (int numSamples)
    {
        const auto bpm = playHead.info.getBpm().orFallback (120.0);
        const auto samples = playHead.info.getTimeInSamples().orFallback (0);
        const auto quarterNotes = playHead.info.getPpqPosition().orFallback (0.0);
        playHead.info.setTimeInSamples (samples + numSamples);
        // At 120 BPM and 48 kHz a 256-sample block moves the position by 256 × 2 / 48000 ≈ 0.0107
        // quarter notes.
        playHead.info.setPpqPosition (quarterNotes + numSamples * bpm / 60.0 / rate);
    }

    static juce::MidiBuffer chord (std::initializer_list<int> notes, int at = 0, float velocity = 0.8f)
    {
        juce::MidiBuffer midi;

        // Every note of the chord shares the same offset and velocity.
        for (auto note : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), at);

        return midi;
    }

    void deliverToMessageThread() { vellix::test::deliverToMessageThread (p()); }

    static float rms (const juce::AudioBuffer<float>& buffer, int start, int numSamples, int channel = 0)
    {
        return buffer.getRMSLevel (channel, start, numSamples);
    }

    // Members are destroyed in reverse order, so the processor goes before the play head it points
    // to and before the variables are restored and the folder deleted.
    TemporaryConfigHome configHome;
    TestPlayHead playHead;
    std::unique_ptr<VellixAudioProcessor> processor;
    double rate = 48000.0;
};
} // namespace vellix::test
