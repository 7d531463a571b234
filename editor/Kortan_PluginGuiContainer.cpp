#include "editor/Kortan_PluginGuiContainer.h"

#include "browser/LibraryReports.h"
#include "layout/Vellix_EditorGeometry.h"
#include "gui/Display.h"
#include "gui/PluginSettingsDialogue.h"
#include "gui/TooltipHandler.h"
#include "parameters/StateNodes.h"
#include "plugin/VellixAudioProcessor.h"

namespace SN = Constants::StateNodes;
namespace Geometry = Vellix_EditorGeometry;

namespace
{
juce::Rectangle<int> getPrimaryDisplayArea()
{
    // No X display (a headless test): no primary display.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return {};
}
} // namespace

Kortan_PluginGuiContainer::Kortan_PluginGuiContainer (VellixAudioProcessor& p, juce::AudioProcessorEditor& e)
    : processor (p)
    , editor (e)
    , processorData (&p.getProcessorState())
    , userState (p.getSharedUserState())
    , frame (p.getParameterTree())
    , gui (p.getParameterTree(), p, processorData, e, userState, alertManager)
    , alertManager (*this)
{
    const auto maximum = Geometry::getMaximumWindowSize (getPrimaryDisplayArea(), hostType.isReaper());
    maxWidth = maximum.x;
    maxHeight = maximum.y;

    alertManager.lookAndFeel = &alertLookAndFeel;
    // The patch keys step at once after an alert, as after a click on a patch.
    alertManager.keyHolder = [this]() -> juce::Component*
    { return &gui.patchBrowser.libraryPanel.patchList; };

    processorData->addListener (this);
    userState->addListener (this);

    auto& header = frame.header;
    header.setPerInstanceSettings (processorData);
    header.setPatchBrowser (&gui.patchBrowser);
    header.settingsButton.onClick = [this]
    { showSettingsDialog(); };
    header.setPatchManager (&processor.getPatchManager());

    auto& footer = frame.footer;
    footer.setMidiCCManager (&processor.getMidiCCManager());
    footer.setProcessorProperties (*processorData, *userState);

    // The tempo is a read-out: it never writes the session's tempo back. The tuning is the
    // user's: only a user's change of the control writes it.
    footer.tempoSlider.onValueChange = nullptr;
    footer.tuningSlider.onValueChange = [this]
    {
        userState->setProperty (SN::GlobalTuning, frame.footer.tuningSlider.getValue(), nullptr);
    };

    addAndMakeVisible (frame);
    addAndMakeVisible (gui);

    gui.addMouseListener (&header, true);
    markStartingXModTarget();
    gui.openSettings = [this]
    { showSettingsDialog(); };

    footer.clearMappingsButton.onClick = [this]
    {
        alertManager.createAndShowAlert (
            [this] (int result)
            {
                if (result == 0)
                    processor.getMidiCCManager().removeAllMappings();
            },
            "Clear MIDI CC Mappings",
            "Pressing Yes will reset every current CC assignment for every parameter. Are you sure you want to do this? "
            "If you want to remove specific CC assignments, we suggest you press Cancel and then double click on the "
            "control to reset individual assignments.",
            "Yes",
            "Cancel",
            {},
            false,
            false);
    };

    // What the start-up could not use is said once, by the first editor.
    if (const auto notice = processor.takeStartUpNotice(); notice.isNotEmpty())
        alertManager.showNotification ("WARNING", notice);

    processor.getPatchManager().onProgramChangeRefused = [this] (const juce::String& why)
    { tellProgramChangeRefused (why); };

    // Settings that could not be stored while no editor was open are told by this one; a
    // write that fails while it is open, as it fails. Taken on the message loop's next turn:
    // a host may write holding the message thread's lock on its own thread, and an editor
    // closed meanwhile leaves the word to the next.
    sayIfSettingsNotStored();
    processor.onSettingsNotStored = [safe = juce::Component::SafePointer<Kortan_PluginGuiContainer> (this)]
    {
        juce::MessageManager::callAsync ([safe]
                                         {
                                             if (safe != nullptr)
                                                 safe->sayIfSettingsNotStored(); });
    };
}

Kortan_PluginGuiContainer::~Kortan_PluginGuiContainer()
{
    processor.onSettingsNotStored = nullptr;
    processor.getPatchManager().onProgramChangeRefused = nullptr;
    settingsWindow.reset();
    processorData->removeListener (this);
    userState->removeListener (this);
    gui.removeMouseListener (&frame.header);
}

void Kortan_PluginGuiContainer::tellProgramChangeRefused (const juce::String& why)
{
    // A controller sending program changes in a row must not pile up notices.
    if (programChangeNotice != nullptr && ! programChangeNotice->readyToRemove)
    {
        programChangeNotice->setMessage (why);
        return;
    }

    alertManager.showNotification ("WARNING", why);
    programChangeNotice = alertManager.notifications.back().get();
}

void Kortan_PluginGuiContainer::sayIfSettingsNotStored()
{
    if (! processor.takeSettingsNotStoredNotice())
        return;

    const auto reason = LibraryReports::reasonLine (processor.getSettingsNotStoredReason());
    alertManager.showNotification ("WARNING",
                                   "The settings could not be stored in:\n" + processor.getPropertiesFile().getFullPathName()
                                       + (reason.isEmpty() ? juce::String() : "\n" + reason)
                                       + "\nThe plug-in keeps your changes while it is open, but the settings file does not hold them.");
}

void Kortan_PluginGuiContainer::markStartingXModTarget()
{
    // Presses mark the target from now on; the one the cross-modulation panel starts with
    // (the processor's, or the default) is marked here, so the corners and the panel agree
    // from the first opening on.
    const auto& target = gui.fxSection.xmodPanel.getSelectedParameterID();
    VOReze_Slider* found = nullptr;

    callOnAllChildren<VOReze_Slider> (&gui, [&] (VOReze_Slider* slider)
                                      {
                                          if (found == nullptr && slider->isXModdable && slider->getName() == target)
                                              found = slider; });

    if (found != nullptr)
        frame.header.markXModTarget (*found);
}

void Kortan_PluginGuiContainer::resized()
{
    frame.setBounds (getLocalBounds());
    gui.setBounds (Geometry::getViewBounds (frame.getWidth(), frame.getHeight()));
    alertManager.alertBounds = gui.getAlertBounds();
    alertManager.notificationBounds = Geometry::getNotificationBounds (gui.getBounds());
    gui.layoutAlerts();
}

void Kortan_PluginGuiContainer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == SN::ExtendMode && tree.hasType (SN::ProcessorStateNode))
        toggleExtendCollapseView ((bool) tree[property]);
}

void Kortan_PluginGuiContainer::toggleExtendCollapseView (bool extended)
{
    const auto content = Geometry::getContentBounds (extended);
    frame.setBounds (content);
    gui.setBounds (Geometry::getViewBounds (frame.getWidth(), frame.getHeight()));
    gui.toggleExtendCollapseView (extended);

    const auto aspectRatio = juce::jmax (0.0, (double) content.getWidth() / (double) content.getHeight());
    const auto left = editor.getBounds();

    if (auto* constrainer = editor.getConstrainer())
        constrainer->setFixedAspectRatio (aspectRatio);

    editor.setResizeLimits (Geometry::minimumWidth, Geometry::minimumHeight, maxWidth, maxHeight);

    // The width stays, so toggling never creeps the window wider; a size that already shows
    // this view (the one restored when the editor opens) stays exactly as the user left it.
    auto size = Geometry::getWindowSizeForWidth (left.getWidth(), extended);

    if (Geometry::keepsProportions (left.getWidth(), left.getHeight(), aspectRatio))
        size.y = left.getHeight();

    editor.setSize (size.x, size.y);

    // The view changed its size with the window's: notices keep to its corner and proportions.
    alertManager.alertBounds = gui.getAlertBounds();
    alertManager.notificationBounds = Geometry::getNotificationBounds (gui.getBounds());
    gui.layoutAlerts();
}

std::vector<zandrel::gui::PluginSettingsComponent::Setting> Kortan_PluginGuiContainer::getSettingsList()
{
    return {
        { { "Off", "On" }, "Allow tail-off on host transport stop", SN::TailOffOnTransportStop },
        { { "100%", "110%", "120%", "130%", "140%", "150%" }, "Patch browser font scale", SN::UPBFontSize },
        { { "1", "2", "3", "4", "5" }, "Tooltip timeout length (seconds)", zandrel::gui::TooltipHandler::TimeoutLength },
        { { "Low", "Medium", "High", "Off" }, "Mod wheel sensitivity", SN::ModWheelSensitivity },
    };
}

void Kortan_PluginGuiContainer::showSettingsDialog()
{
    if (settingsWindow != nullptr && settingsWindow->isVisible())
    {
        settingsWindow->closeButtonPressed();
        return;
    }

    auto dialogue = std::make_unique<zandrel::gui::PluginSettingsDialogue> (userState, getSettingsList(), &processor);
    dialogue->setSize (600, 700);
    const auto background = dialogue->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (dialogue.release());
    options.dialogTitle = TRANS ("Settings");
    options.dialogBackgroundColour = background;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = nullptr;

    settingsWindow.reset (options.create());
    settingsWindow->setVisible (true);
}
