// The question the framework's file chooser asks before a Save As replaces a file ("File already
// exists"), shown in this process under a window manager that carries out requests late, as a
// busy desktop does. Its window must be asked for no size but the one that holds Overwrite and
// Cancel: a window manager that carries out an earlier request after showing it leaves the
// question without its buttons. The first question and every later one.

#include "StandaloneDriving.h"
#include "XDisplayAccess.h"

#include "browser/BrowserFileServices.h"
#include "gui/Vellix_LookAndFeel.h"
#include "support/MessagePump.h"
#include "support/TolerantXErrors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace standalone_driving;
using vellix::test::pumpUntil;

template <typename Type>
Type* visibleOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = dynamic_cast<Type*> (desktop.getComponent (i)); c != nullptr && c->isVisible())
            return c;

    return nullptr;
}

juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* found = buttonNamed (*child, text))
            return found;
    }

    return nullptr;
}

std::string text (int width, int height) { return std::to_string (width) + " x " + std::to_string (height); }

class OverwriteQuestion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vellix::test::installTolerantXErrorHandler();
        ASSERT_TRUE (windowManager.started()) << "another window manager runs on this display";

        // The editor's look is the default while the editor is open, as when the browser saves.
        juce::LookAndFeel::setDefaultLookAndFeel (&look.get());

        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (existing.replaceWithText ("<patch/>"));
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        folder.deleteRecursively();
    }

    bool waitForQuietWindows()
    {
        return pumpUntil ([this]
                          { return windowManager.isQuiet(); });
    }

    XDisplayAccess::SlowWindowManager windowManager { std::chrono::milliseconds (30) };
    juce::SharedResourcePointer<Vellix_LookAndFeel> look;
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-overwrite", "", false);
    const juce::File existing = folder.getChildFile ("Again.xml");
};

TEST_F (OverwriteQuestion, ComesUpWithItsButtonsAndKeepsThemUnderALateWindowManager)
{
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE ("question " + juce::String (round));

        // Save As on the name of a file that is there: the chooser the browser opens.
        BrowserFileServices services;
        bool answered = false;
        services.chooseFileToSave ("Save Patch", existing, "*.xml", [&] (juce::File)
                                   { answered = true; });

        juce::Component::SafePointer<juce::FileChooserDialogBox> dialog;
        ASSERT_TRUE (pumpUntil ([&]
                                { return (dialog = visibleOnDesktop<juce::FileChooserDialogBox>()) != nullptr; }));
        ASSERT_TRUE (waitForQuietWindows());
        auto* save = buttonNamed (*dialog, "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();

        juce::Component::SafePointer<juce::AlertWindow> alert;
        ASSERT_TRUE (pumpUntil ([&]
                                { return (alert = visibleOnDesktop<juce::AlertWindow>()) != nullptr; }));
        EXPECT_EQ (alert->getName(), "File already exists");

        // Until the window manager has shown the question's window and carried out all that was
        // asked of it: the framework sends its requests to the display when it next flushes.
        const auto window = [&]
        { return alert != nullptr && alert->getPeer() != nullptr ? (unsigned long) (juce::pointer_sized_int) alert->getPeer()->getNativeHandle() : 0ul; };

        const auto shown = [&]
        {
            const auto log = windowManager.carriedOut();
            return std::any_of (log.begin(), log.end(), [w = window()] (const auto& done)
                                { return done.window == w && done.shown; });
        };

        ASSERT_TRUE (pumpUntil ([&]
                                { return shown() && windowManager.isQuiet(); }))
            << "the question's window was never shown";
        vellix::test::settle();

        // Laid out with both buttons inside.
        const auto size = alert->getLocalBounds();

        for (const auto* text : { "Overwrite", "Cancel" })
        {
            auto* button = buttonNamed (*alert, text);
            ASSERT_NE (button, nullptr) << text;
            EXPECT_TRUE (size.contains (button->getBounds())) << text << " at " << button->getBounds().toString()
                                                              << " lies outside the question of " << size.toString();
        }

        // Its window was only ever asked for that size, and has it.
        bool mapped = false;

        for (const auto& done : windowManager.carriedOut())
        {
            if (done.window != window())
                continue;

            if (done.shown)
                mapped = true;
            else
                EXPECT_EQ (text (done.width, done.height), text (size.getWidth(), size.getHeight()))
                    << "the window was asked for another size" << (mapped ? " after it was shown" : " before it was shown");
        }

        EXPECT_EQ (windowBounds (window()).toString(), alert->getScreenBounds().toString());

        alert->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([&]
                                { return alert == nullptr; }));

        if (dialog != nullptr)
            dialog->exitModalState (0);

        ASSERT_TRUE (pumpUntil ([&]
                                { return answered; }));
        ASSERT_TRUE (waitForQuietWindows());
    }
}
} // namespace
