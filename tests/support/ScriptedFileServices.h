#pragma once

#include "browser/BrowserFileServices.h"

#include <functional>
#include <vector>

namespace vellix::test
{
/** Desktop services the test controls: dialogs answer at once with `nextChoice` (a default
    file is a cancel), and accepted trash moves go into a folder of the test's own. */
struct ScriptedFiles : public BrowserFileServices
{
    FreedesktopTrash::Result moveToTrash (const juce::File& file) override
    {
        if (beforeMove != nullptr)
            beforeMove (file);

        asked.push_back (file);

        if (desktopTrash && accept)
            return BrowserFileServices::moveToTrash (file);

        FreedesktopTrash::Result result;
        result.trashedFile = trash.getChildFile (file.getFileName());
        result.moved = accept && file.moveFileTo (result.trashedFile);

        if (! result.moved)
            result.error = accept ? juce::String ("the test's trash cannot take it") : refusal;

        return result;
    }

    void revealToUser (const juce::File& file) override { revealed.push_back (file); }

    void chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& patterns,
                           std::function<void (juce::File)> callback) override
    {
        answer (title, proposed, patterns, callback);
    }

    void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                           std::function<void (juce::File)> callback) override
    {
        answer (title, start, patterns, callback);
    }

    void chooseDirectory (const juce::String& title, const juce::File& start, std::function<void (juce::File)> callback) override
    {
        answer (title, start, {}, callback);
    }

    juce::File nextChoice;
    juce::StringArray titles;
    juce::String lastPatterns;
    juce::File lastProposed;

    juce::File trash;
    bool accept = true;
    juce::String refusal = "the trash refused it"; // the reason given when not accepting
    /** Moves into the user's own trash (under the test's XDG_DATA_HOME) as the desktop does. */
    bool desktopTrash = false;
    std::vector<juce::File> asked, revealed;
    /** Called on the asking thread as each move to the trash begins: a test holds a job there. */
    std::function<void (const juce::File&)> beforeMove;

private:
    void answer (const juce::String& title, const juce::File& proposed, const juce::String& patterns,
                 const std::function<void (juce::File)>& callback)
    {
        titles.add (title);
        lastPatterns = patterns;
        lastProposed = proposed;
        callback (nextChoice);
    }
};
} // namespace vellix::test
