// The built plug-in, loaded from its bundles as a host loads it: the VST3 through JUCE's
// hosting classes and the AAX stand-in through dlopen. Skipped while a bundle is not built.

#include "tools/vellixhost/AAXStandInPlugin.h"
#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/Vst3Plugin.h"
#include "tools/vellixhost/tests/LoadedModules.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace
{
using namespace vellix::host;
using namespace vellix::host::test;

constexpr int numVellixParameters = 628;
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

struct Bundle
{
    const char* format;
    const char* path;
};

const Bundle bundles[] = { { "VST3", VELLIXHOST_VST3_BUNDLE }, { "AAX", VELLIXHOST_AAX_BUNDLE } };

std::string formatName (const ::testing::TestParamInfo<Bundle>& info) { return info.param.format; }

void PrintTo (const Bundle& bundle, std::ostream* stream) { *stream << bundle.format; }

juce::int64 seconds (double s) { return (juce::int64) (s * sampleRate); }

uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

class BuiltPlugin : public ::testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        bundle = juce::File (GetParam().path);

        if (! bundle.exists())
        {
            GTEST_SKIP() << GetParam().format << " bundle not built: " << bundle.getFullPathName();
        }
    }

    std::unique_ptr<HostedPlugin> load (int channels = 2)
    {
        juce::String error;
        auto plugin = loadPlugin (bundle, channels, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    int parameter (const HostedPlugin& plugin, const char* name)
    {
        const auto index = plugin.findParameter (name);
        EXPECT_GE (index, 0) << "no parameter \"" << name << "\"";
        return index;
    }

    /** The plug-in starts with its oscillators and amplifier off; a host plays it with a
        sound set through its parameters. */
    void addAudibleSound (const HostedPlugin& plugin, Score& score)
    {
        for (const auto* name : { "Saw Amp", "VCA Gain", "ADSR Env Sustain" })
            score.addParameterChange (0, parameter (plugin, name), 0.9f);
    }

    static void addHeldChord (Score& score, juce::int64 length)
    {
        for (const auto note : { 48, 55, 60, 64 })
            score.addNote (0, length, note, 100);
    }

    std::vector<float> values (const HostedPlugin& plugin)
    {
        std::vector<float> result;

        for (int i = 0; i < plugin.getNumParameters(); ++i)
            result.push_back (plugin.getParameter (i));

        return result;
    }

    juce::File bundle;
};

TEST_P (BuiltPlugin, ReportsItsIdentityAndParameters)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto identity = plugin->getIdentity();
    EXPECT_EQ (identity.name, "Vellix");
    EXPECT_EQ (identity.manufacturer, "Zandrel");
    EXPECT_EQ (codeToString (identity.manufacturerCode), "Zndr");
    EXPECT_EQ (codeToString (identity.productCode), "VlZD");

    ASSERT_EQ (plugin->getNumParameters(), numVellixParameters);
    EXPECT_EQ (plugin->getParameterInfo (0).name, "Keyboard Mode");
    EXPECT_EQ (plugin->getParameterInfo (numVellixParameters - 1).name, "Random Range");
}

TEST_P (BuiltPlugin, HeldChordSoundsAndStaysFinite)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        const auto plugin = load (channels);
        ASSERT_NE (plugin, nullptr);

        Score score;
        addAudibleSound (*plugin, score);
        addHeldChord (score, seconds (1.0));

        const auto result = render (*plugin, score, sampleRate, blockSize, seconds (1.0));
        ASSERT_TRUE (result.succeeded);
        ASSERT_EQ (result.audio.getNumChannels(), channels);
        EXPECT_TRUE (Levels::measure (result.audio).finite);

        // Above -60 dBFS on every channel while the chord is held.
        for (int channel = 0; channel < channels; ++channel)
            EXPECT_GT (result.audio.getRMSLevel (channel, (int) seconds (0.5), (int) seconds (0.5)), 1.0e-3f) << "channel " << channel;
    }
}

TEST_P (BuiltPlugin, AutomationReachesTheSound)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    Score score;
    addAudibleSound (*plugin, score);
    addHeldChord (score, seconds (1.5));
    score.addParameterChange (seconds (0.75), parameter (*plugin, "Master Volume"), 0.0f);

    const auto result = render (*plugin, score, sampleRate, blockSize, seconds (1.5));
    ASSERT_TRUE (result.succeeded);

    const auto before = Levels::measure (result.audio, (int) seconds (0.5), (int) seconds (0.25));
    const auto after = Levels::measure (result.audio, (int) seconds (1.0), (int) seconds (0.5));
    EXPECT_GT (before.rms, 1.0e-3f);
    EXPECT_LT (after.peak, 1.0e-6f);
}

TEST_P (BuiltPlugin, StateRestoresEveryParameterBitExact)
{
    const auto source = load();
    ASSERT_NE (source, nullptr);

    // Every parameter away from its default.
    juce::Random random (628);
    std::vector<float> set ((size_t) source->getNumParameters());

    for (int i = 0; i < source->getNumParameters(); ++i)
    {
        set[(size_t) i] = random.nextFloat();
        source->setParameter (i, set[(size_t) i]);
    }

    const auto sourceValues = values (*source);
    const auto saved = source->getState();
    ASSERT_GT (saved.getSize(), 0u);

    const auto restored = load();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->setState (saved));
    const auto restoredValues = values (*restored);

    // A restored state saved again restores to the very same values.
    const auto again = load();
    ASSERT_NE (again, nullptr);
    ASSERT_TRUE (again->setState (restored->getState()));
    const auto againValues = values (*again);

    ASSERT_EQ (restoredValues.size(), (size_t) numVellixParameters);
    ASSERT_EQ (againValues.size(), (size_t) numVellixParameters);

    // The AAX layer reads the processor's own values; JUCE's VST3 host reads back what it
    // set until the plug-in reports otherwise, so steps only snap on the plug-in's side.
    const auto readsPluginValues = juce::String (GetParam().format) == "AAX";

    for (int i = 0; i < numVellixParameters; ++i)
    {
        const auto info = restored->getParameterInfo (i);
        SCOPED_TRACE (info.name + " (" + juce::String (i) + ")");

        EXPECT_EQ (bitsOf (restoredValues[(size_t) i]), bitsOf (againValues[(size_t) i]));

        if (readsPluginValues)
        {
            EXPECT_EQ (bitsOf (restoredValues[(size_t) i]), bitsOf (sourceValues[(size_t) i]));
        }

        // Near what was set: within half a step, or the plug-in's own fine quantisation.
        const auto tolerance = info.numSteps > 1 ? 0.5f / (float) (info.numSteps - 1) : 1.0e-3f;
        EXPECT_NEAR (restoredValues[(size_t) i], set[(size_t) i], tolerance);
    }
}

// As a validating host checks it: in one instance every parameter at random, the state saved,
// every parameter at random again, the state restored; each value is back as it was saved,
// the sequencer's record switch too (only patches leave that alone).
TEST_P (BuiltPlugin, RestoringTheStateInTheSameInstanceBringsBackEveryParameter)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto count = plugin->getNumParameters();
    ASSERT_EQ (count, numVellixParameters);

    const auto randomise = [&] (juce::Random& random)
    {
        for (int i = 0; i < count; ++i)
            plugin->setParameter (i, random.nextFloat());
    };

    for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6 })
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        juce::Random random (seed);

        randomise (random);
        const auto saved = values (*plugin);
        const auto state = plugin->getState();
        ASSERT_GT (state.getSize(), 0u);

        randomise (random);
        ASSERT_TRUE (plugin->setState (state));
        const auto restored = values (*plugin);

        // The host reads back what it set until the plug-in reports otherwise, so its values
        // differ from the plug-in's by the snapping to each range's step (a few thousandths
        // for the finest); a value not restored is off by far more.
        for (int i = 0; i < count; ++i)
        {
            const auto info = plugin->getParameterInfo (i);
            const auto tolerance = info.numSteps > 1 ? 0.5f / (float) (info.numSteps - 1) : 1.0e-2f;
            EXPECT_NEAR (restored[(size_t) i], saved[(size_t) i], tolerance) << info.name << " (" << i << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, BuiltPlugin, ::testing::ValuesIn (bundles), formatName);

//==============================================================================
/** Writes the per-user settings file where the plug-in reads it (under XDG_CONFIG_HOME, which
    the test main points into a temporary folder), as the plug-in stores it: the tree `props`
    with a `userStateNode`, deflated. Keys left out keep their defaults. An instance reads it
    while it is made, so this comes first. */
void writeUserSettings (std::initializer_list<std::pair<const char*, juce::var>> settings)
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ASSERT_TRUE (configHome.startsWithChar ('/')) << "XDG_CONFIG_HOME is not set";

    juce::ValueTree user ("userStateNode");

    for (const auto& [key, value] : settings)
        user.setProperty (key, value, nullptr);

    juce::ValueTree props ("props");
    props.appendChild (user, nullptr);

    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream deflater (compressed, -1, 0);
        props.writeToStream (deflater);
        deflater.flush();
    }

    const auto file = juce::File (configHome).getChildFile ("Zandrel/Vellix/props.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (compressed.getData(), compressed.getDataSize()));
}

/** One block beyond the score, with no MIDI, after the message thread's turn and a block's
    time, as a host playing in real time gives it: its peak, or nothing if the plug-in failed. */
std::optional<float> playBlockAtHostPace (HostedPlugin& plugin, const std::optional<TransportState>& transport)
{
    plugin.idle();
    juce::Thread::sleep ((int) (1000.0 * blockSize / sampleRate));

    juce::AudioBuffer<float> block (plugin.getNumOutputChannels(), blockSize);
    block.clear();

    if (! plugin.setTransport (transport) || ! plugin.process (block, {}))
        return std::nullopt;

    return Levels::measure (block).peak;
}

/** Plays on with the transport stopped where it is, as a host does until play is pressed,
    until the plug-in's settings tree holds the transport's tempo. The plug-in takes a host
    tempo to that tree (and from it to the sequencer) on its message thread between blocks; a
    session restored just before may put its own tempo back there once, which the next block
    sets right. So this waits on blocks and turns of the message thread, not on the clock: a
    tempo that never comes ends the run at the test's time-out. */
bool playStoppedUntilTheTempoIsTaken (HostedPlugin& plugin, const TransportState& stopped)
{
    for (;;)
    {
        const InstanceSettings settings (plugin);

        if (settings.get() != nullptr && settings.get()->getDoubleAttribute ("GlobalTempo") == stopped.tempo)
            return true;

        if (! playBlockAtHostPace (plugin, stopped).has_value())
            return false;
    }
}

/** Plays on without a transport until a block is silent, waiting on the plug-in, not on the
    clock: a sound that never ends ends the run at the test's time-out. */
bool playOnUntilSilent (HostedPlugin& plugin)
{
    for (;;)
    {
        const auto peak = playBlockAtHostPace (plugin, std::nullopt);

        if (! peak.has_value())
            return false;

        if (*peak < 1.0e-5f)
            return true;
    }
}

/** Frequency from the mean period between rising zero crossings (placed by interpolation);
    0 with fewer than two. */
double frequencyByZeroCrossings (const float* samples, int numSamples, double rate)
{
    double first = 0.0, last = 0.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            last = (i - 1) + (double) samples[i - 1] / ((double) samples[i - 1] - (double) samples[i]);

            if (crossings++ == 0)
                first = last;
        }
    }

    return crossings >= 2 ? rate * (crossings - 1) / (last - first) : 0.0;
}

double noteOf (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

struct PitchSpread
{
    double lowest = 1000.0, highest = -1000.0;
};

/** The lowest and highest note over consecutive windows of a range. */
PitchSpread pitchSpread (const juce::AudioBuffer<float>& audio, juce::int64 start, juce::int64 end, int window)
{
    PitchSpread spread;

    for (auto at = start; at + window <= end; at += window)
    {
        const auto note = noteOf (frequencyByZeroCrossings (audio.getReadPointer (0, (int) at), window, sampleRate));
        spread.lowest = std::min (spread.lowest, note);
        spread.highest = std::max (spread.highest, note);
    }

    return spread;
}

float rmsOf (const juce::AudioBuffer<float>& audio, juce::int64 start, juce::int64 end)
{
    return Levels::measure (audio, (int) start, (int) (end - start)).rms;
}

/** A sound of the plug-in's own, set through its parameters, then the case's instance. */
class PlayedPlugin : public BuiltPlugin
{
protected:
    void setByName (const HostedPlugin& plugin, Score& score, const juce::String& name, float value, juce::int64 at = 0)
    {
        score.addParameterChange (at, parameter (plugin, name.toRawUTF8()), value);
    }

    /** Sounds only while its envelope is open: the VCA's own gain (a level under the
        envelope) stays off, so that what follows a release is silence. */
    void addPlainSaw (const HostedPlugin& plugin, Score& score)
    {
        setByName (plugin, score, "Saw Amp", 0.9f);
        setByName (plugin, score, "ADSR Env Sustain", 0.9f);
        setByName (plugin, score, "ADSR Env Attack", 0.0f);
        setByName (plugin, score, "ADSR Env Release", 0.0f);
    }
};

//==============================================================================
/** The sequencer set to follow the host (play mode 1, kept with the instance) plays its
    sixteen steps at 1/16 while the host's transport runs. */
class HostTransport : public PlayedPlugin
{
protected:
    static constexpr double quarterNotesPerStep = 0.25; // rate 1/16

    std::unique_ptr<HostedPlugin> loadFollowingTheHost (bool tailOffOnTransportStop)
    {
        writeUserSettings ({ { "TailOffOnTransportStop", tailOffOnTransportStop } });
        auto plugin = load();

        if (plugin != nullptr)
        {
            EXPECT_TRUE (setInstanceSetting (*plugin, "SequencerPlayMode", 1));
        }

        return plugin;
    }

    void addSequence (const HostedPlugin& plugin, Score& score)
    {
        addPlainSaw (plugin, score);
        setByName (plugin, score, "Sequencer Rate", integerToNormalised (9, 0, 13));
        setByName (plugin, score, "Sequencer Length", integerToNormalised (16, 1, 16));

        for (int step = 1; step <= 16; ++step)
            setByName (plugin, score, "Step " + juce::String (step) + " Velocity", integerToNormalised (100, 0, 127));

        setByName (plugin, score, "Sequencer/Arpeggator Mode", integerToNormalised (0, 0, 2)); // Seq
    }

    struct StoppedRender
    {
        RenderResult result;
        juce::int64 stop = 0;
    };

    /** The sequence at 120 BPM into long delay and reverb tails, stopped a number of steps
        after play starts, then a second more. */
    StoppedRender renderStopInTails (HostedPlugin& plugin, double stopAtStep)
    {
        Score score;
        addSequence (plugin, score);
        setByName (plugin, score, "Delay State", 1.0f);
        setByName (plugin, score, "Reverb State", 1.0f);
        setByName (plugin, score, "Delay Amount", 0.8f);
        setByName (plugin, score, "Delay Feedback", 0.8f);
        setByName (plugin, score, "Delay Time L", 0.3f);
        setByName (plugin, score, "Delay Time R", 0.4f);
        setByName (plugin, score, "Reverb Mix", 0.5f);
        setByName (plugin, score, "Reverb Decay", 0.9f);

        TransportTimeline transport;
        transport.playFrom = seconds (0.1);
        const auto stepLength = quarterNotesPerStep * 60.0 / transport.tempo * sampleRate;
        transport.stopAt = transport.playFrom + (juce::int64) (stopAtStep * stepLength);
        score.setTransport (transport);

        StoppedRender stopped;
        stopped.stop = *transport.stopAt;
        stopped.result = render (plugin, score, sampleRate, blockSize, stopped.stop + seconds (1.0));

        if (stopped.result.succeeded)
        {
            EXPECT_TRUE (Levels::measure (stopped.result.audio).finite);
            EXPECT_GT (rmsOf (stopped.result.audio, stopped.stop - seconds (0.2), stopped.stop), 1.0e-3f) << "sounds while playing";
        }

        return stopped;
    }

    /** Where the level first rises above the threshold, over a window longer than a period
        of the step note; the end of the render when it never does. */
    static juce::int64 onset (const juce::AudioBuffer<float>& audio, juce::int64 from, float threshold)
    {
        constexpr int window = 128, hop = 8;

        for (auto i = from; i + window <= audio.getNumSamples(); i += hop)
            if (rmsOf (audio, i, i + window) > threshold)
                return i + window;

        return audio.getNumSamples();
    }

    static float integerToNormalised (int value, int minimum, int maximum)
    {
        return (float) (value - minimum) / (float) (maximum - minimum);
    }
};

TEST_P (HostTransport, SequencerStepsOnlyWhilePlayingAndOnTheHostsTempoGrid)
{
    struct Case
    {
        double tempo;
        double songPosition; // in quarter notes, where play starts
    };

    const Case cases[] = {
        { 120.0, 0.0 }, // play starts on a grid line
        { 150.0, 8.0 + 0.125 }, // half a step before the next one
        { 97.0, 2.0 + 0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM from quarter note " + juce::String (c.songPosition));
        const auto plugin = loadFollowingTheHost (true);
        ASSERT_NE (plugin, nullptr);

        Score score;
        addSequence (*plugin, score);

        constexpr int numSteps = 8;
        const auto samplesPerQuarterNote = 60.0 / c.tempo * sampleRate;
        const auto stepLength = quarterNotesPerStep * samplesPerQuarterNote;

        TransportTimeline transport;
        transport.tempo = c.tempo;
        transport.songPositionInQuarterNotes = c.songPosition;
        transport.playFrom = seconds (0.5);

        // The first grid line at or after the start, in samples from it.
        const auto firstLine = (std::ceil (c.songPosition / quarterNotesPerStep - 1.0e-9) * quarterNotesPerStep - c.songPosition) * samplesPerQuarterNote;
        transport.stopAt = transport.playFrom + (juce::int64) (firstLine + (numSteps - 0.5) * stepLength);
        score.setTransport (transport);

        // The host reports its tempo while stopped; play is pressed once the plug-in has it.
        const auto end = *transport.stopAt + seconds (0.5);
        Renderer renderer (*plugin, score, sampleRate, blockSize, end);
        ASSERT_TRUE (renderer.renderUntil (transport.playFrom));
        ASSERT_TRUE (playStoppedUntilTheTempoIsTaken (*plugin, transport.at (transport.playFrom - 1, sampleRate)));
        ASSERT_TRUE (renderer.renderUntil (end));
        const auto result = renderer.takeResult();
        ASSERT_TRUE (result.succeeded);
        ASSERT_TRUE (Levels::measure (result.audio).finite);

        // Nothing while the transport is stopped, before and after it plays.
        EXPECT_LT (Levels::measure (result.audio, 0, (int) transport.playFrom).peak, 1.0e-5f);
        EXPECT_LT (rmsOf (result.audio, *transport.stopAt + seconds (0.1), end), 1.0e-5f);

        const auto loudest = Levels::measure (result.audio).peak;
        ASSERT_GT (loudest, 1.0e-2f);

        // Every step starts on its grid line: the voice takes a step from the next block on
        // and the level needs some of a window to rise.
        auto from = transport.playFrom;

        for (int k = 0; k < numSteps; ++k)
        {
            const auto line = (double) transport.playFrom + firstLine + k * stepLength;
            const auto found = onset (result.audio, from, 0.1f * loudest);
            EXPECT_GE ((double) found, line) << "step " << k;
            EXPECT_LE ((double) found, line + blockSize + 400.0) << "step " << k;

            // Past this step's gate (half a step) before looking for the next one.
            from = (juce::int64) (line + 0.75 * stepLength);
        }
    }
}

TEST_P (HostTransport, StopTailsOffOrStopsHardAsTheUsersSettingSays)
{
    struct Case
    {
        bool tailOff;
        double stopAtStep; // steps after play starts: .75 is after the step's release, .25 inside its gate
    };

    const Case cases[] = { { true, 11.75 }, { false, 11.75 }, { true, 11.25 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tailOff ? "tail off" : "hard stop") + ", stop at step " + juce::String (c.stopAtStep));
        const auto plugin = loadFollowingTheHost (c.tailOff);
        ASSERT_NE (plugin, nullptr);

        const auto stopped = renderStopInTails (*plugin, c.stopAtStep);
        ASSERT_TRUE (stopped.result.succeeded);
        const auto& audio = stopped.result.audio;
        const auto stop = stopped.stop;

        if (c.tailOff)
        {
            EXPECT_GT (rmsOf (audio, stop + blockSize, stop + seconds (0.25)), 1.0e-3f);
            EXPECT_GT (rmsOf (audio, stop + seconds (0.5), stop + seconds (1.0)), 1.0e-4f);
        }
        else
        {
            // Gone within the block in which the host stops (the output ramps per block).
            EXPECT_LT (rmsOf (audio, stop + blockSize / 2, stop + blockSize), 1.0e-5f);
            EXPECT_LT (Levels::measure (audio, (int) (stop + blockSize)).peak, 1.0e-5f);
        }
    }
}

// The stop clears the delay and reverb before the voices render: a voice that went on into
// its release would sound into the cleared lines and its echoes would come back.
TEST_P (HostTransport, HardStopInsideAStepLeavesNoEcho)
{
    const auto plugin = loadFollowingTheHost (false);
    ASSERT_NE (plugin, nullptr);

    const auto stopped = renderStopInTails (*plugin, 11.25);
    ASSERT_TRUE (stopped.result.succeeded);
    EXPECT_LT (Levels::measure (stopped.result.audio, (int) (stopped.stop + blockSize)).peak, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostTransport, ::testing::ValuesIn (bundles), formatName);

//==============================================================================
/** MIDI a controller keyboard sends besides its notes. */
class MidiRouting : public PlayedPlugin
{
protected:
    std::unique_ptr<HostedPlugin> loadWithDefaults()
    {
        writeUserSettings ({ { "ModWheelSensitivity", 0 } }); // Low: the wheel's value x 0.1
        return load();
    }
};

TEST_P (MidiRouting, PitchWheelBendsAHeldNoteWithinTheBendRange)
{
    const auto plugin = loadWithDefaults();
    ASSERT_NE (plugin, nullptr);

    constexpr int note = 57;
    constexpr int bendRange = 12;

    struct Case
    {
        int wheel;
        double semitones;
    };

    const Case cases[] = { { 8192, 0.0 }, { 16383, 12.0 }, { 0, -12.0 }, { 12288, 6.0 }, { 4096, -6.0 }, { 8192, 0.0 } };
    const auto caseLength = seconds (0.5);

    Score score;
    addPlainSaw (*plugin, score);
    setByName (*plugin, score, "Bend Range", (float) (bendRange - 1) / 23.0f);
    score.addNote (0, caseLength * (juce::int64) std::size (cases), note, 100);

    for (size_t i = 0; i < std::size (cases); ++i)
        score.addMidi (caseLength * (juce::int64) i, juce::MidiMessage::pitchWheel (1, cases[i].wheel));

    const auto result = render (*plugin, score, sampleRate, blockSize, caseLength * (juce::int64) std::size (cases));
    ASSERT_TRUE (result.succeeded);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("wheel " + juce::String (cases[i].wheel));
        const auto start = caseLength * (juce::int64) i + seconds (0.2);
        const auto spread = pitchSpread (result.audio, start, start + seconds (0.25), 2048);
        EXPECT_NEAR (spread.lowest, note + cases[i].semitones, 0.05);
        EXPECT_NEAR (spread.highest, note + cases[i].semitones, 0.05);
    }
}

TEST_P (MidiRouting, ModWheelAddsVibratoUntilItIsBackAtZero)
{
    const auto plugin = loadWithDefaults();
    ASSERT_NE (plugin, nullptr);

    constexpr int note = 69;

    Score score;
    addPlainSaw (*plugin, score);
    setByName (*plugin, score, "PPC LFO Rate", 6.0f / 14.0f); // one beat: 0.5 s at the default 120 BPM
    score.addNote (0, seconds (3.0), note, 100);
    score.addMidi (seconds (1.0), juce::MidiMessage::controllerEvent (1, 1, 127));
    score.addMidi (seconds (2.0), juce::MidiMessage::controllerEvent (1, 1, 0));

    const auto result = render (*plugin, score, sampleRate, blockSize, seconds (3.0));
    ASSERT_TRUE (result.succeeded);

    // At full travel and Low sensitivity the wheel is 12 of 127: the performance LFO then
    // swings the pitch by that share of an octave either way.
    const auto fullSwing = 2.0 * 12.0 * 12.0 / 127.0;

    struct Case
    {
        const char* what;
        double from, to, swing;
    };

    const Case cases[] = { { "wheel at rest", 0.2, 1.0, 0.0 }, { "wheel up", 1.1, 2.0, fullSwing }, { "wheel back", 2.1, 3.0, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto spread = pitchSpread (result.audio, seconds (c.from), seconds (c.to), 1024);
        EXPECT_NEAR (spread.highest - spread.lowest, c.swing, c.swing > 0.0 ? 0.4 : 0.05);
        EXPECT_NEAR ((spread.highest + spread.lowest) / 2.0, (double) note, 0.15);
    }
}

TEST_P (MidiRouting, SustainPedalHoldsReleasedNotesUntilItIsLifted)
{
    const auto keyUp = seconds (0.5), pedalUp = seconds (1.0), end = seconds (3.0);

    for (const auto pedal : { false, true })
    {
        SCOPED_TRACE (pedal ? "pedal down" : "no pedal");
        const auto plugin = loadWithDefaults();
        ASSERT_NE (plugin, nullptr);

        Score score;
        addPlainSaw (*plugin, score);
        score.addNote (0, keyUp, 60, 100);

        if (pedal)
        {
            score.addMidi (seconds (0.25), juce::MidiMessage::controllerEvent (1, 64, 127));
            score.addMidi (pedalUp, juce::MidiMessage::controllerEvent (1, 64, 0));
        }

        Renderer renderer (*plugin, score, sampleRate, blockSize, end);
        ASSERT_TRUE (renderer.renderUntil (pedalUp));
        const auto& audio = renderer.getAudio();

        EXPECT_GT (rmsOf (audio, seconds (0.3), keyUp), 1.0e-3f) << "while the key is down";

        const auto afterKey = rmsOf (audio, keyUp + seconds (0.2), pedalUp);

        if (pedal)
        {
            EXPECT_GT (afterKey, 1.0e-3f);
        }
        else
        {
            EXPECT_LT (afterKey, 1.0e-5f);
        }

        // The plug-in lets held notes go on its message thread, which a host playing in real
        // time runs between blocks: once the block that lifts the pedal is in, play on at that
        // pace until the output is silent, then on through the score.
        const auto lifted = pedalUp + blockSize;
        ASSERT_TRUE (renderer.renderUntil (lifted));
        ASSERT_TRUE (playOnUntilSilent (*plugin));
        ASSERT_TRUE (renderer.renderUntil (end));
        EXPECT_LT (Levels::measure (audio, (int) lifted).peak, 1.0e-5f) << "comes back after it has gone";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, MidiRouting, ::testing::ValuesIn (bundles), formatName);

//==============================================================================
/** The `metadata` of the session's current patch; null when the session names none. */
const juce::XmlElement* currentPatchIn (const InstanceSettings& session)
{
    return session.getSession() != nullptr ? session.getSession()->getChildByName ("metadata") : nullptr;
}

/** A six-note chord held for a second and a half, nothing else: no parameter is set. */
RenderResult renderChordAsIs (HostedPlugin& plugin)
{
    Score score;

    for (const auto note : { 48, 52, 55, 60, 64, 67 })
        score.addNote (0, seconds (1.5), note, 100);

    return render (plugin, score, sampleRate, blockSize, seconds (1.5));
}

constexpr auto startUpPatchName = "Roduzaraded Ived";

TEST (FreshInstance, Vst3StartsOnTheStartUpPatchAndSoundsAtOnce)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "VST3 bundle not built";
    }

    const InstalledFactoryPatches factory;
    ASSERT_GT (factory.count, 1);

    juce::String error;
    auto plugin = Vst3Plugin::load (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    // Asked at once, before the plug-in's message thread need have done anything.
    const InstanceSettings session (*plugin);
    const auto* patch = currentPatchIn (session);
    ASSERT_NE (patch, nullptr) << "the session names no current patch";
    EXPECT_EQ (patch->getStringAttribute ("name"), startUpPatchName);
    EXPECT_EQ (patch->getStringAttribute ("collection"), "Factory");
    EXPECT_EQ (static_cast<Vst3Plugin&> (*plugin).getFirstProgramName(), startUpPatchName);

    const auto result = renderChordAsIs (*plugin);
    ASSERT_TRUE (result.succeeded);
    const auto levels = Levels::measure (result.audio);
    EXPECT_TRUE (levels.finite);
    EXPECT_GT (juce::Decibels::gainToDecibels (levels.peak), -40.0f);
}

// Under the AAX wrapper only the first editor selects the start-up patch, so that a session
// restored before it keeps its own. The stand-in host opens no editor: it plays the
// parameters' defaults, which are silent, until a session or the user says otherwise.
TEST (FreshInstance, AAXStartsOnNoPatchAndKeepsARestoredSessionsPatch)
{
    const juce::File vst3Bundle (VELLIXHOST_VST3_BUNDLE), aaxBundle (VELLIXHOST_AAX_BUNDLE);

    if (! vst3Bundle.exists() || ! aaxBundle.exists())
    {
        GTEST_SKIP() << "bundles not built";
    }

    const InstalledFactoryPatches factory;
    ASSERT_GT (factory.count, 1);

    juce::String error;
    auto aax = AAXStandInPlugin::load (aaxBundle, 2, error);
    ASSERT_NE (aax, nullptr) << error;

    const InstanceSettings fresh (*aax);
    ASSERT_NE (fresh.getSession(), nullptr);
    const auto* none = currentPatchIn (fresh);
    EXPECT_TRUE (none == nullptr || none->getStringAttribute ("name").isEmpty());

    const auto silent = renderChordAsIs (*aax);
    ASSERT_TRUE (silent.succeeded);
    EXPECT_LT (Levels::measure (silent.audio).peak, 1.0e-6f);

    // The session of an instance that did start on the start-up patch.
    auto vst3 = Vst3Plugin::load (vst3Bundle, 2, error);
    ASSERT_NE (vst3, nullptr) << error;
    const InstanceSettings saved (*vst3);
    ASSERT_NE (saved.getSession(), nullptr);

    auto restored = AAXStandInPlugin::load (aaxBundle, 2, error);
    ASSERT_NE (restored, nullptr) << error;
    ASSERT_TRUE (restored->setState (saved.getBlock()));

    const InstanceSettings session (*restored);
    const auto* patch = currentPatchIn (session);
    ASSERT_NE (patch, nullptr);
    EXPECT_EQ (patch->getStringAttribute ("name"), startUpPatchName);

    const auto result = renderChordAsIs (*restored);
    ASSERT_TRUE (result.succeeded);
    EXPECT_GT (juce::Decibels::gainToDecibels (Levels::measure (result.audio).peak), -40.0f);
}

// What `vellixhost chord` measures: a factory patch file restored as a session makes the
// instance that patch, parameters and all; a file that is no patch changes nothing.
TEST (BuiltVst3, APatchFileRestoredAsASessionIsPlayed)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "VST3 bundle not built";
    }

    const juce::File patches (VELLIXHOST_FACTORY_PATCHES);
    const auto notAPatch = juce::File::createTempFile (".xml");
    ASSERT_TRUE (notAPatch.replaceWithText ("<savedParams><PARAM id=\"SawAmp\" value=\"0.0\"/></savedParams>"));

    const struct
    {
        juce::File file;
        bool restores;
        const char* name; // the session's current patch after it
    } cases[] = {
        { patches.getChildFile ("Init.xml"), true, "Init" },
        { patches.getChildFile ("Dark Pulse Pad.xml"), true, "Dark Pulse Pad" },
        { notAPatch, false, nullptr },
    };

    std::vector<float> levels;

    for (const auto& c : cases)
    {
        juce::String error;
        auto plugin = Vst3Plugin::load (bundle, 2, error);
        ASSERT_NE (plugin, nullptr) << error;

        const InstanceSettings before (*plugin);
        const auto* startUp = currentPatchIn (before);
        const auto startUpName = startUp != nullptr ? startUp->getStringAttribute ("name") : juce::String();

        EXPECT_EQ (restorePatchFile (*plugin, c.file, error), c.restores) << c.file.getFileName();

        const InstanceSettings session (*plugin);
        const auto* patch = currentPatchIn (session);
        EXPECT_EQ (patch != nullptr ? patch->getStringAttribute ("name") : juce::String(), c.restores ? juce::String (c.name) : startUpName)
            << c.file.getFileName();

        const auto result = renderChordAsIs (*plugin);
        ASSERT_TRUE (result.succeeded);
        levels.push_back (Levels::measure (result.audio).rms);
    }

    notAPatch.deleteFile();

    // Two patches of different levels: the parameters arrived, not only the name.
    EXPECT_GT (std::abs (juce::Decibels::gainToDecibels (levels[0]) - juce::Decibels::gainToDecibels (levels[1])), 1.0f);
}

TEST (BuiltVst3, WrapperParametersAreNotCounted)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "VST3 bundle not built";
    }

    juce::String error;
    const auto plugin = Vst3Plugin::load (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto& vst3 = static_cast<const Vst3Plugin&> (*plugin);

    // The wrapper adds a bypass switch and 16 channels x 130 controllers.
    EXPECT_EQ (vst3.getNumHostedParameters(), numVellixParameters + 1 + 16 * 130);
    EXPECT_EQ (vst3.getNumParameters(), numVellixParameters);
}

TEST (BuiltAAX, BundleUnloadsOnceClosed)
{
    const juce::File bundle (VELLIXHOST_AAX_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "AAX bundle not built";
    }

    const auto binary = AAXStandInModule::findBinary (bundle);
    juce::String error;
    auto plugin = AAXStandInPlugin::load (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    Score score;
    score.addNote (0, seconds (0.1), 60, 100);
    ASSERT_TRUE (render (*plugin, score, sampleRate, blockSize, seconds (0.2)).succeeded);
    EXPECT_TRUE (vellix::host::test::isLoaded (binary));

    // A host replaces or updates a bundle only if closing it really unloads it: nothing of the
    // plug-in (a thread, a unique symbol) may keep it mapped.
    plugin.reset();
    EXPECT_FALSE (vellix::host::test::isLoaded (binary));
}
} // namespace
