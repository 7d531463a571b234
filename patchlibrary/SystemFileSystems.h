#pragma once

#include <juce_core/juce_core.h>

/** The system's own file systems: views of processes, devices and the kernel (/proc, /sys,
    /dev and their kind). They hold no one's files, their folders come and go with the
    processes, and their links lead into every folder a process has open, so a walk of the
    user's folders never enters them. */
namespace SystemFileSystems
{
/** Whether the folder lies on one: known by the type of its file system, and, for the
    devices' own (whose type reads as an ordinary in-memory one), by being the file system
    mounted at /dev. False for a folder that cannot be looked at. */
bool holds (const juce::File& folder);
} // namespace SystemFileSystems
