/*
 * Tests the building of user and processor state from defaults and from a stored properties tree.
 * userDefaults fixes the ten user settings with their values and order; propsWithUserState wraps
 * chosen values in a props tree; expectProperties compares names, order and value kinds exactly;
 * PropertyRecorder logs listener callbacks to check which changes are announced. Cases cover
 * overlaying stored values, rejecting unusable ones, deriving the sub-block size, unreadable
 * files, and reannouncement reaching listeners, including the mapping store.
 */
#include "StateTestSupport.h"

#include "parameters/StateNodes.h"
#include "plugin/PluginPropertiesFile.h"
#include "plugin/StateTrees.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace
{
using vellix::test::TemporaryFolder;

using Property = std::pair<juce::String, juce::var>;

// Collects name and value pairs in the tree's own property order, so order can be compared.
std::vector<Property> propertiesOf (const juce::ValueTree& tree)
{
    std::vector<Property> result;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        result.emplace_back (name.toString(), tree.getProperty (name));
    }

    return result;
}

/** Same names in the same order, equal values of the same kind. */
void expectProperties (const juce::ValueTree& tree, const std::vector<Property>& expected)
{
    const auto actual = propertiesOf (tree);
    // Asserted rather than expected, so the loop below never indexes past the shorter list.
    ASSERT_EQ (actual.size(), expected.size()) << tree.toXmlString();

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].first, expected[i].first) << "property " << i;
        // equalsWithSameType makes an int 440 differ from a double 440.0, so value kinds are
        // checked too.
        EXPECT_TRUE (actual[i].second.equalsWithSameType (expected[i].second))
            << expected[i].first << ": " << actual[i].second.toString() << " vs " << expected[i].second.toString();
    }
}

// The ten user settings in their required order; integer literals mean the defaults must be stored
// as integers.
const std::vector<Property> userDefaults {
    { "width", 1185 },
    { "height", 751 },
    { "isBrowserVisible", false },
    { "TailOffOnTransportStop", true },
    { "ParameterDisplayTimerLength", 2 },
    { "subBlockProcessingSize", 2 },
    { "GlobalTuning", 440 },
    { "TimeoutLength", 1 },
    { "upbFontSize", 0 },
    { "modWheelSensitivity", 0 },
};

// Properties are set in the given order on a userStateNode that is the props tree's only child.
juce::ValueTree propsWithUserState (std::vector<Property> stored)
{
    juce::ValueTree userState ("userStateNode");

    for (auto& [name, value] : stored)
        userState.setProperty (juce::Identifier (name), value, nullptr);

    juce::ValueTree props ("props");
    props.appendChild (userState, nullptr);
    return props;
}

/** Records the property-changed messages a tree's listeners receive. */
struct PropertyRecorder : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        heard.add (tree.getType().toString() + "." + property.toString());
    }

    // Messages are kept in arrival order, so tests can check both which properties changed and in
    // what sequence.
    juce::StringArray heard;
};

TEST (StateTrees, UserDefaultsHoldTheTenSettingsInTheirOrder)
{
    const auto userState = StateTrees::createUserStateDefaults();

    EXPECT_EQ (userState.getType().toString(), "userStateNode");
    EXPECT_EQ (userState.getNumChildren(), 0);
    expectProperties (userState, userDefaults);

    // The defaults must themselves pass the usable-value check.
    for (const auto& [name, value] : userDefaults)
        EXPECT_TRUE (StateTrees::isUsableStoredValue (juce::Identifier (name), value)) << name;
}

TEST (StateTrees, ProcessorDefaultsAreAddedInOrderAndHeardByListeners)
{
    juce::ValueTree processorState ("processor_data");
    PropertyRecorder recorder;
    // The listener is attached before the defaults are added, so each addition is heard, one
    // message per property in order.
    processorState.addListener (&recorder);

    StateTrees::addProcessorStateDefaults (processorState);

    const std::vector<Property> expected {
        { "GlobalTempo", 120 },
        { "GlobalTuning", 440 },
        { "isExtended", 1 },
        { "isBrowserVisible", false },
        { "ReverbLock", false },
        { "DelayLock", false },
        { "DistortionLock", false },
        { "bendRangeLock", false },
        { "ReverbPreset", 0 },
        { "SequencerSliderView", 0 },
        { "SequencerRecord", 0 },
        { "SequencerPlayMode", 0 },
        { "KeyboardHold", 0 },
    };

    expectProperties (processorState, expected);

    juce::StringArray expectedHeard;

    for (const auto& property : expected)
        expectedHeard.add ("processor_data." + property.first);

    EXPECT_EQ (recorder.heard, expectedHeard);
    processorState.removeListener (&recorder);
}

TEST (StateTrees, StoredKeysOverlayTheDefaultsAndUnknownKeysAreIgnored)
{
    // "mystery" is not a known setting and must not appear in the result.
    const auto props = propsWithUserState ({ { "mystery", 5 },
                                             { "width", 900 },
                                             { "GlobalTuning", 441.5 },
                                             { "TailOffOnTransportStop", false },
                                             { "modWheelSensitivity", 3 } });

    const auto userState = StateTrees::createUserState (props);
    ASSERT_NE (userState, nullptr);

    // Indices 0, 3, 6 and 9 are width, TailOffOnTransportStop, GlobalTuning and
    // modWheelSensitivity in userDefaults.
    auto expected = userDefaults;
    expected[0].second = 900;
    expected[3].second = false;
    expected[6].second = 441.5; // the kind it was stored with (the footer stores a double)
    expected[9].second = 3;
    expectProperties (*userState, expected);

    // The stored child is copied from, never shared.
    EXPECT_FALSE (props.getChild (0).hasProperty ("subBlockProcessingSize"));
}

TEST (StateTrees, OverlayTellsListenersOnlyOfRealChanges)
{
    auto userState = StateTrees::createUserStateDefaults();
    PropertyRecorder recorder;
    userState.addListener (&recorder);

    // width is stored equal to its default and must send no message; only height, changed from 751
    // to 700, is announced.
    StateTrees::overlayStoredUserState (userState, propsWithUserState ({ { "width", 1185 }, { "height", 700 } }));

    EXPECT_EQ (recorder.heard, juce::StringArray ("userStateNode.height"));
    userState.removeListener (&recorder);
}

TEST (StateTrees, StoredValuesAreTakenOnlyWhenUsable)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* key;
        juce::var stored;
        bool taken;
    };

    // The sub-block index k gives a length of 1 << (k + 3): 0 gives 8 and 5 gives 256, while 6
    // would give 512 and is refused; 3.0 is taken as a whole number, 2.5 is not.
    const Case cases[] {
        // The sub-block index: 1 << (k + 3) must stay a sane block length.
        { "subBlockProcessingSize", 0, true },
        { "subBlockProcessingSize", 5, true },
        { "subBlockProcessingSize", 3.0, true },
        { "subBlockProcessingSize", 6, false },
        { "subBlockProcessingSize", 28, false },
        { "subBlockProcessingSize", -1, false },
        { "subBlockProcessingSize", -4, false },
        { "subBlockProcessingSize", 2.5, false },
        { "subBlockProcessingSize", "3", false },
        { "subBlockProcessingSize", (juce::int64) 1 << 40, false },
        // The tuning, within the tuning control's range.
        { "GlobalTuning", 430, true },
        { "GlobalTuning", 450.0, true },
        { "GlobalTuning", 0, false },
        { "GlobalTuning", -440, false },
        { "GlobalTuning", 1.0e9, false },
        { "GlobalTuning", nan, false },
        { "GlobalTuning", inf, false },
        { "GlobalTuning", "440", false },
        { "GlobalTuning", true, false },
        // Editor size.
        { "width", 515, true },
        { "width", 0, false },
        { "height", -751, false },
        { "height", 1.0e7, false },
        { "width", "wide", false },
        // Switches.
        { "TailOffOnTransportStop", 0, true },
        { "TailOffOnTransportStop", "yes", false },
        { "TailOffOnTransportStop", 2, false },
        { "isBrowserVisible", true, true },
        // Indices of the settings dialog.
        { "TimeoutLength", 4, true },
        { "TimeoutLength", 5, false },
        { "upbFontSize", 6, false },
        { "modWheelSensitivity", 3, true },
        { "modWheelSensitivity", 4, false },
        { "modWheelSensitivity", -1, false },
        { "ParameterDisplayTimerLength", -1, false },
        // Kinds a file can hold that no setting uses.
        { "width", juce::var (juce::Array<juce::var> { 900 }), false },
        { "width", juce::var (juce::MemoryBlock (4, true)), false },
        { "width", juce::var(), false },
    };

    for (const auto& c : cases)
    {
        // Each case is stored alone, so a refused value must fall back to that key's default.
        const auto userState = StateTrees::createUserState (propsWithUserState ({ { c.key, c.stored } }));
        const auto& value = userState->getProperty (c.key);

        juce::var defaultValue;

        for (const auto& [name, v] : userDefaults)
            if (name == c.key)
                defaultValue = v;

        // A taken value must keep the kind it was stored with; a refused one must equal the
        // default exactly.
        const auto& expected = c.taken ? c.stored : defaultValue;
        EXPECT_TRUE (value.equalsWithSameType (expected))
            << c.key << " stored as " << c.stored.toString() << " gave " << value.toString();
        // A stored key, usable or not, never adds or removes a property.
        EXPECT_EQ (userState->getNumProperties(), (int) userDefaults.size());
    }
}

TEST (StateTrees, SubBlockSizeComesFromAnIndexInRangeOrIs32)
{
    // Usable indices map as 1 << (k + 3), so index 4 gives 128; any other value gives 32, the same
    // as the default index 2.
    const std::pair<juce::var, int> cases[] {
        { 0, 8 },
        { 1, 16 },
        { 2, 32 },
        { 4, 128 },
        { 5, 256 },
        { 3.0, 64 },
        { 6, 32 },
        { 11, 32 },
        { 28, 32 },
        { 31, 32 },
        { -1, 32 },
        { -4, 32 },
        { 2.5, 32 },
        { (juce::int64) 1 << 33, 32 },
        { "2", 32 },
        { juce::var(), 32 },
        { std::numeric_limits<double>::quiet_NaN(), 32 },
    };

    for (const auto& [stored, samples] : cases)
        EXPECT_EQ (StateTrees::getSubBlockSize (stored), samples) << stored.toString();
}

TEST (StateTrees, UnusableFilesGiveTheDefaults)
{
    TemporaryFolder folder;
    const auto file = folder.child ("props.xml");

    // Each case leaves a file the reader cannot use as user state; plain XML text is not read as
    // the properties file.
    const std::pair<const char*, std::function<void()>> cases[] {
        { "no file", [] {} },
        { "a folder", [&]
          { file.createDirectory(); } },
        { "an empty file", [&]
          { file.create(); } },
        { "XML text", [&]
          { file.replaceWithText ("<props><userStateNode width=\"900\"/></props>"); } },
        { "random bytes", [&]
          {
              juce::MemoryBlock bytes (4096);
              juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());
              file.replaceWithData (bytes.getData(), bytes.getSize());
          } },
        { "uncompressed binary tree", [&]
          {
              juce::FileOutputStream out (file);
              propsWithUserState ({ { "width", 900 } }).writeToStream (out);
          } },
        { "compressed tree without the child", [&]
          {
              juce::ValueTree props ("props");
              props.appendChild (juce::ValueTree ("MIDICC"), nullptr);
              // A properly written compressed file with no userStateNode child must still give the
              // defaults.
              ASSERT_EQ (PluginPropertiesFile (file).write (props), PluginPropertiesFile::WriteResult::written);
          } },
    };

    for (const auto& [name, makeFile] : cases)
    {
        SCOPED_TRACE (name);
        // deleteRecursively also clears the folder made by the "a folder" case before the next
        // case runs.
        file.deleteRecursively();
        makeFile();

        PluginPropertiesFile propertiesFile (file);
        const auto userState = StateTrees::createUserState (propertiesFile.read());
        expectProperties (*userState, userDefaults);
    }
}

TEST (StateTrees, ReannouncementSendsEveryPropertyButTheReverbPresetUnchanged)
{
    juce::ValueTree processorState ("processor_data");
    StateTrees::addProcessorStateDefaults (processorState);
    // NoteLock is not a default, so the test checks that extra keys are reannounced as well.
    processorState.setProperty ("NoteLock", true, nullptr);

    auto userState = StateTrees::createUserState (propsWithUserState ({ { "width", 900 } }));
    const auto processorBefore = processorState.createCopy();
    const auto userBefore = userState->createCopy();

    PropertyRecorder recorder;
    processorState.addListener (&recorder);
    userState->addListener (&recorder);

    StateTrees::reannounce (processorState, *userState);

    juce::StringArray expected;

    // Processor properties are expected first, then user properties, each in stored order, with
    // ReverbPreset skipped.
    for (const auto& [name, value] : propertiesOf (processorBefore))
        if (name != "ReverbPreset")
            expected.add ("processor_data." + name);

    for (const auto& [name, value] : propertiesOf (userBefore))
        expected.add ("userStateNode." + name);

    EXPECT_EQ (recorder.heard, expected);
    // Reannouncement must send messages without changing any value in either tree.
    EXPECT_TRUE (processorState.isEquivalentTo (processorBefore));
    EXPECT_TRUE (userState->isEquivalentTo (userBefore));

    processorState.removeListener (&recorder);
    userState->removeListener (&recorder);
}

TEST (StateTrees, ReannouncedSensitivityReachesTheMappingStore)
{
    vellix::test::MappingFixture fixture;
    auto userState = StateTrees::createUserState (propsWithUserState ({ { "modWheelSensitivity", 3 } }));
    juce::ValueTree processorState ("processor_data");
    StateTrees::addProcessorStateDefaults (processorState);

    // The mapping store listens to the user state, so a reannounced sensitivity reaches it without
    // a real change.
    userState->addListener (&fixture.store);
    // Before reannouncement the factor is still 1, even though the stored sensitivity index is
    // already 3.
    EXPECT_EQ (fixture.store.modWheelFactor.load(), 1.0f);

    StateTrees::reannounce (processorState, *userState);
    // Sensitivity index 3 gives a factor of 0.
    EXPECT_EQ (fixture.store.modWheelFactor.load(), 0.0f);

    userState->removeListener (&fixture.store);
}
} // namespace
