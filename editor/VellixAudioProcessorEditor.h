#pragma once

#include "editor/Kortan_PluginGuiContainer.h"
#include "gui/KeyFocusMark.h"
#include "gui/Vellix_LookAndFeel.h"
#include "gui/Vellix_TooltipHandler.h"
#include "gui/Vellix_TooltipLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VellixAudioProcessor;

/** The plug-in's editor. The content is built once at its reference size (2579 wide) and
    only scaled to the window; the window keeps the content's proportions, its last size is
    kept per user, and the stored state is announced again when the editor opens so that
    every part starts from it. Message thread only.
*/
class VellixAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::DragAndDropContainer,
                                   public juce::ValueTree::Listener
{
public:
    explicit VellixAudioProcessorEditor (VellixAudioProcessor& processor);
    ~VellixAudioProcessorEditor() override;

    void paint (juce::Graphics&) override { }
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override { return keyFocusMark.createTraverser(); }
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    Kortan_PluginGuiContainer& getContainer() noexcept { return container; }
    Vellix_TooltipHandler& getTooltipHandler() noexcept { return tooltipHandler; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    float getScale() const noexcept { return scaleTransform.mat00; }

private:
    /** Makes the editor's look the process-wide default before any child is built. JUCE
        resolves every font by name through the default look and caches the answer, so a text
        measured earlier would keep a system face in place of an embedded one. Every open editor
        of the process shares the one look; the last to close hands back JUCE's own. */
    struct DefaultLook
    {
        DefaultLook();
        ~DefaultLook();
        juce::SharedResourcePointer<Vellix_LookAndFeel> look;
    };

    DefaultLook defaultLook;
    juce::AffineTransform scaleTransform;
    VellixAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    std::shared_ptr<juce::ValueTree> userState;
    bool initialised = false;
    float baseWidth = (float) Vellix_EditorGeometry::referenceWidth;
    float baseHeight = (float) Vellix_EditorGeometry::referenceHeight;
    juce::ApplicationCommandManager commandManager;
    // Before every control it frames and sorts: the container's teardown still asks the
    // window for its traverser, and a framed control leaves the mark as it goes.
    zandrel::gui::KeyFocusMark keyFocusMark { *this };
    Kortan_PluginGuiContainer container;
    Vellix_TooltipLookAndFeel tooltipLookAndFeel;
    juce::TooltipWindow tooltipWindow;
    Vellix_TooltipHandler tooltipHandler;
    juce::Label archiveMessage; // shown over the view while the pictures cannot be read
    // The editor's own grip in place of the framework's fixed one, which would cover the
    // footer's buttons in a small window.
    juce::ResizableCornerComponent resizeGrip { this, getConstrainer() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellixAudioProcessorEditor)
};
