/*
 * Tests the processor's session block. A save yields a magic, a length field, one-line UTF-8 XML
 * with STATE at its root, and a trailing zero. A restore brings back every parameter and the
 * per-instance tree. The fixture saves and restores through the processor's host calls, takes
 * snapshots of normalised values in host order, and builds blocks by hand so that short, foreign,
 * lenient and randomly mutated input can be fed to a restore. Tests that need a fresh instance
 * call create() between the save and the restore, and a save on another thread leaves the per-user
 * file write to the message thread.
 */
#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "plugin/SessionState.h"

#include <cstring>
#include <thread>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

class SessionStateFixture : public ProcessorFixture
{
protected:
    // The stale bytes placed in the block first make a save that appended, instead of replacing,
    // fail the length and equality checks.
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        block.append ("stale", 5); // a save replaces what the block held
        p().getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { p().setStateInformation (block.getData(), (int) block.getSize()); }

    /** Every host parameter's normalised value, in host order. */
    std::vector<float> normalisedValues()
    {
        std::vector<float> values;

        for (auto* param : p().getParameters())
            values.push_back (param->getValue());

        return values;
    }

    /** Every parameter at a random value, and some per-instance settings away from their
        defaults. */
    void changeEverything (juce::Random& random)
    {
        // Each parameter goes through setValueNotifyingHost, as a host would set it, and the
        // values come from the caller's seeded generator so a failure repeats.
        for (auto* param : p().getParameters())
            param->setValueNotifyingHost (random.nextFloat());

        // These are the properties checked after a restore; the reverb preset set here is expected
        // back as -1.
        auto& state = p().getProcessorState();
        state.setProperty (SN::GlobalTempo, 133, nullptr);
        state.setProperty (SN::ExtendMode, 0, nullptr);
        state.setProperty (SN::SequencerPlayMode, 2, nullptr);
        state.setProperty (SN::CurrentReverbPreset, 3, nullptr);
    }

    static juce::String xmlOf (const juce::MemoryBlock& block)
    {
        // Skips the 8-byte header (magic and length) and drops the trailing zero, so a block of
        // 109 bytes yields 100 bytes of text.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    static juce::MemoryBlock blockWithText (const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // Lays the block out as a save does: a four-byte magic, the text's UTF-8 byte count, the
        // text, then one zero byte. The length is exact, so tests that want a wrong one patch
        // bytes 4 to 7 afterwards.
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out << xml;
        out.writeByte (0);
        return block;
    }
};
} // namespace

TEST_F (SessionStateFixture, BlockHoldsMagicLengthSingleLineXmlAndZero)
{
    const auto block = save();
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // More than 9 bytes means at least one byte of text sits between the header and the
    // terminator, so the reads below stay inside the block.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length counts only the XML: total size minus 4 magic bytes, 4 length bytes and the final
    // zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf (block);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (xml.containsChar ('\n'));

    const auto root = juce::parseXML (xml);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "STATE");
    // Exactly three children, in this order: metadata, then parameter_data with 628 entries (the
    // same count the restore test finds among host parameters), then processor_data.
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "metadata");
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("name"), "Init") << "without installed patches, the built-in Init";
    EXPECT_EQ (root->getChildElement (1)->getTagName(), "parameter_data");
    EXPECT_EQ (root->getChildElement (1)->getNumChildElements(), 628);
    EXPECT_EQ (root->getChildElement (2)->getTagName(), "processor_data");

    EXPECT_EQ (save(), block) << "nothing changed, nothing differs";
    EXPECT_TRUE (configHome.propertiesFile().existsAsFile()) << "a save writes the per-user file";
}

TEST_F (SessionStateFixture, ASaveOnAHostThreadLeavesThePropertiesWriteToTheMessageThread)
{
    const auto file = configHome.propertiesFile();
    // Deleted first, so the file's presence afterwards can only come from this save.
    file.deleteFile();

    juce::MemoryBlock block;
    // The save runs on a thread of its own while the test's thread waits in join, so no
    // message-thread work can run during it.
    std::thread host ([&]
                      { p().getStateInformation (block); });
    host.join();

    EXPECT_TRUE (block.getSize() > 9 && std::memcmp (block.getData(), "VC2!", 4) == 0);
    EXPECT_FALSE (file.existsAsFile()) << "the host's thread touched the per-user trees";

    // Running the queued message-thread work performs the deferred per-user write.
    deliverToMessageThread();
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (SessionStateFixture, RestoresEveryParameterExactlyAndThePerInstanceTree)
{
    juce::Random random (99);
    changeEverything (random);
    const auto expected = normalisedValues();
    const auto block = save();
    // Copied before create(), which replaces the instance this tree belongs to.
    const auto savedState = p().getProcessorState().createCopy();

    create(); // a fresh instance, as when a session is reopened
    restore (block);

    const auto restored = normalisedValues();
    ASSERT_EQ (restored.size(), 628u);

    // Exact equality, not a tolerance: each normalised value must round-trip bit for bit.
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ (restored[i], expected[i]) << p().getParameters()[(int) i]->getName (64);

    // The stored tree arrives whole, except that no reverb preset is applied.
    auto& state = p().getProcessorState();
    // changeEverything stored preset 3; the restore leaves -1 in its place, while the other
    // properties checked here arrive as saved.
    EXPECT_EQ ((int) state[SN::CurrentReverbPreset], -1);
    EXPECT_EQ ((int) state[SN::GlobalTempo], 133);
    EXPECT_EQ ((int) state[SN::SequencerPlayMode], 2);
    // The same property count as the saved tree: the restore neither adds nor drops properties.
    EXPECT_EQ (state.getNumProperties(), savedState.getNumProperties());

    // Saving the restored instance gives the same parameters again.
    const auto again = juce::parseXML (xmlOf (save()));
    const auto first = juce::parseXML (xmlOf (block));
    // Passing false to isEquivalentTo also requires the attributes in the same order, so the
    // second save must write the parameters exactly as the first did.
    EXPECT_TRUE (again->getChildByName ("parameter_data")->isEquivalentTo (first->getChildByName ("parameter_data"), false));
}

TEST_F (SessionStateFixture, BlocksThatAreShortForeignOrBrokenChangeNothing)
{
    juce::Random random (3);
    changeEverything (random);
    const auto good = save();

    // The fresh instance gets values unlike good's, so a restore that partly applied a bad block
    // would show up in the comparisons.
    create();
    setPlain (ids::VCFFreq, 1234.0f);
    p().getProcessorState().setProperty (SN::ExtendMode, 7, nullptr);
    const auto parametersBefore = normalisedValues();
    const auto stateBefore = p().getProcessorState().createCopy();

    // Copies good and overwrites bytes 4 to 7, the length field, with the given value.
    const auto withLength = [&good] (juce::uint32 length)
    {
        auto block = good;
        std::memcpy (block.begin() + 4, &length, 4);
        return block;
    };

    // The first size bytes of good: 8 keeps only the header, and half the size cuts the XML
    // mid-document.
    const auto truncated = [&good] (size_t size)
    { return juce::MemoryBlock (good.getData(), size); };

    auto foreignMagic = good;
    foreignMagic[0] = 'X';

    // 0x80000000 is negative when read as a signed int, and the entity case nests one entity
    // inside another so that the attribute would grow on expansion.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "header only", truncated (8) },
        { "half a document", truncated (good.getSize() / 2) },
        { "other magic", foreignMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "not xml", blockWithText ("just some text") },
        { "other root", blockWithText ("<OTHER><parameter_data><PARAM id=\"VCFFreq\" value=\"16\"/></parameter_data></OTHER>") },
        { "entity expansion", blockWithText ("<?xml version=\"1.0\"?><!DOCTYPE STATE [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                             "<STATE><processor_data isExtended=\"&b;\"/></STATE>") },
    };

    // Every case is restored onto the same instance, so a case that changed anything would also
    // show in the checks that follow.
    for (const auto& [name, block] : cases)
    {
        restore (block);
        EXPECT_EQ (normalisedValues(), parametersBefore) << name;
        EXPECT_TRUE (p().getProcessorState().isEquivalentTo (stateBefore)) << name;
    }

    // A null pointer with a non-zero size must be refused without being read.
    p().setStateInformation (nullptr, 100);
    EXPECT_EQ (normalisedValues(), parametersBefore);
}

TEST_F (SessionStateFixture, LenientWhereTheFormatAllows)
{
    // A root in lower case, a length field larger than the block, unknown and non-finite
    // values, and no per-instance tree.
    const auto block = blockWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><state><parameter_data>"
                                      "<PARAM id=\"VCFResonance\" value=\"0.25\"/>"
                                      "<PARAM id=\"NoSuchParameter\" value=\"1\"/>"
                                      "<PARAM id=\"SawAmp\" value=\"nan\"/>"
                                      "<PARAM id=\"Record\" value=\"1\"/>"
                                      "</parameter_data></state>");
    // The copy's length field claims 1 << 30 bytes, far past the block's end, and the block must
    // still restore.
    auto stretched = block;
    const juce::uint32 hugeLength = 1u << 30;
    std::memcpy (stretched.begin() + 4, &hugeLength, 4);

    // SawAmp gets a known value first, so the check after the restore shows the nan entry left it
    // unchanged.
    setPlain (ids::SawAmp, 0.5f);
    // The block has no processor_data, so the tree must come through the restore unchanged.
    const auto stateBefore = p().getProcessorState().createCopy();
    const auto sawBefore = plain (ids::SawAmp);

    restore (stretched);

    // The stored values are plain values: the 0.25 in the text reads back as the plain resonance.
    EXPECT_FLOAT_EQ (plain (ids::VCFResonance), 0.25f);
    EXPECT_FLOAT_EQ (plain (ids::SawAmp), sawBefore);
    EXPECT_FLOAT_EQ (plain (ids::Record), 1.0f) << "a session brings the record switch back as saved";
    EXPECT_TRUE (p().getProcessorState().isEquivalentTo (stateBefore));
}

TEST_F (SessionStateFixture, LockedSectionsKeepTheirValuesAcrossARestore)
{
    setPlain (ids::DelayAmount, 0.1f);
    const auto block = save();

    setPlain (ids::DelayAmount, 0.9f);
    p().getProcessorState().setProperty (SN::DelayLock, true, nullptr);
    // The block carries DelayLock as it was at the save, which is unlocked.
    restore (block);

    // Parameters are restored before the tree that unlocks the delay again.
    EXPECT_NEAR (plain (ids::DelayAmount), 0.9f, 1.0e-6f);
    EXPECT_FALSE ((bool) p().getProcessorState()[SN::DelayLock]);
    EXPECT_FALSE (zandrel::ProcessorParameterBase::isLocked (&parameter (ids::DelayAmount)));
}

TEST_F (SessionStateFixture, MutatedBlocksNeverBreakTheInstance)
{
    juce::Random random (1234);
    changeEverything (random);
    const auto good = save();

    // 300 rounds of 1 to 8 random edits each. Every round starts again from good, so edits do not
    // pile up across rounds.
    for (int round = 0; round < 300; ++round)
    {
        auto block = good;
        const auto numEdits = 1 + random.nextInt (8);

        for (int e = 0; e < numEdits; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) block.getSize());

            // Three kinds of edit at a random offset: overwrite one byte, remove up to 63 bytes,
            // or insert the first 0 to 6 characters of a string of XML markup characters.
            switch (random.nextInt (3))
            {
                case 0:
                    block[at] = (char) random.nextInt (256);
                    break;
                case 1:
                    block.removeSection (at, (size_t) random.nextInt (64));
                    break;
                default:
                    block.insert ("<\"&;=/>", (size_t) random.nextInt (7), at);
                    break;
            }
        }

        // All mutated blocks go to the same instance, so whatever a bad restore leaves behind
        // meets the next one.
        restore (block);
    }

    // After all rounds, every normalised value must be finite and the instance must still render a
    // finite note.
    for (auto* param : p().getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue()));

    const auto out = render (4800, 256, chord ({ 60 }));
    EXPECT_TRUE (check (out).finite);
}
} // namespace vellix::test
