#pragma once

#include "plugin/processor/ProcessorTestSupport.h"

#include "browser/BrowserFileServices.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "browser/VOReze_UPB_PatchLibrary.h"
#include "parameters/ParameterIDs.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "support/MessagePump.h"
#include "support/PatchTrees.h"
#include "support/ScriptedFileServices.h"
#include "support/TolerantXErrors.h"

#include <map>
#include <memory>
#include <vector>

namespace vellix::test
{
/** One patch as a file writes it. */
struct PatchDescription
{
    juce::String name, collection, category, types, timbres;
    std::map<juce::String, juce::String> values {};
};

/** The processor with its patch library over temporary folders, and the library panel over
    its patch manager inside a window on the (virtual) desktop. */
class PanelFixture : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        juce::Desktop::getInstance().getDisplays();
        installTolerantXErrorHandler();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        factory = configHome.factoryPatchFolder();
        ASSERT_TRUE (factory.createDirectory().wasOk());

        for (const auto& description : patches())
            writePatch (factory, description);

        ProcessorFixture::SetUp();

        auto& manager = p().getPatchManager();
        ASSERT_TRUE (pumpUntil ([&manager, this]
                                { return manager.metadataLibrary->libraryTree.getNumChildren() == (int) patches().size(); }))
            << "the first scan did not index the factory patches";
        user = manager.defaultDirectories[1];
        ASSERT_TRUE (user.createDirectory().wasOk());
        files.trash = configHome.factoryPatchFolder().getParentDirectory().getChildFile ("trash");
        ASSERT_TRUE (files.trash.createDirectory().wasOk());

        if (manager.guiProperties == nullptr)
            manager.guiProperties = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties());

        window.setLookAndFeel (&lookAndFeel);
        // The library panel of the default editor, whose alerts cover it.
        window.setSize (2429, 991);
        window.addToDesktop (0);
        window.setVisible (true);
        openPanel();
    }

    void TearDown() override
    {
        closePanel();
        alerts.reset();
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
        processor.reset();
    }

    virtual std::vector<PatchDescription> patches()
    {
        return {
            { VellixAudioProcessor::startUpPatchName, "Init", "", "", "", { { ParameterIDs::VCFFreq, "500" } } },
            { "Bass One", "Factory", "Basses", "Mono,Analog,", "Dark,", { { ParameterIDs::VCFFreq, "200" } } },
            { "Bass Two", "Factory", "Basses", "Mono,", "Warm,", { { ParameterIDs::VCFFreq, "300" } } },
            { "Pad", "Factory", "Pads", "Poly,", "Warm,", { { ParameterIDs::VCFFreq, "4000" } } },
            { "Zing", "Extra", "Leads", "Mono,", "Bright,", { { ParameterIDs::VCFFreq, "9000" } } },
        };
    }

    static juce::File writePatch (const juce::File& folder, const PatchDescription& description)
    {
        auto patch = makePatchTree (description.name, description.collection, description.values);
        auto metadata = patch.getChildWithName (metaDataID);
        metadata.setProperty (categoryID, description.category, nullptr);
        metadata.setProperty (typesID, description.types, nullptr);
        metadata.setProperty (timbresID, description.timbres, nullptr);

        const auto file = folder.getChildFile (description.name + ".xml");
        EXPECT_TRUE (PatchFile::writeFile (patch, file));
        return file;
    }

    /** Runs the message loop until everything posted to it has been delivered, the library's
        thread has put in place all it began (a Refresh's lists come only once it has) and a
        Yes to the invalid-files question has ended. Hides the plain settle() for every panel
        test. */
    void settle()
    {
        // The invalid-files question's Yes runs on a task: what it leaves is looked at once it ended.
        if (panel != nullptr)
            pumpUntil ([this]
                       { return ! panel->trashTask.isRunInProgress(); });

        settleWithLibrary (processor != nullptr ? processor->getPatchManager().metadataLibrary.get() : nullptr);
    }

    void openPanel()
    {
        auto& manager = p().getPatchManager();
        alerts = std::make_unique<VOReze_UPB_AlertManager> (window);
        alerts->lookAndFeel = &lookAndFeel;
        panel = std::make_unique<VOReze_UPB_PatchLibrary> (manager.currentDirectories, manager, manager.guiProperties, *alerts, files);
        window.addAndMakeVisible (*panel);
        panel->setBounds (window.getLocalBounds());
        settle();
        settle();
    }

    void closePanel()
    {
        panel.reset();
        settle();
    }

    VOReze_UniversalPatchManager& manager() { return p().getPatchManager(); }
    juce::String currentPatchName() { return manager().currentMetadata[nameID].toString(); }

    juce::StringArray listed() const
    {
        juce::StringArray names;

        for (const auto& row : panel->model.patchTree)
            names.add (row.getType().toString());

        return names;
    }

    /** The list box's own component of a row (the one that turns mouse events into
        selections), not the custom component the model puts over it. */
    static juce::Component* rowComponentOf (juce::ListBox& list, int row)
    {
        list.scrollToEnsureRowIsOnscreen (row);
        auto* content = list.getViewport()->getViewedComponent();
        const auto y = row * list.getRowHeight() + list.getRowHeight() / 2;

        for (auto* child : content->getChildren())
            if (child->isVisible() && y >= child->getY() && y < child->getBottom())
                return child;

        return nullptr;
    }

    /** A real click on a row through the list box's own row component. */
    static void clickRow (juce::ListBox& list, int row, juce::ModifierKeys mods = {})
    {
        auto* rowComponent = rowComponentOf (list, row);
        ASSERT_NE (rowComponent, nullptr) << "row " << row;

        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto centre = rowComponent->getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const auto down = mods.withFlags (mods.isPopupMenu() ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);

        const juce::MouseEvent press (source, centre, down, 1.0f, 0, 0, 0, 0, rowComponent, rowComponent, now, centre, now, 1, false);
        rowComponent->mouseDown (press);
        const juce::MouseEvent release (source, centre, down, 1.0f, 0, 0, 0, 0, rowComponent, rowComponent, now, centre, now, 1, false);
        rowComponent->mouseUp (release);
    }

    VOReze_UPB_Alert* newestAlert() { return alerts->getNewestAlert(); }

    /** Waits for the newest alert to show, then presses one of its buttons. */
    void answerAlert (int buttonIndex)
    {
        ASSERT_TRUE (pumpUntil ([this]
                                { return newestAlert() != nullptr && newestAlert()->isVisible(); }));
        auto* alert = newestAlert();
        juce::TextButton* buttons[] = { &alert->button1, &alert->button2, &alert->button3 };
        buttons[buttonIndex]->triggerClick();
        ASSERT_TRUE (pumpUntil ([this, alert]
                                { return alerts->notifications.empty() || alerts->notifications.back().get() != alert; }));
        settle();
        settle();
    }

    TemporaryConfigHome configHome;
    juce::File factory, user;
    ScriptedFiles files;
    VOReze_UPB_LookAndFeel lookAndFeel;
    juce::Component window;
    std::unique_ptr<VOReze_UPB_AlertManager> alerts;
    std::unique_ptr<VOReze_UPB_PatchLibrary> panel;
};
} // namespace vellix::test
