#pragma once

#include "editor/VellixAudioProcessorEditor.h"
#include "gui/ImageHandler.h"
#include "gui/VOReze_Slider.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/StateTrees.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/BuildFolder.h"
#include "support/MessagePump.h"
#include "support/PatchTrees.h"
#include "support/TolerantXErrors.h"

#include <functional>
#include <map>
#include <vector>

namespace vellix::test
{
/** A processor with its editor on the screen, on a temporary user folder. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installTolerantXErrorHandler();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    void TearDown() override
    {
        close();
        processor.reset();
    }

    /** Most tests start on folders without a usable start-up patch; unless kept, the word the
        first editor would show about that is taken here, so that it covers nothing they look at. */
    void createProcessor (bool keepStartUpNotice = false)
    {
        editor.reset();
        processor = std::make_unique<VellixAudioProcessor>();

        if (! keepStartUpNotice)
            processor->takeStartUpNotice();
    }

    VellixAudioProcessorEditor& open()
    {
        if (processor == nullptr)
            createProcessor();

        editor.reset (dynamic_cast<VellixAudioProcessorEditor*> (processor->createEditor()));
        editor->setOpaque (true);
        editor->addToDesktop (0);
        editor->setVisible (true);
        deliverToMessageThread (*processor);
        return *editor;
    }

    void close()
    {
        editor.reset();
        settle();
    }

    void writePatch (const juce::String& name, const juce::String& favourite = "0")
    {
        auto folder = configHome.factoryPatchFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto patch = makePatchTree (name, "Init", { { ParameterIDs::VCFFreq, "700" } }, favourite);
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

    /** Installs the pictures the build drew where the editor looks for them (the window
        tests' target builds them first). */
    static void installBuiltPictures()
    {
        const juce::File archive (ImageHandler::getPathToCPT());
        const auto built = buildFolder().getChildFile ("data.cpt5");

        // Without the pictures every cap and frame is empty and a test of what is drawn
        // would measure nothing.
        ASSERT_TRUE (built.existsAsFile()) << built.getFullPathName() << " is not built";
        ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (built.copyFileTo (archive));
    }

    TemporaryConfigHome configHome;
    std::unique_ptr<VellixAudioProcessor> processor;
    std::unique_ptr<VellixAudioProcessorEditor> editor;
};

/** Every component of type T below root that is showing, in child order. */
template <typename T>
std::vector<T*> showingComponentsOf (juce::Component& root)
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isShowing())
                continue;
            if (auto* t = dynamic_cast<T*> (child))
                found.push_back (t);
            walk (*child);
        }
    };
    walk (root);
    return found;
}
} // namespace vellix::test
