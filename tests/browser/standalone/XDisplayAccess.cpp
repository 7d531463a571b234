/*
 * Gives tests direct access to the X display: reading screen pixels back as packed RGB bytes,
 * sending window close requests, and running a deliberately slow window manager. Capture and the
 * close helpers share one process-wide connection that stays open for the run. SlowWindowManager
 * owns a Loop with its own connection and thread. The thread queues map and configure requests and
 * grants at most one per turn, appending each to a log the owner reads under the loop's mutex.
 */
#include "XDisplayAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <poll.h>
#include <thread>

namespace XDisplayAccess
{
namespace
{
/** One connection for the whole run. It also keeps the X server from resetting (and
    forgetting the atoms made here) when its other clients leave. */
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

// Returns the position of the mask's lowest set bit, so a channel can be shifted down to bit 0;
// 0xff00 gives 8. A zero mask yields 0 because counting trailing zeros of zero is undefined.
int shiftOf (unsigned long mask)
{
    return mask == 0 ? 0 : __builtin_ctzl (mask);
}
} // namespace

Pixels capture (int x, int y, int width, int height)
{
    auto* d = display();

    if (d == nullptr || width <= 0 || height <= 0)
        return {};

    // Reading the root window puts the rectangle in screen coordinates; AllPlanes with ZPixmap
    // yields whole pixel values that XGetPixel can decode.
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgb.reserve ((size_t) (width * height * 3));

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);

            // Each channel is masked, shifted to bit 0 and cut to a byte, so pixel 0x123456 with a
            // 0xff0000 red mask gives 0x12, 0x34, 0x56; output is row-major, three bytes per
            // pixel.
            for (const auto mask : { image->red_mask, image->green_mask, image->blue_mask })
                pixels.rgb.push_back ((std::uint8_t) ((pixel & mask) >> shiftOf (mask)));
        }
    }

    XDestroyImage (image);
    return pixels;
}

bool createCloseRequestAtoms()
{
    auto* d = display();

    if (d == nullptr)
        return false;

    // Passing False creates the atoms if absent, and the sync ensures the server holds them before
    // returning.
    const auto created = XInternAtom (d, "WM_PROTOCOLS", False) != None && XInternAtom (d, "WM_DELETE_WINDOW", False) != None;
    XSync (d, False);
    return created;
}

bool requestClose (unsigned long window)
{
    auto* d = display();

    if (d == nullptr)
        return false;

    XEvent event {};
    // Builds the WM_PROTOCOLS client message with the WM_DELETE_WINDOW atom and a timestamp in its
    // first two data words.
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask the event goes to the client that created the window; the result
    // only says the event was sent, not that the window closed.
    const auto sent = XSendEvent (d, (Window) window, False, NoEventMask, &event) != 0;
    XSync (d, False);
    return sent;
}

struct SlowWindowManager::Loop
{
    using Clock = std::chrono::steady_clock;

    explicit Loop (std::chrono::milliseconds t)
        : turn (t)
    {
        // The window manager's connection is used on its own thread.
        XInitThreads();
        connection = XOpenDisplay (nullptr);

        if (connection == nullptr)
            return;

        // Only one client may redirect the root's children: the request fails when another
        // window manager runs.
        static std::atomic<bool> refused;
        refused = false;
        // The handler is swapped in only around this sync so a BadAccess from the redirect is
        // recorded instead of ending the process; the flag is static because a capture-less lambda
        // must serve as a function pointer.
        auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent* error)
                                           {
                                               if (error->error_code == BadAccess)
                                                   refused = true;
                                               return 0; });
        XSelectInput (connection, DefaultRootWindow (connection), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync (connection, False);
        XSetErrorHandler (previous);

        if (refused)
            return;

        lastActivity = Clock::now();
        // Set only after redirection succeeded and before the thread starts; started reports it.
        running = true;
        thread = std::thread ([this]
                              { run(); });
    }

    ~Loop()
    {
        stopping = true;

        // The thread must finish before its connection is closed; the 10 ms poll lets it notice
        // stopping quickly.
        if (thread.joinable())
            thread.join();

        if (connection != nullptr)
            XCloseDisplay (connection);
    }

    void run()
    {
        auto nextTurn = Clock::now();

        while (! stopping)
        {
            // Drains everything queued; only map and configure requests are held, other events are
            // dropped.
            while (XPending (connection) > 0)
            {
                XEvent event;
                XNextEvent (connection, &event);

                if (event.type == ConfigureRequest || event.type == MapRequest)
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    held.push_back (event);
                    lastActivity = Clock::now();
                }
            }

            // nextTurn advances only when a request was granted. With a 100 ms turn, three
            // requests arriving together are granted at about 0, 100 and 200 ms.
            if (Clock::now() >= nextTurn && carryOutNext())
                nextTurn = Clock::now() + turn;

            pollfd events { ConnectionNumber (connection), POLLIN, 0 };
            poll (&events, 1, 10);
        }
    }

    bool carryOutNext()
    {
        XEvent event;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (held.empty())
                return false;

            // The request is copied, not popped, so isQuiet still sees it pending while it is
            // being granted.
            event = held.front();
        }

        SlowWindowManager::CarriedOut done;

        if (event.type == MapRequest)
        {
            XMapWindow (connection, event.xmaprequest.window);
            done = { event.xmaprequest.window, true, 0, 0 };
        }
        else
        {
            const auto& request = event.xconfigurerequest;
            done = { request.window, false, request.width, request.height };
            XWindowChanges changes {};
            changes.x = request.x;
            changes.y = request.y;
            changes.width = request.width;
            changes.height = request.height;
            changes.border_width = request.border_width;
            changes.sibling = request.above;
            changes.stack_mode = request.detail;
            // Passing the client's value_mask applies only the fields it asked to change.
            XConfigureWindow (connection, request.window, (unsigned int) request.value_mask, &changes);
        }

        XSync (connection, False);

        const std::lock_guard<std::mutex> guard (lock);
        held.pop_front();
        log.push_back (done);
        lastActivity = Clock::now();
        return true;
    }

    bool isQuiet() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        // With a 100 ms turn, quiet means no held requests and more than 500 ms since the last one
        // was queued or granted.
        return held.empty() && Clock::now() - lastActivity > 5 * turn;
    }

    const std::chrono::milliseconds turn;
    Display* connection = nullptr;
    bool running = false;
    std::atomic<bool> stopping { false };
    std::thread thread;

    mutable std::mutex lock;
    std::deque<XEvent> held; // under lock
    std::vector<SlowWindowManager::CarriedOut> log; // under lock
    Clock::time_point lastActivity; // under lock
};

SlowWindowManager::SlowWindowManager (std::chrono::milliseconds turn)
    : loop (std::make_unique<Loop> (turn))
{
}

SlowWindowManager::~SlowWindowManager() = default;

bool SlowWindowManager::started() const
{
    return loop->running;
}

bool SlowWindowManager::isQuiet() const
{
    return loop->isQuiet();
}

std::vector<SlowWindowManager::CarriedOut> SlowWindowManager::carriedOut() const
{
    const std::lock_guard<std::mutex> guard (loop->lock);
    return loop->log;
}
} // namespace XDisplayAccess
