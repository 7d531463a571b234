#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace zandrel
{
/** The one crossing from the audio thread (and host threads) to the message thread of an
    instance.

    A writer on any thread only stores its values and raises its client's atomic flag; one
    timer on the message thread gives every flagged client its turn, and does nothing when no
    flag is raised. Nothing on the writer's side posts a message, allocates or locks.

    Clients connect and disconnect on any thread but the audio thread; the list is guarded by
    a lock the audio thread never takes.
*/
class MessageThreadBridge : private juce::Timer
{
public:
    /** Something that has work for the message thread now and then. */
    class Client
    {
    public:
        Client() = default;
        virtual ~Client();

        /** Any thread, real-time safe: deliver() runs at the bridge's next tick. */
        void requestDelivery() noexcept;

        /** The bridge this client is connected to; null before it connects. */
        MessageThreadBridge* getBridge() const noexcept { return bridge.load (std::memory_order_acquire); }

    protected:
        /** Message thread: the work asked for since the last turn. */
        virtual void deliver() = 0;

        /** Leaves the bridge. The class that implements deliver() calls it from its own
            destructor, so that no turn reaches a half-destroyed client. */
        void disconnect();

    private:
        friend class MessageThreadBridge;
        std::atomic<MessageThreadBridge*> bridge { nullptr };
        std::atomic<bool> pending { false };

        JUCE_DECLARE_NON_COPYABLE (Client)
    };

    /** A client that runs a function. */
    class Call final : public Client
    {
    public:
        explicit Call (std::function<void()> f)
            : function (std::move (f))
        {
        }

        ~Call() override { disconnect(); }

    private:
        void deliver() override { function(); }
        const std::function<void()> function;
    };

    /** How often the message thread looks for raised flags while anything crosses. */
    static constexpr int tickIntervalMs = 10;

    /** How often it looks once nothing has crossed for restAfterQuietTicks ticks; the first
        flag raised brings the short interval back. */
    static constexpr int restingTickIntervalMs = 40;
    static constexpr int restAfterQuietTicks = 50;

    MessageThreadBridge() = default;
    ~MessageThreadBridge() override;

    /** Looks at the client's flag from now on; a request it made before is kept. */
    void connect (Client& client);

    /** Parameters of the instance: their listeners hear, at a tick, the values the audio
        thread wrote into them, and their bound controls find this bridge through them. */
    void watchParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    /** Audio thread: a watched parameter took a value its listeners have not heard yet. */
    void parameterWrittenOnAudioThread() noexcept;

    /** The ticks begin; until then connected clients wait. While an instance's bridge ticks,
        the shared bridge takes its turns at those ticks instead of waking on its own. */
    void start();

    /** No further tick starts, and one under way has ended when this returns. Any thread. */
    void stop();

    /** One turn: the listeners of parameters the audio thread wrote hear their values, then
        every flagged client delivers, in the order they connected. False when nothing was
        flagged. Message thread. */
    bool deliverPending();

    /** True while it ticks at the resting interval. Message thread. */
    bool isResting() const noexcept { return isTimerRunning() && getTimerInterval() == restingTickIntervalMs; }

    /** Held by a host thread for a call that must not overlap a tick (a restore); a tick that
        finds it held leaves every flag raised for the next one. */
    juce::CriticalSection& getHostCallLock() noexcept { return hostCallLock; }

    /** The bridge of the instance a parameter belongs to, else the shared one. Message thread. */
    static MessageThreadBridge& forParameter (const juce::AudioProcessorParameter* parameter);

    /** The bridge of values and listeners that belong to no instance. Message thread. */
    static MessageThreadBridge& getShared();

    /** True on the message thread. Lock-free: reads the thread JUCE names its message thread
        without the lock MessageManager::isThisTheMessageThread takes. */
    static bool isMessageThread() noexcept;

private:
    void timerCallback() override;
    void paceTicks (bool anythingCrossed);
    void remove (Client& client);
    void stopTicking();
    void resumeOwnTicks();

    // How many bridges other than the shared one tick now.
    static std::atomic<int> instanceBridgesTicking;

    std::atomic<bool> anyPending { false };
    std::atomic<bool> parameterWritesPending { false };
    juce::CriticalSection clientsLock, hostCallLock;
    std::vector<Client*> clients;
    juce::Array<juce::AudioProcessorParameter*> watchedParameters;
    bool stopped = false;
    bool ticking = false;
    bool isShared = false;
    bool delivering = false;
    int quietTicks = 0;
    bool removedWhileDelivering = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadBridge)
};
} // namespace zandrel
