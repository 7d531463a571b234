// A window manager's close request reaches an idle window even when an X call on the message
// thread has read it ahead, out of the connection, into Xlib's queue.

#include "support/MessagePump.h"
#include "support/TolerantXErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace vellix::test
{
namespace
{
/** A window manager makes the close request's atoms before any application starts, and an
    application that finds them missing ignores the request. This server has no window
    manager: they are made here, before the test's main function starts the framework, on a
    connection that stays open so that the server does not forget them. */
const bool closeRequestAtomsMade = []
{
    static auto* const display = XOpenDisplay (nullptr);
    return display != nullptr && XInternAtom (display, "WM_PROTOCOLS", False) != None
           && XInternAtom (display, "WM_DELETE_WINDOW", False) != None && XSync (display, False) != 0;
}();

class ClosableWindow : public juce::DocumentWindow
{
public:
    ClosableWindow()
        : juce::DocumentWindow ("Close request", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setSize (300, 200);
        setVisible (true);
    }

    void closeButtonPressed() override { closeRequested = true; }

    bool closeRequested = false;
};

/** Sends the request as a window manager's close button does, from a connection of its own,
    and returns once the server has passed it on. */
void requestClose (juce::ComponentPeer& peer)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) peer.getNativeHandle();
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
}

TEST (CloseRequest, ReachesAnIdleWindowWhoseConnectionReadItAhead)
{
    installTolerantXErrorHandler();
    ASSERT_TRUE (closeRequestAtomsMade);

    ClosableWindow window;
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));

    // Long enough for the window to stop painting and rest.
    pumpFor (1000);

    requestClose (*window.getPeer());

    // A round trip on the window's own connection, as the message thread makes in many calls:
    // the request, already on its way, is read into Xlib's queue with the reply.
    window.getPeer()->isFocused();

    EXPECT_TRUE (pumpUntil ([&] { return window.closeRequested; }));
}
} // namespace
} // namespace vellix::test
