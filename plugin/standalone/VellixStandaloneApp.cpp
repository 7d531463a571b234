// The Standalone's application: the framework's own, except that its settings file (audio
// device and the instrument's state) lives in the user's configuration folder as the
// desktop's base-directory rules name it, beside props.xml, rather than always in ~/.config.

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/Paths.h"

namespace
{
// Sets up the settings store in the constructor, opens the framework's standalone filter window
// over it in initialise, and tears it down in shutdown. The storage options must be set before
// initialise, because the window is handed the user-settings file built from them. When quitting,
// the plugin state is saved into those settings while the window still exists. Quitting also waits
// until no modal dialog is left, and shutdown then destroys the window before the settings are
// flushed.
class VellixStandaloneApp final : public juce::JUCEApplication
{
public:
    VellixStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        // On Linux and BSD the folder name is a full path, so the settings file is placed in that
        // folder. Other platforms keep the framework's default location.
        options.folderName = Paths::getStandaloneSettingsFolder().getFullPathName();
#endif
        // This must come before the first getUserSettings call, which opens the file these options
        // describe.
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    // Several standalone instances may run at once, so a second launch starts its own app and
    // anotherInstanceStarted has nothing to do.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override { }

    void initialise (const juce::String&) override
    {
        // The false argument leaves ownership of the settings file with appProperties. The window
        // uses that file for the audio device and the instrument's state.
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                     appProperties.getUserSettings(),
                                                                     false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // Destroying the window first lets it finish with the settings before appProperties writes
        // them out.
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // The plugin state is stored while the window and its holder still exist; shutdown only
        // saves what the settings already hold.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // If a modal dialog was open, it is dismissed and the quit request is reissued 100 ms
        // later. This repeats until none remains, and only then does quit run.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             // The instance is fetched again when the timer fires
                                             // instead of being captured, so a vanished app is
                                             // simply skipped.
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

// This is declared ahead of its definition so the function has a prototype; the framework calls it
// once to create the application object.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VellixStandaloneApp();
}
