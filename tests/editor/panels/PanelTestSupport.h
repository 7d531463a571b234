#pragma once

#include "browser/VOReze_UPB_AlertManager.h"
#include "editor/Vellix_FX_XMod_Section.h"
#include "layout/Vellix_LayoutTable.h"
#include "editor/Vellix_Main_Section.h"
#include "gui/CurrentModifiers.h"
#include "gui/ImageHandler.h"
#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "plugin/VellixAudioProcessor.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>
#include <memory>
#include <thread>

namespace vellix::test
{
namespace SN = Constants::StateNodes;

/** The instrument view's band as the editor lays it out: the effects strip on top, the main
    section below it, and the collapsed view that hides the strip and moves the main section
    to the top. */
struct PanelView : juce::Component
{
    PanelView (VellixAudioProcessor& p)
        : alerts (*this)
        , fxSection (p.getParameterTree(), *this, p, p.getClipboard(), alerts)
        , mainSection (p.getParameterTree(), *this, p, p.getSharedUserState(), fxSection.xmodPanel, alerts)
    {
        addAndMakeVisible (fxSection);
        addAndMakeVisible (mainSection);
        setBounds (0, 0, Vellix_LayoutTable::viewWidth, Vellix_LayoutTable::extendedViewHeight);
        setVisible (true);
    }

    void resized() override
    {
        fxSection.setBounds (0, 0, getWidth(), Vellix_LayoutTable::effectsStripHeight);
        mainSection.setBounds (0, Vellix_LayoutTable::mainSectionTop, getWidth(), Vellix_LayoutTable::collapsedViewHeight);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff202020));

        if (background.isValid())
            g.drawImage (background, getLocalBounds().toFloat());
    }

    void setExtended (bool extended)
    {
        fxSection.setVisible (extended);

        if (extended)
        {
            setSize (Vellix_LayoutTable::viewWidth, Vellix_LayoutTable::extendedViewHeight);
            mainSection.setTopLeftPosition (0, Vellix_LayoutTable::mainSectionTop);
        }
        else
        {
            setSize (Vellix_LayoutTable::viewWidth, Vellix_LayoutTable::collapsedViewHeight);
            mainSection.setTopLeftPosition (0, 0);
        }
    }

    juce::Image background;
    VOReze_UPB_AlertManager alerts;
    Vellix_FX_XMod_Section fxSection;
    Vellix_Main_Section mainSection;
};

/** Pictures that name themselves: every key gets its own hue, and frame k of a strip is
    drawn brighter with k, so a picture shows which control and which frame it is. */
inline juce::Image codedImage (const juce::String& key)
{
    auto frames = 1;
    auto frameSize = juce::Point<int> (40, 40);

    if (key.contains ("small-knob") || key.contains ("smallknob-glow") || key.contains ("transpose-wheel"))
        frames = 127;
    else if (key.contains ("3way"))
        frames = 3;
    else if (key.contains ("2way") || key.contains ("icons/") || key.contains ("LED") || key.contains ("orange-switch"))
        frames = 2;
    else if (key.contains ("reverb-preset"))
        frames = 5;
    else if (key.contains ("fader-cap"))
        frameSize = { 60, 30 };

    juce::Image image (juce::Image::RGB, frameSize.x, frameSize.y * frames, false);
    juce::Graphics g (image);
    const auto hue = (float) (juce::DefaultHashFunctions::generateHash (key, 997) % 997) / 997.0f;

    for (int k = 0; k < frames; ++k)
    {
        const auto brightness = 0.35f + 0.6f * (float) k / (float) juce::jmax (1, frames - 1);
        g.setColour (juce::Colour::fromHSV (hue, 0.7f, brightness, 1.0f));
        g.fillRect (0, k * frameSize.y, frameSize.x, frameSize.y);
    }

    return image;
}

/** A processor with the two sections in a view, on a temporary user folder. */
class PanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        ImageHandler::setSource (codedImage);
        processor = std::make_unique<VellixAudioProcessor>();
        view = std::make_unique<PanelView> (*processor);
        undo().clearUndoHistory();
    }

    void TearDown() override
    {
        zandrel::gui::setCurrentModifiersSource ({});
        view.reset();
        processor.reset();
        ImageHandler::setSource ({});
    }

    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterTree(); }
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    juce::ValueTree& processorData() { return processor->getProcessorState(); }
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = tree().getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** The component of this name anywhere below the view. */
    juce::Component* find (const juce::String& name) { return findIn (*view, name); }

    static juce::Component* findIn (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                return child;

            if (auto* found = findIn (*child, name))
                return found;
        }

        return nullptr;
    }

    template <typename T>
    T& control (const juce::String& name)
    {
        auto* c = dynamic_cast<T*> (find (name));

        if (c == nullptr)
            throw std::runtime_error (("no control " + name).toStdString());

        return *c;
    }

    /** The number of undo steps so far. */
    int undoSteps() { return undo().getUndoDescriptions().size(); }

    /** Waits until the parameter tree has recorded the parameter's value (it does so on a
        timer), so that the change is in the undo history. */
    bool recorded (const juce::String& id)
    {
        return pumpUntil ([&]
                          {
                              const auto stored = tree().state.getChildWithProperty ("id", id).getProperty ("value");
                              return ! stored.isVoid() && juce::approximatelyEqual ((float) stored, plain (id)); });
    }

    /** A press at `from` and a drag to `to`, both in the control's coordinates, then a release. */
    void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        auto event = [&] (juce::Point<float> at, juce::ModifierKeys m, bool dragged)
        {
            return juce::MouseEvent (source, at, m, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, from, now, 1, dragged);
        };

        const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        c.mouseDown (event (from, held, false));

        if (from != to)
            c.mouseDrag (event (to, held, true));

        c.mouseUp (event (to, mods, from != to));
    }

    void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {}) { drag (c, at, at, mods); }

    std::unique_ptr<VellixAudioProcessor> processor;
    std::unique_ptr<PanelView> view;

private:
    TemporaryConfigHome configHome;
};
} // namespace vellix::test
