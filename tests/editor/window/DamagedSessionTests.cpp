#include "EditorTestSupport.h"

#include "parameters/OutsideValues.h"
#include "plugin/SessionState.h"

#include <deque>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

/** Counts every change of the value of every slider under a component, as the sliders
    themselves hear it: on the message thread, one delivery per change. */
class SliderValueChanges final : private juce::Value::Listener
{
public:
    explicit SliderValueChanges (juce::Component& root) { follow (root); }

    ~SliderValueChanges() override
    {
        for (auto& value : values)
            value.removeListener (this);
    }

    int count = 0;

private:
    void follow (juce::Component& component)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&component))
            values.emplace_back (slider->getValueObject()).addListener (this);

        for (auto* child : component.getChildren())
            follow (*child);
    }

    void valueChanged (juce::Value&) override { ++count; }

    std::deque<juce::Value> values; // a Value must not move while it listens
};

/** Delivers every message posted so far, and those they post in turn before this returns. */
void deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered]
                                     { *delivered = true; });
    pumpUntil ([delivered]
               { return *delivered; });
}

/** Whether the sliders come to rest: a round of deliveries passes in which none of them
    changes. A slider that re-posts its own value changes in every round, for ever. */
bool slidersComeToRest (SliderValueChanges& changes)
{
    constexpr int enoughRounds = 20; // a parameter reaches a slider within two

    for (int round = 0; round < enoughRounds; ++round)
    {
        const auto before = changes.count;
        deliverPostedMessages();

        if (changes.count == before)
            return true;
    }

    return false;
}

/** Sessions as a damaged or foreign host file hands them back: the start-up instance's own
    session with per-instance values replaced by texts. */
class DamagedSession : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        createProcessor();

        juce::MemoryBlock block;
        processor->getStateInformation (block);
        session = SessionState::readBlock (block.getData(), (int) block.getSize());
        ASSERT_TRUE (session.isValid());
    }

    juce::MemoryBlock sessionWith (const std::vector<juce::Identifier>& keys, const juce::String& text) const
    {
        auto state = session.createCopy();
        auto stored = SessionState::findChildIgnoringCase (state, SN::ProcessorStateNode);

        for (const auto& key : keys)
            stored.setProperty (key, text, nullptr);

        return SessionState::writeBlock (state);
    }

    void restore (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }

    /** The per-instance tree as the next saved session holds it. */
    juce::ValueTree savedAgain() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return SessionState::findChildIgnoringCase (SessionState::readBlock (block.getData(), (int) block.getSize()), SN::ProcessorStateNode);
    }

    juce::ValueTree session;
};

/** Every key a session's per-instance tree may hold. */
const std::vector<juce::Identifier> everyKey {
    SN::GlobalTempo, SN::GlobalTuning, SN::ExtendMode, SN::isBrowserVisible, SN::ReverbLock, SN::DelayLock,
    SN::DistortionLock, SN::BendRangeLock, SN::CurrentReverbPreset, SN::SequencerSliderView, SN::SequencerRecord,
    SN::SequencerPlayMode, SN::KeyboardHold, SN::NoteLock, SN::VelocityLock, SN::SequencerLock, SN::SequencerVisible
};

const juce::StringArray damagedTexts { "nan", "NaN", "-nan", "inf", "-inf", "1e300", "-1e300", "text" };

TEST_F (DamagedSession, NoValueKeepsTheEditorBusyOrGoesBackIntoTheSession)
{
    open();
    SliderValueChanges changes (*editor);

    for (const auto& key : everyKey)
    {
        for (const auto& text : damagedTexts)
        {
            SCOPED_TRACE (key.toString() + " = " + text);
            restore (sessionWith ({ key }, text));
            ASSERT_TRUE (slidersComeToRest (changes));

            const auto saved = savedAgain();
            ASSERT_TRUE (saved.hasProperty (key));
            EXPECT_TRUE (zandrel::OutsideValues::readNumber (saved[key]).has_value()) << saved[key].toString();
        }
    }
}

TEST_F (DamagedSession, AnEditorOpenedAfterwardsComesToRest)
{
    for (const auto& text : damagedTexts)
    {
        SCOPED_TRACE (text);
        close();
        restore (sessionWith (everyKey, text));
        open();
        SliderValueChanges changes (*editor);
        EXPECT_TRUE (slidersComeToRest (changes));
    }
}

TEST_F (DamagedSession, ValuesOutOfRangeAreLimitedAndOthersTakeTheDefault)
{
    struct Case
    {
        const juce::Identifier& key;
        const char* stored;
        juce::var restored;
    };

    const Case cases[] {
        { SN::GlobalTempo, "nan", 120.0 },
        { SN::GlobalTempo, "1e300", 999.0 },
        { SN::GlobalTempo, "-1e300", 120.0 }, // no tempo at all
        { SN::GlobalTempo, " 133.5 ", 133.5 },
        { SN::SequencerPlayMode, "-nan", 0 },
        { SN::SequencerPlayMode, "inf", 0 },
        { SN::SequencerPlayMode, "1e300", 3 },
        { SN::SequencerPlayMode, "1.6", 2 },
        { SN::SequencerPlayMode, "-1e300", 0 },
        { SN::ExtendMode, "text", 1 },
        { SN::DelayLock, "true", true },
        { SN::DelayLock, "-inf", false },
        { SN::GlobalTuning, "1e300", 450.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.toString() + " = " + c.stored);
        restore (sessionWith ({ c.key }, c.stored));
        EXPECT_EQ (processorData()[c.key], c.restored);
        EXPECT_EQ (savedAgain()[c.key].toString(), c.restored.toString());
    }

    // The sequencer takes the limited value too.
    restore (sessionWith ({ SN::SequencerPlayMode }, "1e300"));
    EXPECT_EQ (processor->getSequencer().getPlayMode(), 3);
}

TEST_F (DamagedSession, UnknownKeysAndChildrenAreDropped)
{
    auto state = session.createCopy();
    auto stored = SessionState::findChildIgnoringCase (state, SN::ProcessorStateNode);
    stored.setProperty ("SomethingElse", juce::String::repeatedString ("x", 1 << 16), nullptr);

    for (int i = 0; i < 100; ++i)
    {
        juce::ValueTree child ("Extra");
        child.setProperty ("payload", juce::String::repeatedString ("y", 1 << 10), nullptr);
        stored.appendChild (child, nullptr);
    }

    processorData().appendChild (juce::ValueTree ("Left"), nullptr);
    restore (SessionState::writeBlock (state));

    EXPECT_EQ (processorData().getNumChildren(), 0);
    EXPECT_FALSE (processorData().hasProperty ("SomethingElse"));
    EXPECT_EQ (savedAgain().getNumChildren(), 0);

    // The known keys came back, in their order.
    ASSERT_EQ (processorData().getNumProperties(), stored.getNumProperties() - 1);

    for (int i = 0; i < processorData().getNumProperties(); ++i)
        EXPECT_EQ (processorData().getPropertyName (i), stored.getPropertyName (i));
}
} // namespace
} // namespace vellix::test
