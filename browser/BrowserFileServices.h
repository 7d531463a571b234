#pragma once

#include "patchlibrary/FreedesktopTrash.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** What the browser asks of the desktop: moving a file to the trash, showing a file in the
    file manager and the native save, open and folder dialogs. Tests replace it to script
    the answers. */
class BrowserFileServices
{
public:
    virtual ~BrowserFileServices() = default;

    /** Chooser flags. Each names open or save mode: the chooser that runs where no native
        dialog exists refuses flags without one. */
    static constexpr int saveFileFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
        | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int openFileFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int directoryFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    /** Into the user's trash, where the file manager can restore it from (the home trash
        is made when missing). @returns moved only when the file is gone from where it was,
        else why it stays */
    virtual FreedesktopTrash::Result moveToTrash (const juce::File& file)
    {
        auto result = FreedesktopTrash::moveToTrash (file);

        if (result.moved && file.exists())
        {
            result.moved = false;
            result.error = "it is still in its folder after the move";
        }

        return result;
    }

    virtual void revealToUser (const juce::File& file) { file.revealToUser(); }

    /** Asks for a file to save to; the callback gets it, or a default file when cancelled. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& patterns,
                                   std::function<void (juce::File)> callback)
    {
        launch (title, proposed, patterns, saveFileFlags, std::move (callback));
    }

    /** Asks for one existing file; the callback gets it, or a default file when cancelled. */
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                   std::function<void (juce::File)> callback)
    {
        launch (title, start, patterns, openFileFlags, std::move (callback));
    }

    /** Asks for a folder; the callback gets it, or a default file when cancelled. */
    virtual void chooseDirectory (const juce::String& title, const juce::File& start, std::function<void (juce::File)> callback)
    {
        launch (title, start, {}, directoryFlags, std::move (callback));
    }

    /** The services of the running system. */
    static BrowserFileServices& getDefault()
    {
        static BrowserFileServices services;
        return services;
    }

private:
    void launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                 std::function<void (juce::File)> callback)
    {
        // A new dialog replaces (and closes) the one still open.
        chooser = std::make_unique<juce::FileChooser> (title, start, patterns, true);
        chooser->launchAsync (flags, [callback = std::move (callback)] (const juce::FileChooser& c)
                              { callback (c.getResult()); });
    }

    std::unique_ptr<juce::FileChooser> chooser;
};
