// Instances that sit idle: constructed, no editor, no audio, the message loop turning. The
// "message%" counter is the share of one core the message thread spends on all of them
// together; "process%" adds every other thread of the process (JUCE's timer thread among them).
// IdleEditor: one instance with its editor on the screen and nothing moving (run it under an
// X server, e.g. xvfb-run; without one the editor is measured off screen).

#include "editor/VellixAudioProcessorEditor.h" // links the interface: its processors have an editor
#include "plugin/VellixAudioProcessor.h"
#include "support/TolerantXErrors.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <time.h>

#include <memory>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& v)
    { return (double) v.tv_sec + (double) v.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Runs the message loop for the benchmark's iterations and reports the CPU it took. */
void measureMessageLoop (benchmark::State& state, int measuredMs)
{
    auto* messageManager = juce::MessageManager::getInstance();

    // What construction handed to the message thread is done before the measurement.
    messageManager->runDispatchLoopUntil (2000);

    double messageSeconds = 0.0, processSeconds = 0.0, wallSeconds = 0.0;

    for (auto _ : state)
    {
        const auto thread0 = threadCpuSeconds();
        const auto process0 = processCpuSeconds();
        const auto wall0 = juce::Time::getMillisecondCounterHiRes();

        // The loop blocks between messages as a host's does (runDispatchLoopUntil would wake
        // every millisecond to look at the clock).
        juce::Timer::callAfterDelay (measuredMs, [messageManager]
                                     { messageManager->stopDispatchLoop(); });
        messageManager->runDispatchLoop();

        messageSeconds += threadCpuSeconds() - thread0;
        processSeconds += processCpuSeconds() - process0;
        wallSeconds += (juce::Time::getMillisecondCounterHiRes() - wall0) * 1.0e-3;
    }

    state.counters["message%"] = 100.0 * messageSeconds / wallSeconds;
    state.counters["process%"] = 100.0 * processSeconds / wallSeconds;
}

vellix::bench::BenchFolders& folders()
{
    static vellix::bench::BenchFolders f { "vellix-bench-idle" };
    return f;
}

void IdleInstances (benchmark::State& state)
{
    folders();
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<VellixAudioProcessor>> instances;

    for (int i = 0; i < (int) state.range (0); ++i)
        instances.push_back (std::make_unique<VellixAudioProcessor>());

    measureMessageLoop (state, 5000);
    instances.clear();
}

void IdleEditor (benchmark::State& state)
{
    folders();
    const juce::ScopedJuceInitialiser_GUI juce;
    vellix::test::installTolerantXErrorHandler();
    auto processor = std::make_unique<VellixAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());

    if (editor == nullptr)
    {
        state.SkipWithError ("the processor has no editor");
        return;
    }

    editor->setOpaque (true);
    editor->addToDesktop (0);
    editor->setVisible (true);

    measureMessageLoop (state, 20000);
    editor.reset();
    processor.reset();
}
} // namespace

BENCHMARK (IdleInstances)->Arg (1)->Arg (8)->Arg (16)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (IdleEditor)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
