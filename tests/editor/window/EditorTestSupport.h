#pragma once

#include "editor/VellixAudioProcessorEditor.h"
#include "gui/VOReze_Slider.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/StateTrees.h"
#include "plugin/processor/ProcessorTestSupport.h"

#include <dlfcn.h>
#include <functional>
#include <map>

namespace vellix::test
{
/** Xvfb has no window manager: Xlib's default error handler would end the process on the
    first harmless error (a missing atom). */
inline void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*)
                 { return 0; });
}

inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return condition();
}

inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The build tree: the folder above the test binary that holds CMakeCache.txt. */
inline juce::File buildFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    while (folder != folder.getParentDirectory() && ! folder.getChildFile ("CMakeCache.txt").existsAsFile())
        folder = folder.getParentDirectory();

    return folder;
}

/** A processor with its editor on the screen, on a temporary user folder. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tolerateXErrors();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    void TearDown() override
    {
        close();
        processor.reset();
    }

    void createProcessor()
    {
        editor.reset();
        processor = std::make_unique<VellixAudioProcessor>();
    }

    VellixAudioProcessorEditor& open()
    {
        if (processor == nullptr)
            createProcessor();

        editor.reset (dynamic_cast<VellixAudioProcessorEditor*> (processor->createEditor()));
        editor->setOpaque (true);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpFor (20);
        return *editor;
    }

    void close()
    {
        editor.reset();
        pumpFor (5);
    }

    void writePatch (const juce::String& name, const juce::String& favourite = "0")
    {
        auto folder = configHome.factoryPatchFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        juce::ValueTree metadata (metaDataID);

        for (const auto& id : { nameID, authorID, collectionID, notesID, categoryID, typesID, timbresID })
            metadata.setProperty (id, juce::String(), nullptr);

        metadata.setProperty (nameID, name, nullptr);
        metadata.setProperty (collectionID, "Init", nullptr);
        metadata.setProperty (favID, favourite, nullptr);
        metadata.setProperty (instrumentID, "Vellix", nullptr);

        juce::ValueTree parameters (paramDataID);
        juce::ValueTree param (PatchFile::parameterID);
        param.setProperty (PatchFile::idID, ParameterIDs::VCFFreq, nullptr);
        param.setProperty (PatchFile::valueID, "700", nullptr);
        parameters.appendChild (param, nullptr);

        juce::ValueTree patch (PatchFile::patchID);
        patch.appendChild (metadata, nullptr);
        patch.appendChild (parameters, nullptr);
        ASSERT_TRUE (PatchFile::writeFile (patch, folder.getChildFile (name + ".xml")));
    }

    juce::ValueTree& processorData() { return processor->getProcessorState(); }
    juce::ValueTree& userState() { return processor->getUserState(); }
    Kortan_PluginGuiContainer& container() { return editor->getContainer(); }
    Kortan_PluginHeaderComponent& header() { return container().frame.header; }
    Kortan_PluginFooterComponent& footer() { return container().frame.footer; }

    bool runCommand (int key, juce::ModifierKeys modifiers = juce::ModifierKeys::commandModifier)
    {
        return editor->getCommandManager().getKeyMappings()->keyPressed (juce::KeyPress (key, modifiers, 0), editor.get());
    }

    TemporaryConfigHome configHome;
    std::unique_ptr<VellixAudioProcessor> processor;
    std::unique_ptr<VellixAudioProcessorEditor> editor;
};
} // namespace vellix::test
