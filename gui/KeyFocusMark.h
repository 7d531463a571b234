#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zandrel::gui
{
/** Keeps the keys of a window with the control the user chose with them, and shows which
    one that is.

    Knobs, faders, switches and buttons take the keys only through Tab. The one holding them
    is framed while it holds them, so that arrow keys, Return and Space never act on a
    control the user cannot see is chosen. A mouse press anywhere in the window leaves the
    keys only with what the press gave them to for typing (a text box, a list, the on-screen
    keyboard); after a press on a control, a switch, a button or anything else no control
    holds them and none is framed, as when the window opens or gets the system's focus back
    with no control chosen, or when a finished entry hands them back.

    The on-screen keyboard keeps the keys through presses elsewhere that take none (a knob,
    a fader, a switch, a button, a panel): it plays while its keys are held. Buttons of every
    kind take the keys only through Tab: the mark tells each one the pointer reaches, before
    it can be pressed, wherever and whenever it was made.

    "No control" is the mark itself: a child of the window over all its other children that
    takes no clicks and does nothing with keys, first in the Tab order, so Tab from it goes
    to the first control and Shift+Tab to the last. Text boxes (they show their caret),
    components that draw their own focus outline and what `hasOwnKeyRules` names are left
    alone.

    The frame is drawn with the control it goes round, just above it among its siblings, so
    that it shows only where the control shows: what covers the control (the browser, a
    panel, an alert) covers the frame too.

    The mark must outlive the window's controls: their teardown still asks the window for its
    traverser. Message thread only. */
class KeyFocusMark : public juce::Component
{
public:
    explicit KeyFocusMark (juce::Component& window);
    ~KeyFocusMark() override;

    /** The control framed now, or null. */
    juce::Component* getMarkedComponent() const;

    /** The window's keyboard traverser: the framework's, except that a press on something
        that takes no keys (a panel, the corner of a knob) leaves them with the on-screen
        keyboard while it holds them, where the framework would hand them to a control near
        the press. */
    std::unique_ptr<juce::ComponentTraverser> createTraverser() const;

    /** Parts of the window that keep their own rules for the keys (a browser with lists and
        text boxes). */
    std::function<bool (const juce::Component&)> hasOwnKeyRules;

    static constexpr juce::uint32 frameColour = 0xffe8782a;
    static constexpr int frameThickness = 2;

private:
    /** Hears the window's presses, every change of the keys' holder, and the framed control
        moving, hiding, coming to the front or going. */
    class Watcher : public juce::MouseListener,
                    public juce::FocusChangeListener,
                    public juce::ComponentListener
    {
    public:
        explicit Watcher (KeyFocusMark& m)
            : mark (m)
        {
        }

        void mouseEnter (const juce::MouseEvent& e) override { mark.pointerEntered (e); }
        void mouseUp (const juce::MouseEvent& e) override { mark.pressEnded (e); }
        void globalFocusChanged (juce::Component*) override { mark.holderChanged(); }

        void componentMovedOrResized (juce::Component&, bool, bool) override { mark.placeFrame(); }
        void componentBroughtToFront (juce::Component&) override { mark.placeFrame(); }
        void componentVisibilityChanged (juce::Component&) override { mark.placeFrame(); }
        void componentParentHierarchyChanged (juce::Component&) override { mark.placeFrame(); }
        void componentBeingDeleted (juce::Component&) override { mark.frameControl (nullptr); }

    private:
        KeyFocusMark& mark;
    };

    /** The frame round the marked control: takes no clicks and no keys. */
    class Frame : public juce::Component
    {
    public:
        Frame();
        void paint (juce::Graphics&) override;

        juce::Rectangle<float> edge; // its outer edge, in its own coordinates
        float thickness = 0.0f;
    };

    /** The keys' holder when this window's rules apply to it, else null. */
    juce::Component* heldHere() const;
    void pointerEntered (const juce::MouseEvent&);
    void pressEnded (const juce::MouseEvent&);
    void holderChanged();
    void parentSizeChanged() override;

    /** Follows the control to frame, or none. */
    void frameControl (juce::Component*);
    /** Puts the frame round the followed control, above it among its siblings, or takes it
        away when the control is not showing. */
    void placeFrame();

    juce::Component& window;
    Watcher watcher { *this };
    Frame frame;
    juce::Component::SafePointer<juce::Component> framed;
    bool placing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyFocusMark)
};
} // namespace zandrel::gui
