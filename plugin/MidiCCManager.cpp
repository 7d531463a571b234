#include "plugin/MidiCCManager.h"

#include "parameters/ProcessorParameterBase.h"
#include "parameters/StateNodes.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>

namespace zandrel
{
namespace
{
namespace SN = Constants::StateNodes;

constexpr int numControllers = 128;

/** A controller number held as a whole number 0..127, or -1. */
int controllerNumberFrom (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return -1;

    const auto number = (double) value;

    if (! std::isfinite (number) || number != std::floor (number) || number < 0.0 || number >= numControllers)
        return -1;

    return (int) number;
}

bool isOnOffRange (const juce::NormalisableRange<float>& range)
{
    // Exact values: an on/off range is written as 0, 1, step 1.
    return range.start == 0.0f && range.end == 1.0f && range.interval == 1.0f;
}
} // namespace

MidiCCManager::MidiCCManager (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
    , undoManager (parameterTree.undoManager)
{
    midiCCTree.addListener (this);
    rebuildMappingTable();

    // Built on the message thread, no turn can come before construction ends.
    if (MessageThreadBridge::isMessageThread())
        ownerConstructed();
}

void MidiCCManager::connectTo (MessageThreadBridge& bridge)
{
    bridge.connect (turn);
}

void MidiCCManager::ownerConstructed()
{
    if (turn.getBridge() == nullptr && MessageThreadBridge::isMessageThread())
        connectTo (MessageThreadBridge::getShared());

    turnsAllowed = true;
    requestTurn();
}

void MidiCCManager::requestTurn() noexcept
{
    turn.requestDelivery();
}

MidiCCManager::~MidiCCManager()
{
    midiCCTree.removeListener (this);

    // The audio thread has stopped by now, so every table can go.
    publishedTable.store (nullptr);
}

//==============================================================================
void MidiCCManager::restoreFromProperties (const juce::ValueTree& propertiesRoot, const juce::String& defaultFocus)
{
    const auto stored = propertiesRoot.getChildWithName (treeType);
    juce::ValueTree restored (treeType);

    if (stored.isValid())
    {
        for (int i = 0; i < stored.getNumProperties(); ++i)
        {
            const auto name = stored.getPropertyName (i);
            restored.setProperty (name, stored.getProperty (name), nullptr);
        }

        // Only mappings that can apply are kept, each control once (the first one, which is
        // the one learning and removal act on).
        juce::StringArray mappedIds;

        for (const auto& child : stored)
        {
            const auto& id = child.getProperty (SN::ParameterID);
            const auto ccNumber = controllerNumberFrom (child.getProperty (SN::MidiCCNumber));

            if (! child.hasType (mappingType) || ! id.isString() || id.toString().isEmpty() || ccNumber < 0
                || mappedIds.contains (id.toString()))
                continue;

            mappedIds.add (id.toString());

            juce::ValueTree mapping (mappingType);
            mapping.setProperty (SN::ParameterID, id, nullptr);
            mapping.setProperty (SN::MidiCCNumber, ccNumber, nullptr);
            restored.appendChild (mapping, nullptr);
        }
    }
    else
    {
        restored.setProperty (SN::FocussedCCParam, defaultFocus, nullptr);
    }

    // A stored session of learning never carries over into a new instance.
    restored.setProperty (SN::MidiLearn, false, nullptr);

    // Assignment keeps this store listening and tells it through valueTreeRedirected.
    midiCCTree = restored;
}

void MidiCCManager::registerNonParameterTarget (const juce::String& name, std::function<void (float)> target)
{
    NonParameterCCTargets[name] = std::move (target);
    rebuildMappingTable();
}

void MidiCCManager::setFocussedParam (const juce::String& id)
{
    midiCCTree.setProperty (SN::FocussedCCParam, id, nullptr);
}

void MidiCCManager::removeMapping (const juce::String& id)
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    const auto mapping = findMapping (id);

    if (mapping.isValid())
        midiCCTree.removeChild (mapping, undoManager);
}

void MidiCCManager::removeAllMappings()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    for (int i = midiCCTree.getNumChildren(); --i >= 0;)
        midiCCTree.removeChild (i, undoManager);
}

int MidiCCManager::getCCNumberForParam (const juce::String& id) const
{
    const auto mapping = findMapping (id);
    return mapping.isValid() ? (int) mapping.getProperty (SN::MidiCCNumber) : -1;
}

void MidiCCManager::setDefaultState (const juce::String& id)
{
    midiCCTree.setProperty (SN::MidiLearn, false, nullptr);
    midiCCTree.setProperty (SN::FocussedCCParam, id, nullptr);
}

void MidiCCManager::createMapping (int ccNumber)
{
    if (ccNumber < 0 || ccNumber >= numControllers)
        return;

    // Without a focused control there is nothing to map (an empty id would map nothing).
    const auto& focus = midiCCTree.getProperty (SN::FocussedCCParam);

    if (! focus.isString() || focus.toString().isEmpty())
        return;

    const auto id = focus.toString();

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    auto mapping = findMapping (id);

    if (mapping.isValid())
    {
        mapping.setProperty (SN::MidiCCNumber, ccNumber, undoManager);
        return;
    }

    juce::ValueTree newMapping (mappingType);
    newMapping.setProperty (SN::ParameterID, id, nullptr);
    newMapping.setProperty (SN::MidiCCNumber, ccNumber, nullptr);
    midiCCTree.appendChild (newMapping, undoManager);
}

void MidiCCManager::runPendingActions()
{
    // Everything waiting now, not one per call: the last position of a burst must arrive.
    for (auto numWaiting = ccActionQueue.getNumReady(); numWaiting > 0; --numWaiting)
    {
        const auto action = ccActionQueue.read();

        if (action.target != nullptr && *action.target)
            (*action.target) (action.value);
    }
}

void MidiCCManager::timerCallback()
{
    runPendingActions();
    ProcessorParameterBase::notifyListenersOfAudioThreadWrites (parameters.processor.getParameters());

    if (isLearning.load())
        drainLearnCaptures();

    freeRetiredTables();
}

void MidiCCManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == SN::ModWheelSensitivity)
    {
        const auto& value = tree.getProperty (property);

        if (! (value.isInt() || value.isInt64() || value.isDouble()))
            return;

        // Low, Medium, High, Off; any other setting leaves the factor as it is.
        constexpr float factors[] { 0.1f, 0.25f, 1.0f, 0.0f };
        const auto setting = std::floor ((double) value);

        if (setting >= 0.0 && setting < (double) std::size (factors))
            modWheelFactor.store (factors[(size_t) setting]);

        return;
    }

    if (tree == midiCCTree)
    {
        if (property == SN::MidiLearn)
            learnStateChanged();

        return;
    }

    if (tree.getParent() == midiCCTree)
        rebuildMappingTable();
}

void MidiCCManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == midiCCTree)
        rebuildMappingTable();
}

void MidiCCManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == midiCCTree)
        rebuildMappingTable();
}

void MidiCCManager::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == midiCCTree)
        rebuildMappingTable();
}

void MidiCCManager::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == midiCCTree)
    {
        learnStateChanged();
        rebuildMappingTable();
    }
}

void MidiCCManager::resetLearnCollector() noexcept
{
    learnSession.fetch_add (1);
}

//==============================================================================
void MidiCCManager::processMidiBuffer (const juce::MidiBuffer& buffer) noexcept
{
    if (! isLearning.load())
        return;

    const auto session = learnSession.load();

    for (const auto metadata : buffer)
    {
        if (metadata.numBytes >= 2 && (metadata.data[0] & 0xf0) == 0xb0)
        {
            learnCollector.write ({ metadata.data[1] & 0x7f, session });
            requestTurn();
        }
    }
}

void MidiCCManager::handleControllerMessage (int, int ccNumber, int value) noexcept
{
    if (ccNumber < 0 || ccNumber >= numControllers)
        return;

    value = juce::jlimit (0, 127, value);
    const auto scaled = (float) value / 127.0f;

    // Counted in before the table is taken, so the message thread cannot free it meanwhile.
    tableReaders.fetch_add (1);

    if (const auto* table = publishedTable.load())
    {
        for (auto i = table->firstEntry[(size_t) ccNumber]; i < table->firstEntry[(size_t) ccNumber + 1]; ++i)
        {
            const auto& entry = table->entries[(size_t) i];

            if (entry.parameter != nullptr)
            {
                // A locked parameter keeps its value; telling its listeners otherwise would
                // make the host and the saved state disagree with the sound.
                if (entry.flags != nullptr && entry.flags->locked.load())
                    continue;

                ProcessorParameterBase::setValueFromAudioThread (parameters, *entry.parameter, entry.isSwitch ? (value >= 64 ? 1.0f : 0.0f) : scaled);
            }
            else
            {
                ccActionQueue.write ({ entry.target, scaled });
            }

            requestTurn();
        }
    }

    tableReaders.fetch_sub (1);
}

//==============================================================================
juce::ValueTree MidiCCManager::findMapping (const juce::String& id) const
{
    for (const auto& child : midiCCTree)
        if (child.hasType (mappingType) && child.getProperty (SN::ParameterID).toString() == id)
            return child;

    return {};
}

void MidiCCManager::rebuildMappingTable()
{
    std::vector<std::pair<int, MappingEntry>> found;

    for (const auto& child : midiCCTree)
    {
        const auto ccNumber = controllerNumberFrom (child.getProperty (SN::MidiCCNumber));

        if (! child.hasType (mappingType) || ccNumber < 0)
            continue;

        const auto id = child.getProperty (SN::ParameterID).toString();
        MappingEntry entry;

        if (auto* parameter = parameters.getParameter (id))
        {
            entry.parameter = parameter;
            entry.flags = ProcessorParameterBase::from (parameter);
            entry.isSwitch = isOnOffRange (parameter->getNormalisableRange());
        }
        else if (const auto target = NonParameterCCTargets.find (id); target != NonParameterCCTargets.end())
        {
            entry.target = &target->second;
        }
        else
        {
            // Reported here, once per control, rather than from the audio thread per message.
            if (! reportedUnknownIds.contains (id))
            {
                reportedUnknownIds.add (id);
                std::cerr << "MIDI controller mapped to unknown control \"" << id << "\"" << std::endl;
            }

            continue;
        }

        found.emplace_back (ccNumber, entry);
    }

    std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b)
                      { return a.first < b.first; });

    auto table = std::make_unique<MappingTable>();
    table->entries.reserve (found.size());

    for (int c = 0, i = 0; c <= numControllers; ++c)
    {
        while ((size_t) i < found.size() && found[(size_t) i].first < c)
            ++i;

        table->firstEntry[(size_t) c] = i;
    }

    for (const auto& item : found)
        table->entries.push_back (item.second);

    const auto* published = table.get();

    if (currentTable != nullptr)
        retiredTables.push_back (std::move (currentTable));

    currentTable = std::move (table);

    // Message thread -> audio thread: the new table replaces the old one in one store.
    publishedTable.store (published);
    freeRetiredTables();
}

void MidiCCManager::freeRetiredTables()
{
    // A reader counted in after the new table was published reads that one, so once no reader
    // is inside, none can still be using a retired table.
    if (! retiredTables.empty() && tableReaders.load() == 0)
        retiredTables.clear();

    // A reader still inside: the next turn tries again.
    if (! retiredTables.empty() && turnsAllowed)
        requestTurn();
}

void MidiCCManager::learnStateChanged()
{
    const auto learnOn = (bool) midiCCTree.getProperty (SN::MidiLearn);

    if (learnOn != isLearning.load())
    {
        // A new session, so that anything captured before it is ignored.
        if (learnOn)
            learnSession.fetch_add (1);

        isLearning.store (learnOn);

        // Captures waiting from before are of no use in either direction.
        while (learnCollector.getNumReady() > 0)
            learnCollector.read();
    }
}

void MidiCCManager::drainLearnCaptures()
{
    const auto session = learnSession.load();

    for (auto numWaiting = learnCollector.getNumReady(); numWaiting > 0; --numWaiting)
    {
        const auto capture = learnCollector.read();

        if (capture.session == session)
            createMapping (capture.ccNumber);
    }
}
} // namespace zandrel
