#include "plugin/PluginPropertiesFile.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/KeptCopy.h"
#include "patchlibrary/StoredFileLock.h"
#include "patchlibrary/ZD_GzipHandler.h"

namespace
{
const char* const unreadableSuffix = ".unreadable";

} // namespace

PluginPropertiesFile::PluginPropertiesFile (juce::File location)
    : file (std::move (location))
{
}

juce::ValueTree PluginPropertiesFile::read()
{
    removeLeftoverTemporaryFiles();

    if (! file.existsAsFile())
        return {};

    const auto stored = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);
    const juce::ScopedLock sl (lock);

    if (! stored.hasType (rootType))
        return stored;

    // A start knows no more than the file: where it holds stand-ins for lost settings, this
    // instance's writes leave them for those who saw more.
    seen = StoredPropertiesMerge::fromFile (stored);
    seenWrittenAt = StoredPropertiesMerge::writtenAtOf (stored);
    base = seen.settings.createCopy();
    return seen.settings.createCopy();
}

void PluginPropertiesFile::removeLeftoverTemporaryFiles()
{
    KeptCopy::removeLeftoverTemporaryFiles (file, unreadableSuffix);
}

juce::ValueTree PluginPropertiesFile::createPropertiesTree (const juce::ValueTree& userState,
                                                            const juce::ValueTree& perUserBrowserState,
                                                            const juce::ValueTree& midiControllerMappings)
{
    juce::ValueTree props (rootType);

    if (userState.isValid())
    {
        auto stored = userState.createCopy();
        stored.setProperty (Constants::StateNodes::isBrowserVisible, false, nullptr);
        props.appendChild (stored, nullptr);
    }

    for (const auto* tree : { &perUserBrowserState, &midiControllerMappings })
        if (tree->isValid())
            props.appendChild (tree->createCopy(), nullptr);

    return props;
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::write (const juce::ValueTree& propertiesTree, juce::String* whyNot)
{
    // Held across the write too, so that two threads saving at once write one after the other.
    const juce::ScopedLock sl (lock);

    return writeLocked (propertiesTree, whyNot);
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::writeLocked (const juce::ValueTree& propertiesTree, juce::String* whyNot)
{
    if (base.isValid() && StoredPropertiesMerge::sameContent (propertiesTree, base) && file.existsAsFile()
        && ! hasSettingsToPutBack())
        return WriteResult::unchanged;

    // The folder must be there to be locked, so that two first writes wait for each other too.
    if (! StoredFileLock::createFolderFor (file, whyNot))
        return WriteResult::failed;

    const StoredFileLock folderLock (file);
    StoredPropertiesMerge::Stored toStore { propertiesTree.createCopy(), {}, -1 };
    juce::int64 theirWrittenAt = 0;

    // What other instances stored since this one read stays.
    if (file.existsAsFile())
    {
        const auto theirs = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);

        if (theirs.hasType (rootType))
        {
            theirWrittenAt = StoredPropertiesMerge::writtenAtOf (theirs);
            toStore = StoredPropertiesMerge::merge (base, propertiesTree, StoredPropertiesMerge::fromFile (theirs), seen);
        }
        else
        {
            // An unreadable file goes nowhere until its copy is safe. It may have held what
            // other instances stored since this one read it, which this one never saw: what
            // this one saw stands in for it, marked as such.
            if (KeptCopy::keepBeside (file, unreadableSuffix) == juce::File())
            {
                if (whyNot != nullptr)
                    *whyNot = {};

                return WriteResult::failed;
            }

            toStore = StoredPropertiesMerge::rebuild (base, propertiesTree, seen);
        }
    }

    // Later than any write this instance knows of, whatever the clock says.
    const auto writtenAt = juce::jmax (juce::Time::currentTimeMillis(), theirWrittenAt + 1, seenWrittenAt + 1);

    if (! toStore.isMarked())
        toStore.knownAt = writtenAt;

    if (! ZD_GzipHandler::writeValueTreeToFile (StoredPropertiesMerge::toFile (toStore, writtenAt), file, whyNot))
        return WriteResult::failed;

    base = propertiesTree.createCopy();
    seen = toStore;
    seenWrittenAt = writtenAt;
    startingContent = {};
    return WriteResult::written;
}

void PluginPropertiesFile::setStartingContent (const juce::ValueTree& propertiesTree)
{
    auto content = propertiesTree.createCopy();
    const juce::ScopedLock sl (lock);
    startingContent = content;
    base = content;
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::writeIfChangedSinceStart (const juce::ValueTree& propertiesTree, juce::String* whyNot)
{
    const juce::ScopedLock sl (lock);

    if (startingContent.isValid() && StoredPropertiesMerge::sameContent (propertiesTree, startingContent)
        && ! hasSettingsToPutBack())
        return WriteResult::unchanged;

    return writeLocked (propertiesTree, whyNot);
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::writeIfChanged (const juce::ValueTree& propertiesTree, juce::String* whyNot)
{
    const juce::ScopedLock sl (lock);

    if (base.isValid() && StoredPropertiesMerge::sameContent (propertiesTree, base))
        return WriteResult::unchanged;

    return writeLocked (propertiesTree, whyNot);
}

bool PluginPropertiesFile::hasSettingsToPutBack() const
{
    // The file stands in for settings lost to a damaged file, and this instance saw them later
    // than whoever put them back last: it writes, though it changed nothing.
    if (! seen.settings.isValid() || ! file.existsAsFile())
        return false;

    const auto theirs = StoredPropertiesMerge::fromFile (ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize));
    return theirs.isMarked() && seen.knownAt > theirs.knownAt;
}

juce::File PluginPropertiesFile::getUnreadableCopyFor (const juce::File& propertiesFile)
{
    return propertiesFile.getSiblingFile (propertiesFile.getFileName() + unreadableSuffix);
}
