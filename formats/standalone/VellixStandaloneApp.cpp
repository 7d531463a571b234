// The Standalone's application: the framework's own, except that its settings file (audio
// device and the instrument's state) lives in the user's configuration folder as the
// desktop's base-directory rules name it, beside props.xml, rather than always in ~/.config.

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "patchlibrary/RegularFile.h"
#include "plugin/Paths.h"

namespace
{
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
        options.folderName = Paths::getStandaloneSettingsFolder().getFullPathName();
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override { }

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                     openSettings(),
                                                                     false);

        // The framework's window gets its native window as it is built and then resizes it
        // three times before it shows it (128 x 128, the editor inside a 1-pixel border, then
        // inside the 4-pixel border of a resizable window). A window manager may apply those
        // requests one by one after the window is shown, and the X peer takes each one's
        // report as the window's size: the editor follows a size the window only had on its
        // way, stores it, and the next start is smaller. A native window made afresh now has
        // no size but its final one to report.
        mainWindow->removeFromDesktop();
        mainWindow->addToDesktop();
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    /** The settings file, or, when something other than a regular file is in its place, settings
        kept for this run only: the framework's file would open it (a pipe waits there for a
        writer for ever) and later replace it. A missing file is the framework's to make. */
    juce::PropertySet* openSettings()
    {
        const auto file = appProperties.getStorageParameters().getDefaultFile();

        if (file.exists() && ! isRegularFile (file))
        {
            sessionSettings = std::make_unique<juce::PropertySet>();
            return sessionSettings.get();
        }

        return appProperties.getUserSettings();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::PropertySet> sessionSettings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VellixStandaloneApp();
}
