/*
 * Fuzzes the reading of the plugin's properties file by writing damaged or hostile files and then
 * running every step a new instance takes with each one. Each round writes one of three kinds of
 * content: a valid serialised tree with bytes mutated before compression, a well-formed compressed
 * tree full of random values, or a valid compressed stream whose compressed bytes are mutated.
 * startInstanceFrom reads the file, builds the user state, restores the mappings, feeds controller
 * messages and restores the browser directories, asserting the invariants after each step. One
 * MappingFixture serves every round, so mapping-store state carries over from one file to the
 * next.
 */
#include "StateTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "plugin/PluginPropertiesFile.h"
#include "plugin/StateTrees.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using vellix::test::MappingFixture;
using vellix::test::TemporaryFolder;

// Wraps bytes in a GZIP stream at the default level, giving the compressed layout the reader
// expects.
juce::MemoryBlock compress (const juce::MemoryBlock& plain)
{
    juce::MemoryOutputStream out;

    {
        // The inner scope destroys the compressor before the block is taken, so the stream is
        // finished; reading it inside the scope could give a truncated stream.
        juce::GZIPCompressorOutputStream deflater (out, -1, 0);
        deflater.write (plain.getData(), plain.getSize());
    }

    return out.getMemoryBlock();
}

// Writes the tree in JUCE's binary ValueTree format, uncompressed.
juce::MemoryBlock serialise (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** A props tree as a user's file would hold it, with every part filled. */
juce::ValueTree realisticProps (const juce::File& extraFolder)
{
    // Tuning is set to 442 rather than the default, so the valid file holds a non-default setting.
    auto userState = StateTrees::createUserStateDefaults();
    userState.setProperty ("GlobalTuning", 442.0, nullptr);

    // The browser state gets an assigned program-change slot and a directory list refreshed with
    // the same folder three times.
    auto browserState = PerUserBrowserState::createDefaults ({ extraFolder, extraFolder });
    browserState.getChildWithName ("ProgChangeSlots").getChild (3).setProperty ("assigned_patch", "Lead", nullptr);
    PerUserBrowserState::refreshDirectoryList (browserState, { extraFolder, extraFolder, extraFolder });

    juce::ValueTree mappings ("MIDICC");
    mappings.setProperty ("learn", false, nullptr);
    mappings.setProperty ("param", "VCFFreq", nullptr);

    // One mapping targets KeyboardHold, which the test registers as a non-parameter target so the
    // mapping has somewhere to go.
    for (const auto& [id, cc] : { std::pair<const char*, int> { "VCFFreq", 20 }, { "DelayState", 21 }, { "KeyboardHold", 64 } })
    {
        juce::ValueTree mapping ("MAPPING");
        mapping.setProperty ("id", id, nullptr);
        mapping.setProperty ("cc", cc, nullptr);
        mappings.appendChild (mapping, nullptr);
    }

    return PluginPropertiesFile::createPropertiesTree (userState, browserState, mappings);
}

juce::var randomValue (juce::Random& random)
{
    // nextInt (12) gives 0 to 11, so the default branch (a void var) is hit only for 11.
    switch (random.nextInt (12))
    {
        case 0:
            return random.nextInt ({ -10, 10 });
        case 1:
            return random.nextInt();
        case 2:
            return random.nextInt64();
        case 3:
            // Gives doubles from -500 to 500, covering negative and fractional values.
            return random.nextDouble() * 1000.0 - 500.0;
        case 4:
            return std::numeric_limits<double>::quiet_NaN();
        case 5:
            return -std::numeric_limits<double>::infinity();
        case 6:
            return random.nextBool();
        case 7:
            // A string holding digits, which must not pass where a number is expected.
            return juce::String (random.nextInt (600));
        case 8:
            return juce::var (juce::Array<juce::var> { random.nextInt (5), "x" });
        case 9:
            return juce::var (juce::MemoryBlock ((size_t) random.nextInt (8), true));
        case 10:
            // Gives values from 430 up to 450, inside the tuning range, so some hostile trees also
            // carry usable values.
            return 430.0 + random.nextDouble() * 20.0;
        default:
            return juce::var();
    }
}

/** Overwrites, inserts, removes or repeats a few bytes of the uncompressed tree. */
void mutate (juce::MemoryBlock& bytes, juce::Random& random)
{
    // Runs 1 to 6 edits; n starts at 1 to 6 and the pre-decrement test runs the body exactly n
    // times.
    for (int n = 1 + random.nextInt (6); --n >= 0;)
    {
        // Size and data pointer are re-read on each pass because earlier edits change the length
        // and may move the block.
        const auto size = (int) bytes.getSize();
        // nextInt needs a positive bound, so an empty block uses position 0.
        const auto at = size > 0 ? random.nextInt (size) : 0;
        auto* data = static_cast<juce::uint8*> (bytes.getData());

        switch (random.nextInt (6))
        {
            case 0:
                if (size > 0)
                    data[at] = (juce::uint8) random.nextInt (256);
                break;

            case 1:
                if (size > 0)
                    data[at] ^= (juce::uint8) (1 << random.nextInt (8));
                break;

            case 2:
            {
                const juce::uint8 interesting[] { 0x00, 0x01, 0x04, 0x7f, 0x80, 0xff };
                // Inserts one boundary-value byte at the chosen position, which may be 0 on an
                // empty block.
                bytes.insert (&interesting[random.nextInt (6)], 1, (size_t) at);
                break;
            }

            case 3:
                // Removes 0 to 15 bytes starting at the chosen position.
                bytes.removeSection ((size_t) at, (size_t) random.nextInt (16));
                break;

            case 4:
            {
                // Repeats up to 64 bytes starting at the chosen position, clamped to the bytes
                // left after it.
                const auto length = juce::jmin (size - at, 1 + random.nextInt (64));

                if (length > 0)
                {
                    // The chunk is copied out first because inserting into the same block may
                    // reallocate it and leave data pointing at freed memory.
                    juce::MemoryBlock chunk (data + at, (size_t) length);
                    // length > 0 means size > 0 here, so nextInt (size) has a valid bound.
                    bytes.insert (chunk.getData(), chunk.getSize(), (size_t) random.nextInt (size));
                }
                break;
            }

            default:
                // Truncates the block at the chosen position.
                bytes.setSize ((size_t) at);
                break;
        }
    }
}

/** Hostile values for the keys and mappings every reader looks at. */
juce::ValueTree hostileTree (juce::Random& random)
{
    // One root in four has the wrong type, so readers must check the root and not only its
    // children.
    juce::ValueTree props (random.nextInt (4) == 0 ? juce::Identifier ("notProps") : juce::Identifier ("props"));

    juce::ValueTree userState ("userStateNode");
    const auto defaults = StateTrees::createUserStateDefaults();

    // Each default key is set, with even chance, to a random value of any kind.
    for (int i = 0; i < defaults.getNumProperties(); ++i)
        if (random.nextBool())
            userState.setProperty (defaults.getPropertyName (i), randomValue (random), nullptr);

    juce::ValueTree mappings ("MIDICC");

    for (const auto* key : { "learn", "param" })
        if (random.nextBool())
            mappings.setProperty (key, randomValue (random), nullptr);

    // Ids cover real parameters, an unknown name, an empty string and a non-string value.
    const juce::var ids[] { "VCFFreq", "DelayState", "KeyboardMode", "Nothing", "", 7 };

    for (int n = random.nextInt (40); --n >= 0;)
    {
        // One child in eight has the wrong type; cc is half the time an integer from -5 to 139,
        // off range at both ends.
        juce::ValueTree mapping (random.nextInt (8) == 0 ? "OTHER" : "MAPPING");
        mapping.setProperty ("id", ids[random.nextInt (6)], nullptr);
        mapping.setProperty ("cc", random.nextBool() ? juce::var (random.nextInt ({ -5, 140 })) : randomValue (random), nullptr);

        // One mapping in ten gets a nested child.
        if (random.nextInt (10) == 0)
            mapping.appendChild (juce::ValueTree ("MAPPING"), nullptr);

        mappings.appendChild (mapping, nullptr);
    }

    // Children in any order, sometimes twice, sometimes missing.
    for (auto& child : { userState, mappings, PerUserBrowserState::createDefaults ({}) })
        for (int copies = random.nextInt (3); --copies >= 0;)
            props.addChild (child.createCopy(), random.nextInt (props.getNumChildren() + 1), nullptr);

    return props;
}

/** Everything a new instance does with the file, and what must hold afterwards. */
void startInstanceFrom (const juce::File& file, MappingFixture& instance, const juce::Array<juce::File>& defaultDirectories)
{
    PluginPropertiesFile propertiesFile (file);
    // The read may give an invalid tree; every step below must cope with that.
    const auto root = propertiesFile.read();

    const auto userState = StateTrees::createUserState (root);
    const auto defaults = StateTrees::createUserStateDefaults();
    // Whatever the file holds, the user state has exactly the default keys, in the default order,
    // each with a usable value.
    ASSERT_EQ (userState->getNumProperties(), defaults.getNumProperties());

    for (int i = 0; i < defaults.getNumProperties(); ++i)
    {
        const auto key = defaults.getPropertyName (i);
        ASSERT_EQ (userState->getPropertyName (i), key);
        ASSERT_TRUE (StateTrees::isUsableStoredValue (key, userState->getProperty (key)))
            << key.toString() << " = " << userState->getProperty (key).toString();
    }

    // The derived sub-block length must be a power of two from 8 to 256.
    const auto subBlock = StateTrees::getSubBlockSize ((*userState)["subBlockProcessingSize"]);
    ASSERT_TRUE (subBlock >= 8 && subBlock <= 256 && juce::isPowerOfTwo (subBlock));

    // A file that reads as nothing must give the plain defaults.
    if (! root.isValid())
    {
        ASSERT_TRUE (userState->isEquivalentTo (defaults));
    }

    // With no stored MIDICC child the store must come out empty with VCFFreq as its param, as
    // checked below.
    instance.store.restoreFromProperties (root, ParameterIDs::VCFFreq);
    const auto& mappings = instance.store.getState();
    // Learning must never be left on after a restore, whatever the file stored.
    ASSERT_FALSE (instance.store.isLearning.load());
    ASSERT_EQ (mappings["learn"], juce::var (false));

    if (! root.getChildWithName ("MIDICC").isValid())
    {
        ASSERT_EQ (mappings.getNumChildren(), 0);
        ASSERT_EQ (mappings["param"], juce::var ("VCFFreq"));
    }

    // Every restored mapping must be a MAPPING with a string id and an integer cc from 0 to 127.
    for (const auto& mapping : mappings)
    {
        ASSERT_TRUE (mapping.hasType ("MAPPING"));
        ASSERT_TRUE (mapping["id"].isString());
        ASSERT_TRUE (mapping["cc"].isInt());
        ASSERT_TRUE ((int) mapping["cc"] >= 0 && (int) mapping["cc"] <= 127);
    }

    // Sends every controller 0 to 127 on channel 1 with its own number as value, then runs the
    // timer, so restored mappings are exercised.
    for (int ccNumber = 0; ccNumber < 128; ++ccNumber)
        instance.store.handleControllerMessage (1, ccNumber, ccNumber);

    instance.store.timerCallback();

    const auto browserState = PerUserBrowserState::findStored (root);
    const auto directories = PerUserBrowserState::restoreDirectories (browserState, defaultDirectories);
    // Restoring directories may add to the defaults but never drop any of them.
    ASSERT_GE (directories.size(), defaultDirectories.size());

    // Asks for every program slot's patch; the results are ignored, and the calls must only
    // survive hostile browser state.
    for (int program = 0; program < 128; ++program)
        PerUserBrowserState::getAssignedPatch (browserState, program);
}

TEST (PropertiesFuzz, HostileFilesNeverCrashAndGiveDefaultsOrUsableValues)
{
    TemporaryFolder folder;
    const auto file = folder.child ("props.xml");
    const juce::Array<juce::File> defaultDirectories { folder.child ("Factory"), folder.child ("User") };

    MappingFixture instance;
    instance.store.registerNonParameterTarget ("KeyboardHold", [] (float) {});

    const auto valid = serialise (realisticProps (folder.get()));
    // A fixed seed makes each failing round reproducible.
    juce::Random random (20240611);

    for (int round = 0; round < 1500; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        juce::MemoryBlock content;

        // round % 3 cycles through the three kinds, giving 500 rounds of each.
        switch (round % 3)
        {
            case 0:
            {
                // Damaged structure inside an intact compressed stream.
                auto plain = valid;
                mutate (plain, random);
                content = compress (plain);
                break;
            }

            case 1:
                // Well-formed file, hostile values.
                content = compress (serialise (hostileTree (random)));
                break;

            default:
                // Damaged compressed stream.
                content = compress (valid);
                mutate (content, random);
                break;
        }

        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
        startInstanceFrom (file, instance, defaultDirectories);

        // An ASSERT inside the helper returns only from the helper, so the loop stops here on a
        // fatal failure.
        if (HasFatalFailure())
            return;
    }
}
} // namespace
