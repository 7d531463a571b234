#pragma once

// Starting the built Standalone as a user would, with a user folder of its own, and driving and
// measuring its window from outside (xdotool).

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace standalone_driving
{
using namespace std::chrono_literals;

// Every wait is for a window, a file or the process: the bound only ends a run whose
// condition never comes, far beyond what a busy machine stretches a wait to.
constexpr std::chrono::milliseconds patience { 180000 };

/** Polls until the condition holds or the time is up. */
inline bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = patience)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        if (condition())
            return true;

        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (50ms);
    }
}

/** Runs xdotool with these arguments; its output, or nothing when it failed. */
inline std::optional<juce::String> xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { VELLIX_XDOTOOL };
    command.addArray (arguments);
    juce::ChildProcess process;

    if (! process.start (command))
        return std::nullopt;

    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish ((int) patience.count()) || process.getExitCode() != 0)
        return std::nullopt;

    return output;
}

inline juce::StringArray at (juce::Point<int> p)
{
    return { "mousemove", juce::String (p.x), juce::String (p.y) };
}

/** The first visible top-level window with exactly this title. */
inline unsigned long findWindow (const juce::String& title)
{
    if (const auto found = xdotool ({ "search", "--onlyvisible", "--name", "^" + title + "$" }))
        return (unsigned long) juce::StringArray::fromLines (found->trim())[0].getLargeIntValue();

    return 0;
}

inline juce::Rectangle<int> windowBounds (unsigned long window)
{
    std::map<juce::String, int> values;

    if (const auto shell = xdotool ({ "getwindowgeometry", "--shell", juce::String ((juce::int64) window) }))
        for (const auto& line : juce::StringArray::fromLines (*shell))
            values[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();

    return { values["X"], values["Y"], values["WIDTH"], values["HEIGHT"] };
}

inline juce::File userPatchFolder (const juce::File& home)
{
    return home.getChildFile ("data/Zandrel/Vellix/User Patches");
}

/** Makes a user folder hold an installed product: the image archive and loose pictures, the
    factory patches and an empty user patch folder. */
inline bool installProduct (const juce::File& home)
{
    const auto data = home.getChildFile ("data/Zandrel/Vellix");

    if (! home.getChildFile ("bin").createDirectory().wasOk()
        || ! data.getChildFile ("Patches").createDirectory().wasOk()
        || ! userPatchFolder (home).createDirectory().wasOk()
        || ! juce::File (VELLIX_IMAGE_ARCHIVE).createSymbolicLink (data.getChildFile ("data.cpt5"), false)
        || ! juce::File (VELLIX_LOOSE_PICTURES).createSymbolicLink (data.getChildFile ("Images"), false))
        return false;

    for (const auto& patch : juce::File (VELLIX_FACTORY_PATCHES).findChildFiles (juce::File::findFiles, false, "*.xml"))
        if (! patch.copyFileTo (data.getChildFile ("Patches").getChildFile (patch.getFileName())))
            return false;

    return true;
}

/** The Standalone as a child process with a user folder of its own. */
class StandaloneProcess
{
public:
    StandaloneProcess (const juce::File& home)
    {
        std::map<std::string, std::string> variables;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto equals = text.find ('=');

            if (equals != std::string::npos)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }

        variables["HOME"] = home.getFullPathName().toStdString();
        variables["XDG_CONFIG_HOME"] = home.getChildFile ("config").getFullPathName().toStdString();
        variables["XDG_DATA_HOME"] = home.getChildFile ("data").getFullPathName().toStdString();
        variables["XDG_CACHE_HOME"] = home.getChildFile ("cache").getFullPathName().toStdString();
        // No desktop dialog helpers on the path: the framework's own file chooser opens, the
        // same on every machine.
        variables["PATH"] = home.getChildFile ("bin").getFullPathName().toStdString();

        std::vector<std::string> texts;

        for (const auto& [name, value] : variables)
            texts.push_back (name + "=" + value);

        std::vector<char*> environment;

        for (auto& text : texts)
            environment.push_back (text.data());

        environment.push_back (nullptr);

        const auto log = home.getChildFile ("standalone.log").getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        std::string executable (VELLIX_STANDALONE);
        char* arguments[] = { executable.data(), nullptr };

        if (posix_spawn (&pid, executable.c_str(), &actions, nullptr, arguments, environment.data()) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~StandaloneProcess()
    {
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;

        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = status;
            return false;
        }

        return true;
    }

    bool exitedNormally() const { return exited && WIFEXITED (exitStatus) && WEXITSTATUS (exitStatus) == 0; }

private:
    pid_t pid = 0;
    bool exited = false;
    int exitStatus = 0;
};
} // namespace standalone_driving
