#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** What the browser asks of the desktop: moving a file to the trash, showing a file in the
    file manager and the native save and open dialogs. Tests replace it to script the
    answers. */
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

    /** Asks for a file to save to; the callback gets it, or a default file when cancelled. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& proposed, std::function<void (juce::File)> callback)
    {
        chooser = std::make_unique<juce::FileChooser> (title, proposed, juce::String(), true);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [callback = std::move (callback)] (const juce::FileChooser& c)
                              { callback (c.getResult()); });
    }

    /** Asks for one existing file; the callback gets it, or a default file when cancelled. */
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns, std::function<void (juce::File)> callback)
    {
        chooser = std::make_unique<juce::FileChooser> (title, start, patterns, true);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [callback = std::move (callback)] (const juce::FileChooser& c)
                              { callback (c.getResult()); });
    }

    /** The services of the running system. */
    static BrowserFileServices& getDefault()
    {
        static BrowserFileServices services;
        return services;
    }

private:
    std::unique_ptr<juce::FileChooser> chooser;
};
