// Settings the settings file could not take (a full disk) are told once, with the system's
// reason, by the editor open as the write fails, else by the next one opened; again only after
// a write succeeded and a later one failed.

#include "EditorTestSupport.h"

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "support/BridgeDelivery.h"
#include "support/ScopedFileSizeLimit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

class SettingsNotStored : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures();
    }

    /** The host saves the session: the properties file is written on the message thread,
        at once or (asked on the host's own thread) at its next turn. */
    void hostSaves (bool onHostThread)
    {
        juce::MemoryBlock state;

        if (onHostThread)
        {
            std::thread host ([this, &state]
                              { processor->getStateInformation (state); });
            host.join();
        }
        else
        {
            processor->getStateInformation (state);
        }

        deliverToMessageThread (*processor);
    }

    /** A save the disk has no room for. */
    void hostSavesOnAFullDisk (bool onHostThread)
    {
        // Nothing else of the instance writes meanwhile.
        processor->getPatchManager().metadataLibrary->finishBackgroundWork();
        const ScopedFileSizeLimit fullDisk (1);
        hostSaves (onHostThread);
    }

    juce::String notice() const
    {
        return "The settings could not be stored in:\n" + configHome.propertiesFile().getFullPathName() + "\nReason: "
            + juce::String (std::strerror (EFBIG))
            + "\nThe plug-in keeps your changes while it is open, but the settings file does not hold them.";
    }

    /** How many notices the editor shows about the settings, each checked to be this one. */
    int noticesTold()
    {
        settle();
        int told = 0;

        for (const auto& n : container().alertManager.notifications)
        {
            if (! n->getMessage().startsWith ("The settings"))
                continue;

            EXPECT_EQ (n->getTitle(), "WARNING");
            EXPECT_EQ (n->getMessage(), notice());
            ++told;
        }

        return told;
    }

    double storedTuning() const
    {
        PluginPropertiesFile file (configHome.propertiesFile());
        return (double) file.read().getChildWithName (SN::UserStateNode)[SN::GlobalTuning];
    }
};

TEST_F (SettingsNotStored, IsToldOnceWithTheReasonByTheEditorOpenThenOrOpenedNext)
{
    enum class Editor
    {
        openThroughout,
        openedAfter,
        closedBefore
    };

    const struct
    {
        const char* what;
        Editor editor;
        bool onHostThread;
    } cases[] = {
        { "an editor open as the host saves", Editor::openThroughout, false },
        { "an editor open as the host saves on its own thread", Editor::openThroughout, true },
        { "no editor until after the save", Editor::openedAfter, false },
        { "an editor closed before the save", Editor::closedBefore, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        close();
        processor.reset();
        createProcessor();
        hostSaves (false);
        const auto before = storedTuning();

        if (c.editor != Editor::openedAfter)
            open();

        if (c.editor == Editor::closedBefore)
            close();

        userState().setProperty (SN::GlobalTuning, before + 3.0, nullptr);
        hostSavesOnAFullDisk (c.onHostThread);
        ASSERT_EQ (storedTuning(), before) << "the file keeps what it held";

        if (editor == nullptr)
            open();

        EXPECT_EQ (noticesTold(), 1);

        // Every further save that fails says nothing more, nor does the next editor.
        hostSavesOnAFullDisk (c.onHostThread);
        close();
        open();
        EXPECT_EQ (noticesTold(), 0);

        // A save that stores them, then one that fails again: told again.
        hostSaves (c.onHostThread);
        EXPECT_EQ (storedTuning(), before + 3.0);
        userState().setProperty (SN::GlobalTuning, before, nullptr);
        hostSavesOnAFullDisk (c.onHostThread);
        EXPECT_EQ (noticesTold(), 1);
    }
}

// A Standalone writes the settings only as it quits: a change is stored a moment after it is
// made, with no host save, and one the disk cannot take is told while the user is there.
TEST_F (SettingsNotStored, AChangeIsStoredSoonAfterWithoutASaveOrToldOnceWhenItCannotBe)
{
    for (const auto diskFull : { false, true })
    {
        SCOPED_TRACE (diskFull ? "a full disk" : "a writable file");
        close();
        processor.reset();
        createProcessor();
        hostSaves (false);
        const auto before = storedTuning();
        open();
        processor->getPatchManager().metadataLibrary->finishBackgroundWork();
        const auto toldMeanwhile = [this]
        {
            return std::count_if (container().alertManager.notifications.begin(), container().alertManager.notifications.end(),
                                  [] (const auto& n)
                                  { return n->getMessage().startsWith ("The settings"); });
        };

        std::optional<ScopedFileSizeLimit> fullDisk;

        if (diskFull)
            fullDisk.emplace (1);

        // As the user turns the tuning control.
        footer().tuningSlider.setValue (before + 3.0, juce::sendNotificationSync);
        ASSERT_EQ ((double) userState()[SN::GlobalTuning], before + 3.0);

        if (diskFull)
        {
            EXPECT_TRUE (pumpUntil ([&]
                                    { return toldMeanwhile() > 0; }));
            fullDisk.reset();
            EXPECT_EQ (noticesTold(), 1);
            EXPECT_EQ (storedTuning(), before) << "the file keeps what it held";
        }
        else
        {
            EXPECT_TRUE (pumpUntil ([&]
                                    { return storedTuning() == before + 3.0; }));
            EXPECT_EQ (noticesTold(), 0);
        }
    }
}
} // namespace
} // namespace vellix::test
