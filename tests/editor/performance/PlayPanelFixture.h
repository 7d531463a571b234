/*
 * Builds a processor prepared at 48 kHz with 256-sample blocks, a bare desktop component in place
 * of the instrument view, and the effects and main sections placed in it at the layout table's
 * rectangles, then destroys them in reverse order. Tests reach the sections' panels through the
 * accessors, read and write parameters in their own units with plain and setPlain, and run audio
 * with renderBlocks. The static mouse helpers call a component's handlers directly with built
 * events, while clickButton goes through the button's own click handling and then lets pending
 * processor work reach the message thread. The alert manager is created before the two sections
 * and reset after them, and the processor outlives all three.
 */
#pragma once

#include "browser/VOReze_UPB_AlertManager.h"
#include "editor/Vellix_FX_XMod_Section.h"
#include "layout/Vellix_LayoutTable.h"
#include "editor/Vellix_Main_Section.h"
#include "gui/CurrentModifiers.h"
#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/FindComponent.h"
#include "support/MessagePump.h"
#include "support/TolerantXErrors.h"

#include <functional>

namespace vellix::test
{
namespace SN = Constants::StateNodes;

/** The instrument view's two sections on a real processor, laid out as the view lays them
    out in the extended view; the view's place is a plain component here. */
class PlayPanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installTolerantXErrorHandler();
        // A scale of 1 keeps component pixels equal to the layout table's rectangles and gives
        // snapshots at their natural size.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        processor = std::make_unique<VellixAudioProcessor>();
        // Rate and block size are set before prepareToPlay, so the processor expects exactly the
        // blockSize buffers that renderBlocks passes.
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        // The extended height leaves room for the effects strip on top and the main section below
        // it.
        view.setSize (Vellix_LayoutTable::viewWidth, Vellix_LayoutTable::extendedViewHeight);
        view.setVisible (true);
        view.addToDesktop (0); // hit tests of a component off the desktop find nothing
        alerts = std::make_unique<VOReze_UPB_AlertManager> (view);
        auto& tree = processor->getParameterTree();
        fx = std::make_unique<Vellix_FX_XMod_Section> (tree, view, *processor, processor->getClipboard(), *alerts);
        // The main section takes the effects section's cross-modulation panel, so fx must already
        // exist here.
        main = std::make_unique<Vellix_Main_Section> (tree, view, *processor, processor->getSharedUserState(),
                                                      fx->xmodPanel, *alerts);
        view.addAndMakeVisible (*fx);
        view.addAndMakeVisible (*main);
        fx->setBounds (0, 0, Vellix_LayoutTable::viewWidth, Vellix_LayoutTable::effectsStripHeight);
        // The main section starts at mainSectionTop and is only collapsedViewHeight tall, inside
        // the extended view.
        main->setBounds (0, Vellix_LayoutTable::mainSectionTop, Vellix_LayoutTable::viewWidth, Vellix_LayoutTable::collapsedViewHeight);
    }

    void TearDown() override
    {
        // A test may have replaced the source of the current modifier keys; the empty function
        // restores it for the tests that follow.
        zandrel::gui::setCurrentModifiersSource ({});
        view.removeFromDesktop();
        // The sections are reset before the alert manager and the processor, because both were
        // handed to them by reference.
        main.reset();
        fx.reset();
        alerts.reset();
        // Resources are released while the processor still exists, after nothing in the view
        // refers to it.
        processor->releaseResources();
        processor.reset();
        settle();
    }

    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterTree(); }
    juce::ValueTree& state() { return processor->getProcessorState(); }
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    Vellix_XMod_Panel& xmod() { return fx->xmodPanel; }
    Kortan_Sequencer_Panel& sequencer() { return main->keyboardSequencerPanel.sequencerPanel; }
    Vellix_Global_Effect_Panel& performance() { return main->performancePanel; }

    // Reads the normalised value and maps it through the parameter's range, so a step note reads
    // as 60, not a fraction. The id must name a parameter of the tree.
    float plain (const juce::String& id)
    {
        auto* p = tree().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        // Goes through setValueNotifyingHost, so listeners and attachments see the change as one
        // coming from the host.
        auto* p = tree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void renderBlocks (int count)
    {
        // Two channels of blockSize samples; both buffers are cleared before each block, so every
        // block starts silent and with no MIDI input.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            midi.clear();
            processor->processBlock (buffer, midi);
        }
    }

    /** A mouse event at a point of the component, in its own coordinates. */
    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        // c is both the event and the originating component, and p and now serve as the current
        // and the press position and time; the final false marks no drag since the press.
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, clicks, false };
    }

    static void click (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouseAt (c, centre, juce::ModifierKeys::leftButtonModifier));
        // The release carries no button modifier, as a real release reports.
        c.mouseUp (mouseAt (c, centre));
    }

    /** Clicks a button as a user does: the framework's own press and release handling. */
    void clickButton (juce::Button& b)
    {
        b.triggerClick();
        // triggerClick posts the click as a message rather than running it, so the message thread
        // has to be turned before a test checks what the click did.
        deliverToMessageThread (*processor);
    }

    /** Presses the component, drags it dy pixels (downwards positive) and releases it. */
    static void drag (juce::Component& c, float dy, bool release = true)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouseAt (c, centre, juce::ModifierKeys::leftButtonModifier));
        // Positive dy moves down in component coordinates; with release false the component is
        // left pressed.
        c.mouseDrag (mouseAt (c, centre.translated (0.0f, dy), juce::ModifierKeys::leftButtonModifier));

        if (release)
            c.mouseUp (mouseAt (c, centre.translated (0.0f, dy)));
    }

    /** The first descendant of the component with this name and type. */
    template <typename Type = juce::Component>
    static Type* find (juce::Component& parent, const juce::String& name)
    {
        return findComponent<Type> (parent, name);
    }

    // At 48 kHz one block of 256 samples is about 5.3 ms.
    static constexpr int blockSize = 256;
    // Declared first, so it is built before and destroyed after every other member.
    TemporaryConfigHome home;
    std::unique_ptr<VellixAudioProcessor> processor;
    // Stands in for the view; it is the parent both sections are given and the component all
    // layout rectangles are measured in.
    juce::Component view;
    std::unique_ptr<VOReze_UPB_AlertManager> alerts;
    std::unique_ptr<Vellix_FX_XMod_Section> fx;
    std::unique_ptr<Vellix_Main_Section> main;
};
} // namespace vellix::test
