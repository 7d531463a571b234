#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of hand-drawn drag controls that keep a value and tell listeners when it changes:
    at once through handleAsyncUpdate, or later (collapsed) through triggerAsyncUpdate. */
class ZD_CustomComponent : public juce::Component,
                           private juce::AsyncUpdater
{
public:
    ZD_CustomComponent() = default;
    ~ZD_CustomComponent() override { cancelPendingUpdate(); }

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void componentValueChanged (ZD_CustomComponent*) { }
        virtual void componentDoubleClicked (ZD_CustomComponent*) { }
    };

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Tells every listener now; stops if a listener deletes the component. */
    void handleAsyncUpdate() override
    {
        listeners.callChecked (juce::Component::BailOutChecker (this),
                               [this] (Listener& l)
                               { l.componentValueChanged (this); });
    }

    using juce::AsyncUpdater::triggerAsyncUpdate;

    juce::ListenerList<Listener> listeners;
    float value = 0.0f;
    float restValue = 0.0f;
    juce::NormalisableRange<float> range { 0.0f, 1.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZD_CustomComponent)
};
