#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellix::test
{
/** Mouse input given to a window as the system gives it: the framework finds the component
    under the pointer, routes drags to the pressed one and sets the current modifiers, so
    overlays, hit tests and drag handling take part. Points are in the coordinates of the
    component given; the component must be showing in a window. */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& componentOnDesktop)
        : window (componentOnDesktop)
    {
    }

    void move (juce::Component& c, juce::Point<float> p) { send (c, p, {}); }
    void down (juce::Component& c, juce::Point<float> p) { send (c, p, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Component& c, juce::Point<float> p) { send (c, p, juce::ModifierKeys::leftButtonModifier); }
    void up (juce::Component& c, juce::Point<float> p) { send (c, p, {}); }

    /** A single click: each one far from the last in time, so none counts as a double click. */
    void click (juce::Component& c, juce::Point<float> p)
    {
        move (c, p);
        down (c, p);
        up (c, p);
    }

    void click (juce::Component& c) { click (c, c.getLocalBounds().getCentre().toFloat()); }

    /** A click of the right button, which opens a menu where there is one. */
    void rightClick (juce::Component& c, juce::Point<float> p)
    {
        move (c, p);
        send (c, p, juce::ModifierKeys::rightButtonModifier);
        up (c, p);
    }

    /** A click released a moment after its press, as a quick tap: what tells a short click
        from a long press (a label that edits on a single click) sees a short one. */
    void quickClick (juce::Component& c, juce::Point<float> p)
    {
        move (c, p);
        down (c, p);
        send (c, p, {}, 1);
    }

    /** One notch of the wheel over the point, upwards for a positive amount. */
    void wheel (juce::Component& c, juce::Point<float> p, float amount)
    {
        move (c, p);
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = amount;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;

        if (auto* peer = window.getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inWindow (c, p), nextTime(), details);
    }

private:
    void send (juce::Component& c, juce::Point<float> p, juce::ModifierKeys buttons, int millisecondsAfterLast = 1000)
    {
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow (c, p), buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    nextTime (millisecondsAfterLast));
    }

    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> p) const
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? peer->getComponent().getLocalPoint (&c, p) : p;
    }

    juce::int64 nextTime (int millisecondsAfterLast = 1000)
    {
        time += millisecondsAfterLast;
        return time;
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace vellix::test
