// vellixhost: loads a built Vellix bundle the way a host does and drives it.
//
//     vellixhost info   <bundle>              identity and parameter count, then how long
//                                             deleting the instance took
//     vellixhost params <bundle>              every parameter with its current value
//     vellixhost demo   <bundle> <file.wav>   renders the demo and reports its levels
//     vellixhost editor <bundle> <cycles>     opens and closes the editor on the desktop,
//                                             resizing it once, over a session with synced
//                                             times off their notches, and reports its sizes
//                                             and any parameter an opening changed
//     vellixhost release <bundle> host|thread [at-once]
//                                             opens and closes the editor, then releases the
//                                             instance on the host's thread or, as hosts also
//                                             do, the last of it on a thread of its own; with
//                                             at-once, releases it as soon as it is made,
//                                             without opening its editor
//     vellixhost start  <bundle> [<ms>]       starts one instance as a host does, reports the
//                                             patch it plays, the peak of a held middle C and
//                                             how long deleting the instance took; the instance
//                                             lives on <ms> after the note (500 unless told),
//                                             as a host's session does, so that its background
//                                             work can end
//     vellixhost pair   <bundle> <stop-file> [<request-file>]
//                                             two instances in one host, as two tracks of one
//                                             song: each plays a block and shows its editor
//                                             with the patch browser open, in top-level windows
//                                             "Vellix A" and "Vellix B" side by side, until
//                                             <stop-file> exists; then both are released.
//                                             Meanwhile a <request-file> that appears is
//                                             carried out and deleted; it holds one line,
//                                             the track (A or B) and what the host does to it:
//                                             "save" (asks for its state, as a host saving
//                                             the song), "close" (removes it), "size <w> <h>"
//                                             (resizes its window as a drag does) or
//                                             "cc <controller> <value>" (plays a block
//                                             carrying that controller)
//     vellixhost chord  <bundle> <patch.xml> [<rate> <block> <seconds>]
//                                             restores a patch file as a session would, holds a
//                                             six-note chord (48 kHz, blocks of 256, 20 s unless
//                                             told) and reports the time its processing took
//
// <bundle> is a .vst3 folder or an .aaxplugin bundle (folder or binary).

#include "tools/vellixhost/DemoScore.h"
#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/InstanceSettings.h"
#include "tools/vellixhost/MessageLoop.h"
#include "tools/vellixhost/Vst3Plugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ctime>
#include <dlfcn.h>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

namespace
{
using namespace vellix::host;

constexpr double demoSampleRate = 44100.0;
constexpr int demoBlockSize = 512;

juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argument)));
}

int usage()
{
    std::cerr << "usage: vellixhost info <bundle>\n"
                 "       vellixhost params <bundle>\n"
                 "       vellixhost demo <bundle> <file.wav>\n"
                 "       vellixhost editor <bundle> <cycles>\n"
                 "       vellixhost release <bundle> host|thread [at-once]\n"
                 "       vellixhost start <bundle> [<milliseconds>]\n"
                 "       vellixhost pair <bundle> <stop-file> [<request-file>]\n"
                 "       vellixhost chord <bundle> <patch.xml> [<sample rate> <block size> <seconds>]\n";
    return 2;
}

juce::String decibels (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : "silent";
}

int info (HostedPlugin& plugin)
{
    const auto identity = plugin.getIdentity();

    std::cout << "format        " << plugin.getFormatName() << "\n"
              << "name          " << identity.name << "\n"
              << "manufacturer  " << identity.manufacturer << "\n"
              << "codes         '" << codeToString (identity.manufacturerCode) << "' '" << codeToString (identity.productCode) << "'\n"
              << "parameters    " << plugin.getNumParameters();

    if (auto* vst3 = dynamic_cast<Vst3Plugin*> (&plugin))
        std::cout << " (" << vst3->getNumHostedParameters() << " with the wrapper's MIDI controller and bypass parameters)";

    std::cout << "\n";
    return 0;
}

int params (HostedPlugin& plugin)
{
    for (int i = 0; i < plugin.getNumParameters(); ++i)
    {
        const auto parameter = plugin.getParameterInfo (i);
        std::cout << i << "\t" << parameter.identifier << "\t" << parameter.name << "\t" << plugin.getParameter (i) << "\n";
    }

    return 0;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (file);
    std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return false;

    writer.reset();
    return temporary.overwriteTargetFileWithTemporary();
}

int demo (HostedPlugin& plugin, const juce::File& output)
{
    const auto demo = makeDemo (plugin, demoSampleRate);

    for (const auto& warning : demo.warnings)
        std::cerr << "vellixhost: warning: " << warning << "\n";

    const auto result = render (plugin, demo.score, demoSampleRate, demoBlockSize, demo.numSamples);

    if (! result.succeeded)
    {
        std::cerr << "vellixhost: the plug-in failed to render\n";
        return 1;
    }

    const auto levels = Levels::measure (result.audio);

    if (! levels.finite)
    {
        std::cerr << "vellixhost: the render holds non-finite samples; nothing written\n";
        return 1;
    }

    if (! writeWav (output, result.audio, demoSampleRate))
    {
        std::cerr << "vellixhost: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    const auto seconds = (double) demo.numSamples / demoSampleRate;

    std::cout << "file     " << output.getFullPathName() << "\n"
              << "length   " << juce::String (seconds, 2) << " s (" << demo.numSamples << " samples at "
              << (int) demoSampleRate << " Hz, " << (result.audio.getNumChannels() == 2 ? "stereo" : "mono") << ", "
              << plugin.getFormatName() << ")\n"
              << "peak     " << decibels (levels.peak) << "\n"
              << "RMS      " << decibels (levels.rms) << "\n"
              << "CPU      " << juce::String (100.0 * result.processingSeconds / seconds, 1) << " % of one core ("
              << juce::String (result.processingSeconds, 2) << " s of processing for " << juce::String (seconds, 2) << " s of audio)\n";

    if (levels.peak == 0.0f)
    {
        std::cerr << "vellixhost: the demo is silent\n";
        return 1;
    }

    return 0;
}
void runMessagesFor (int milliseconds);

/** One start as a user's host makes it, for tests that follow the per-user files across
    starts: the session's patch name, then the peak of a held middle C in dB. The instance
    stays a moment, so that what it stores in the background is stored before it closes. */
int start (HostedPlugin& plugin, int lingerMs)
{
    const InstanceSettings settings (plugin);
    const auto* metadata = settings.getSession() != nullptr ? settings.getSession()->getChildByName ("metadata") : nullptr;
    std::cout << "patch " << (metadata != nullptr ? metadata->getStringAttribute ("name") : juce::String()) << "\n";

    Score score;
    score.addNote (0, (juce::int64) demoSampleRate, 60, 100);
    const auto result = render (plugin, score, demoSampleRate, demoBlockSize, (juce::int64) demoSampleRate);

    if (! result.succeeded)
    {
        std::cerr << "vellixhost: the plug-in failed to render\n";
        return 1;
    }

    const auto levels = Levels::measure (result.audio, (int) demoSampleRate / 4, (int) demoSampleRate / 2);
    std::cout << "peak " << juce::Decibels::gainToDecibels (levels.peak, -200.0f) << "\n";
    runMessagesFor (lingerMs);
    return levels.finite ? 0 : 1;
}

double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** A held chord, for comparing the cost of patches and of plug-ins: run it pinned to an idle core
    (taskset) and repeat it, the figures of a shared machine vary. */
int chord (HostedPlugin& plugin, const juce::File& patchFile, double sampleRate, int blockSize, double seconds)
{
    juce::String error;

    if (! restorePatchFile (plugin, patchFile, error))
    {
        std::cerr << "vellixhost: " << error << "\n";
        return 1;
    }

    const auto numSamples = (juce::int64) std::llround (seconds * sampleRate);
    Score score;

    for (const auto note : { 48, 52, 55, 59, 62, 67 })
        score.addNote (0, numSamples + 1, note, 100); // the note offs lie past the end

    const auto processStart = processCpuSeconds();
    const auto result = render (plugin, score, sampleRate, blockSize, numSamples);
    const auto processSeconds = processCpuSeconds() - processStart;

    if (! result.succeeded)
    {
        std::cerr << "vellixhost: the plug-in failed to render\n";
        return 1;
    }

    const auto levels = Levels::measure (result.audio);

    std::cout << "patch    " << patchFile.getFileNameWithoutExtension() << "\n"
              << "format   " << (int) sampleRate << " Hz, blocks of " << blockSize << ", " << juce::String (seconds, 2) << " s, "
              << plugin.getFormatName() << "\n"
              << "peak     " << decibels (levels.peak) << "\n"
              << "RMS      " << decibels (levels.rms) << "\n"
              << "CPU      " << juce::String (100.0 * result.processingSeconds / seconds, 3) << " % of one core in processing, "
              << juce::String (100.0 * processSeconds / seconds, 3) << " % for the whole process over the render\n";

    return levels.finite ? 0 : 1;
}

void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        runPendingMessages();
        juce::Thread::sleep (2);
    }
}

juce::String sizeText (const juce::Component& c) { return juce::String (c.getWidth()) + " x " + juce::String (c.getHeight()); }

/** Without a window manager (Xvfb) Xlib's default error handler would end the process on
    the first harmless error, such as a property of an atom no one registered. */
void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*)
                 { return 0; });
}

/** Leaves the session as automation or an older session may: every sync on and the times
    it governs (the cross-modulation times of the start-up target among them) between their
    notches. The plug-in takes the values with the next block. */
void leaveSyncedTimesOffTheirNotches (HostedPlugin& plugin)
{
    const juce::StringArray syncs { "Delay Sync", "LFO Sync", "PPC LFO Sync", "XMod Sync" };
    const juce::StringArray times { "Delay Time L", "Delay Time R", "LFO Frequency", "PPC LFO Rate",
                                    "VCF Cutoff LFO Rate", "VCF Cutoff LFO Fade In", "VCF Cutoff Env Attack",
                                    "VCF Cutoff Env Decay", "VCF Cutoff Env Slope Time", "VCF Cutoff Env Release" };

    for (int i = 0; i < plugin.getNumParameters(); ++i)
    {
        const auto name = plugin.getParameterInfo (i).name;

        if (syncs.contains (name))
            plugin.setParameter (i, 1.0f);
        else if (times.contains (name))
            plugin.setParameter (i, 0.43f);
    }

    constexpr int blockSize = 256;
    plugin.prepare (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (plugin.getNumOutputChannels(), blockSize);
    buffer.clear();
    plugin.process (buffer, {});
    plugin.idle();
    runMessagesFor (100);
}

/** The parameter values of the session a host would save now, by identifier, as the
    plug-in's own state holds them (a VST3 host keeps that state inside its own). */
std::map<juce::String, juce::String> savedParameters (HostedPlugin& plugin)
{
    std::map<juce::String, juce::String> values;
    const auto state = plugin.getState();
    const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return values;

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (component->getAllSubText());
    const auto inner = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());

    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& e)
    {
        if (e.hasTagName ("PARAM"))
            values[e.getStringAttribute ("id")] = e.getStringAttribute ("value");

        for (const auto* child : e.getChildIterator())
            collect (*child);
    };

    if (inner != nullptr)
        collect (*inner);

    return values;
}

int editor (HostedPlugin& plugin, int cycles)
{
    tolerateXErrors();

    auto* vst3 = dynamic_cast<Vst3Plugin*> (&plugin);

    if (vst3 == nullptr)
    {
        std::cerr << "vellixhost: only a VST3's editor can be opened\n";
        return 1;
    }

    leaveSyncedTimesOffTheirNotches (plugin);

    // Opening the editor changes no parameter: the session a host saves stays as it was.
    const auto session = savedParameters (plugin);

    if (session.empty())
    {
        std::cerr << "vellixhost: the plug-in's state shows no parameters\n";
        return 1;
    }

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto window = vst3->createEditor();

        if (window == nullptr)
        {
            std::cerr << "vellixhost: the plug-in gave no editor\n";
            return 1;
        }

        window->addToDesktop (0);
        window->setVisible (true);
        runMessagesFor (150);
        std::cout << "open " << cycle << " " << sizeText (*window) << "\n";

        if (cycle == 0)
        {
            // As a host's window drag does: the plug-in answers with the size it accepts.
            window->setSize (1500, 1500);
            runMessagesFor (150);
            std::cout << "resized " << sizeText (*window) << "\n";
        }

        // JUCE's embedding of the plug-in's X window posts work that refers to it: let that
        // run out before the window goes.
        runMessagesFor (100);
        window.reset();
        runMessagesFor (50);

        for (const auto& [id, value] : savedParameters (plugin))
            if (const auto before = session.find (id); before == session.end() || before->second != value)
                std::cout << "changed " << id << " from " << (before != session.end() ? before->second : "nothing") << " to " << value << "\n";
    }

    return 0;
}
/** The last instance goes after its editor was shown, on the host's thread or another. */
int release (std::unique_ptr<HostedPlugin> plugin, bool onAnotherThread, bool atOnce)
{
    tolerateXErrors();

    if (dynamic_cast<Vst3Plugin*> (plugin.get()) == nullptr)
    {
        std::cerr << "vellixhost: only a VST3's editor can be opened\n";
        return 1;
    }

    std::unique_ptr<Vst3Plugin> vst3 (static_cast<Vst3Plugin*> (plugin.release()));

    if (! atOnce)
    {
        auto window = vst3->createEditor();

        if (window == nullptr)
        {
            std::cerr << "vellixhost: the plug-in gave no editor\n";
            return 1;
        }

        window->addToDesktop (0);
        window->setVisible (true);
        runMessagesFor (250);
        window.reset();
        runMessagesFor (50);
    }

    if (! onAnotherThread)
        vst3.reset();
    else if (! Vst3Plugin::releaseOnAnotherThread (std::move (vst3)))
    {
        std::cerr << "vellixhost: the plug-in's component outlived its last reference\n";
        return 1;
    }

    std::cout << "released\n";
    return 0;
}

struct Track
{
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> window;
};

constexpr int pairBlockSize = 256;

/** Removes tracks as a host does: their windows first, then their instances. */
void removeTracks (std::vector<Track*> tracks)
{
    // JUCE's embedding of the plug-in's X window posts work that refers to it: let that run
    // out before the windows go, and the windows go before the instances.
    runMessagesFor (100);

    for (auto* track : tracks)
        track->window.reset();

    runMessagesFor (50);

    for (auto* track : tracks)
        track->plugin.reset();
}

/** Carries out one request of a test driving the pair: "<A|B> <what> [<numbers>]". */
bool carryOut (const juce::String& request, std::vector<Track>& tracks)
{
    const auto words = juce::StringArray::fromTokens (request, false);
    const auto index = words[0] == "A" ? 0 : words[0] == "B" ? 1
                                                             : -1;

    if (index < 0 || tracks[(size_t) index].plugin == nullptr)
        return false;

    auto& track = tracks[(size_t) index];
    const auto& what = words[1];

    if (what == "save" && words.size() == 2)
        track.plugin->getState();
    else if (what == "close" && words.size() == 2)
        removeTracks ({ &track });
    else if (what == "size" && words.size() == 4)
        track.window->setSize (words[2].getIntValue(), words[3].getIntValue());
    else if (what == "cc" && words.size() == 4)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, words[2].getIntValue(), words[3].getIntValue()), 0);
        juce::AudioBuffer<float> buffer (track.plugin->getNumOutputChannels(), pairBlockSize);
        buffer.clear();
        return track.plugin->process (buffer, midi);
    }
    else
        return false;

    return true;
}

/** Two instances of one bundle in this host, each with its editor in a window of its own, as
    a song with two tracks of the plug-in shows them; a test drives the windows from outside,
    asks the host for what a host does to its tracks through the request file, and ends the
    run by making the stop file. */
int pair (const juce::File& bundle, const juce::File& stopFile, const juce::File& requestFile)
{
    tolerateXErrors();

    std::vector<Track> tracks;

    for (const auto* name : { "Vellix A", "Vellix B" })
    {
        juce::String error;
        auto plugin = loadPlugin (bundle, 2, error);

        if (plugin == nullptr || dynamic_cast<Vst3Plugin*> (plugin.get()) == nullptr)
        {
            std::cerr << "vellixhost: " << (plugin == nullptr ? error : juce::String ("only a VST3's editor can be shown")) << "\n";
            return 1;
        }

        // As a session saved with the browser open brings it back.
        InstanceSettings settings (*plugin);

        if (settings.get() == nullptr)
        {
            std::cerr << "vellixhost: the plug-in's state cannot be read\n";
            return 1;
        }

        settings.get()->setAttribute ("isBrowserVisible", 1);

        if (! settings.storeInto (*plugin))
        {
            std::cerr << "vellixhost: the plug-in did not take its session\n";
            return 1;
        }

        plugin->prepare (48000.0, pairBlockSize);
        juce::AudioBuffer<float> buffer (plugin->getNumOutputChannels(), pairBlockSize);
        buffer.clear();
        plugin->process (buffer, {});

        auto window = static_cast<Vst3Plugin&> (*plugin).createEditor();

        if (window == nullptr)
        {
            std::cerr << "vellixhost: the plug-in gave no editor\n";
            return 1;
        }

        window->setName (name);
        window->setTopLeftPosition (tracks.empty() ? 0 : 1300, 0);
        window->addToDesktop (0);
        window->setVisible (true);
        tracks.push_back ({ std::move (plugin), std::move (window) });
    }

    std::cout << "ready" << std::endl;

    while (! stopFile.exists())
    {
        if (requestFile != juce::File() && requestFile.existsAsFile())
        {
            const auto request = requestFile.loadFileAsString().trim();

            if (! carryOut (request, tracks))
            {
                std::cerr << "vellixhost: cannot carry out \"" << request << "\"\n";
                return 1;
            }

            requestFile.deleteFile();
        }

        for (auto& track : tracks)
            if (track.plugin != nullptr)
                track.plugin->idle();

        runMessagesFor (20);
    }

    std::vector<Track*> remaining;

    for (auto& track : tracks)
        remaining.push_back (&track);

    removeTracks (remaining);
    std::cout << "released" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();

    const juce::String command (argv[1]);

    if (! ((command == "info" || command == "params" || command == "start") && argc == 3) && ! (command == "start" && argc == 4) && ! ((command == "demo" || command == "editor") && argc == 4)
        && ! (command == "release" && (argc == 4 || (argc == 5 && juce::String (argv[4]) == "at-once"))
              && (juce::String (argv[3]) == "host" || juce::String (argv[3]) == "thread"))
        && ! (command == "chord" && (argc == 4 || argc == 7)) && ! (command == "pair" && (argc == 4 || argc == 5)))
        return usage();

    juce::ScopedJuceInitialiser_GUI juce;

    if (command == "pair")
        return pair (argumentFile (argv[2]), argumentFile (argv[3]), argc == 5 ? argumentFile (argv[4]) : juce::File());

    juce::String error;
    auto plugin = loadPlugin (argumentFile (argv[2]), 2, error);

    if (plugin == nullptr)
    {
        std::cerr << "vellixhost: " << error << "\n";
        return 1;
    }

    if (command == "info" || command == "start")
    {
        const auto status = command == "info" ? info (*plugin) : start (*plugin, argc == 4 ? juce::jmax (0, juce::String (argv[3]).getIntValue()) : 500);

        // How long deleting the instance keeps a host waiting (a host's scan deletes at once).
        const auto before = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        std::cout << "released in " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - before) << " ms\n";
        return status;
    }

    if (command == "params")
        return params (*plugin);

    if (command == "editor")
        return editor (*plugin, juce::String (argv[3]).getIntValue());

    if (command == "release")
        return release (std::move (plugin), juce::String (argv[3]) == "thread", argc == 5);

    if (command == "chord")
    {
        const auto number = [&] (int index, double fallback)
        { return argc == 7 ? juce::String (argv[index]).getDoubleValue() : fallback; };

        const auto sampleRate = number (4, 48000.0);
        const auto blockSize = (int) number (5, 256.0);
        const auto seconds = number (6, 20.0);

        if (sampleRate <= 0.0 || blockSize <= 0 || seconds <= 0.0)
            return usage();

        return chord (*plugin, argumentFile (argv[3]), sampleRate, blockSize, seconds);
    }

    return demo (*plugin, argumentFile (argv[3]));
}
