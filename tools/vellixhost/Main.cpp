// vellixhost: loads a built Vellix bundle the way a host does and drives it.
//
//     vellixhost info   <bundle>              identity and parameter count
//     vellixhost params <bundle>              every parameter with its current value
//     vellixhost demo   <bundle> <file.wav>   renders the demo and reports its levels
//     vellixhost editor <bundle> <cycles>     opens and closes the editor on the desktop,
//                                             resizing it once, and reports its sizes
//
// <bundle> is a .vst3 folder or an .aaxplugin bundle (folder or binary).

#include "tools/vellixhost/DemoScore.h"
#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/MessageLoop.h"
#include "tools/vellixhost/Vst3Plugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <dlfcn.h>
#include <iostream>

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
                 "       vellixhost editor <bundle> <cycles>\n";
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

int editor (HostedPlugin& plugin, int cycles)
{
    tolerateXErrors();

    auto* vst3 = dynamic_cast<Vst3Plugin*> (&plugin);

    if (vst3 == nullptr)
    {
        std::cerr << "vellixhost: only a VST3's editor can be opened\n";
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
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();

    const juce::String command (argv[1]);

    if (! ((command == "info" || command == "params") && argc == 3) && ! ((command == "demo" || command == "editor") && argc == 4))
        return usage();

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = loadPlugin (argumentFile (argv[2]), 2, error);

    if (plugin == nullptr)
    {
        std::cerr << "vellixhost: " << error << "\n";
        return 1;
    }

    if (command == "info")
        return info (*plugin);

    if (command == "params")
        return params (*plugin);

    if (command == "editor")
        return editor (*plugin, juce::String (argv[3]).getIntValue());

    return demo (*plugin, argumentFile (argv[3]));
}
