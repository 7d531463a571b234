#pragma once

#include <juce_core/juce_core.h>

/** What the browser asks of the desktop: moving a file to the trash and showing it in the
    file manager. Tests replace it to script the answers. */
class BrowserFileServices
{
public:
    virtual ~BrowserFileServices() = default;

    /** @returns true only when the file is gone from where it was */
    virtual bool moveToTrash (const juce::File& file)
    {
        return file.moveToTrash() && ! file.exists();
    }

    virtual void revealToUser (const juce::File& file) { file.revealToUser(); }

    /** The services of the running system. */
    static BrowserFileServices& getDefault()
    {
        static BrowserFileServices services;
        return services;
    }
};
