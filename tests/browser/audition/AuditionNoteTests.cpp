#include "plugin/processor/ProcessorTestSupport.h"

#include "browser/AuditionNote.h"
#include "parameters/ParameterIDs.h"

#include <memory>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

class AuditionThroughTheProcessor : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        setPlain (ids::ADSRSustain, 1.0f);
        setPlain (ids::SawAmp, 1.0f);
        render (256, 256);
    }

    juce::MidiKeyboardState& keyboard() { return p().getPatchManager().auditionKeyboardState; }

    bool sounds() { return rms (render (9600, 256), 4800, 4800) > 0.005f; }

    // Long enough for any release to fade out.
    bool silentAfterRelease() { return rms (render (48000, 256), 24000, 24000) < 1.0e-4f; }
};

TEST_F (AuditionThroughTheProcessor, TheNoteThatSoundedIsTheOneReleased)
{
    // Each way the button can be let go: plainly, after the note slider moved while the
    // note was held, and by the browser closing with the button still down.
    const struct
    {
        const char* what;
        int pressed;
        int sliderAtRelease;
        bool destroyInsteadOfRelease;
    } cases[] = {
        { "plain release", 60, 60, false },
        { "slider moved while held", 60, 72, false },
        { "browser closed while held", 48, 48, true },
    };

    for (const auto& c : cases)
    {
        auto audition = std::make_unique<AuditionNote> (keyboard());
        audition->press (c.pressed);
        EXPECT_EQ (audition->getSoundingNote(), c.pressed) << c.what;
        EXPECT_TRUE (sounds()) << c.what;

        p().getPatchManager().auditionNote = c.sliderAtRelease;

        if (c.destroyInsteadOfRelease)
            audition.reset();
        else
            audition->release();

        EXPECT_FALSE (keyboard().isNoteOnForChannels (0xffff, c.pressed)) << c.what;
        EXPECT_TRUE (silentAfterRelease()) << c.what;
    }
}

TEST_F (AuditionThroughTheProcessor, ANewPressFirstReleasesTheNoteStillSounding)
{
    AuditionNote audition (keyboard());
    audition.press (60);
    audition.press (67);
    audition.release();
    audition.release(); // a second release sends nothing more

    EXPECT_EQ (audition.getSoundingNote(), -1);

    for (const auto note : { 60, 67 })
        EXPECT_FALSE (keyboard().isNoteOnForChannels (0xffff, note)) << note;

    EXPECT_TRUE (silentAfterRelease());
}
} // namespace
} // namespace vellix::test
