#pragma once

#include "gui/Timer.h"
#include "parameters/MessageThreadBridge.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zandrel::gui
{
/** Carried by every control that can show the value pop-up: says what the control stands for
    (a host parameter, or else a value-tree property), where the pop-up goes and what it says,
    and takes a typed value back. */
class TooltipClient
{
public:
    explicit TooltipClient (juce::Component& owner)
        : ownerComponent (&owner)
    {
    }
    virtual ~TooltipClient() = default;

    /** Where the pop-up's top left corner goes, in the owner's coordinates. */
    virtual juce::Point<int> getTipPosition();

    /** The value text with its unit; empty when the client is bound to nothing. */
    virtual juce::String getTipContents();

    /** Sets the bound value from a typed text: one the pop-up shows, or one cleaned to a number. */
    virtual void sendUpdate (juce::String text);

    bool isBound() const { return parameter != nullptr || propertyTree.isValid(); }

    juce::Component* ownerComponent = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::Identifier propertyID;
    juce::ValueTree propertyTree;
};

/** The editable value pop-up of one editor. It hears every mouse event inside the root
    component and every parameter change from any thread, and shows the touched or changed
    control's value beside it; typing a number into it sets the value.

    Threads: parameterChanged and prePatchChange may run on any thread (the audio thread
    among them); they only read atomics and an immutable client table and raise per-client
    flags, which a message-thread timer collects every 123 ms while any are raised. Everything
    else runs on the message thread.
*/
class TooltipHandler : public juce::MouseListener,
                       private juce::Timer,
                       public juce::AudioProcessorValueTreeState::Listener,
                       public VOReze_UniversalPatchManager::Listener,
                       public juce::ComponentListener
{
public:
    static inline const juce::Identifier TimeoutLength { "TimeoutLength" };

    static constexpr int drainIntervalMs = 123;
    static constexpr int armDelayMs = 200;

    /** The pop-up: a label editable on a single click, in a rounded, outlined box. */
    class Tip : public juce::Component
    {
    public:
        Tip();
        void paint (juce::Graphics&) override;
        void resized() override;
        void setFontHeight (int height);

        juce::Label label;
    };

    TooltipHandler (juce::Component* root, juce::AudioProcessorValueTreeState* tree, std::unique_ptr<juce::LookAndFeel> tipLook);
    ~TooltipHandler() override;

    /** Enters every bound-to-a-parameter client below the root into the table that parameter
        changes look up. Message thread, after the editor's components exist; may be called
        again after components were added. */
    void registerAllClients();

    virtual void showTipForClient (TooltipClient* client);
    virtual void hideTip();

    void prePatchChange (VOReze_UniversalPatchManager*) override;
    void patchChanged (VOReze_UniversalPatchManager*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    virtual int getTipHeight();

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The hide time-out in milliseconds. */
    void setTimeout (int milliseconds) { timeoutMs = juce::jmax (0, milliseconds); }
    int getTimeout() const noexcept { return timeoutMs; }

    /** The time-out that a `TimeoutLength` setting index gives. */
    static int timeoutForSetting (int index) { return index * 1000 + 1000; }

    juce::Font getTipFont() const { return tip.label.getFont(); }
    Tip& getTip() noexcept { return tip; }
    TooltipClient* getCurrentClient() const noexcept { return currentClient; }

    /** Collects the clients whose parameters changed and shows them; the drain timer's work,
        callable directly. Message thread. */
    void drainChangedClients();

    /** The text a typed entry is reduced to before it is applied, or an empty string when it
        is no number: letters are dropped, the rest must be one decimal number. A musical value
        ("8th", "1/4") is none. */
    static juce::String cleanTypedValue (const juce::String& typed);

protected:
    juce::Component* root = nullptr;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    TooltipClient* currentClient = nullptr;
    std::unique_ptr<juce::LookAndFeel> tipLook;
    juce::ComponentBoundsConstrainer constrainer;

private:
    /** One client in the table; the flag is raised by any thread, collected on the message thread. */
    struct Entry
    {
        TooltipClient* client = nullptr;
        juce::Component::SafePointer<juce::Component> owner;
        std::atomic<bool> pending { false };
        std::atomic<juce::uint64> stamp { 0 };
    };

    /** Built on the message thread, then published whole and never changed, so a reader on
        another thread never sees it half filled. */
    struct ClientTable
    {
        std::vector<std::unique_ptr<Entry>> entries;
        std::map<juce::String, std::vector<Entry*>> byParameter;
    };

    void timerCallback() override;
    void typedValueEntered();
    void armed();
    TooltipClient* findBoundClient (juce::Component*) const;

    zandrel::Timer armTimer, drainTimer;

    // Any thread -> message thread: a raised flag starts the drain timer at the bridge's next
    // tick; the timer stops at the first drain that finds nothing.
    zandrel::MessageThreadBridge::Call drainRequest { [this]
                                                      {
                                                          if (! drainTimer.isTimerRunning())
                                                              drainTimer.startTimer (drainIntervalMs);
                                                      } };
    std::atomic<bool> armPending { false };
    std::atomic<TooltipClient*> armedClient { nullptr };
    std::atomic<bool> mouseIsDown { false };
    std::atomic<bool> suppressed { false };
    std::atomic<juce::uint64> changeCounter { 0 };
    std::atomic<ClientTable*> clientTable { nullptr };
    bool drainFoundChanges = false;
    std::vector<std::unique_ptr<ClientTable>> tables; // kept until the handler goes: readers may still hold one
    juce::StringArray listenedParameters;

    int minimumWidth = 45;
    int minimumHeight = 30;
    int timeoutMs = 2000;

    Tip tip;

    JUCE_DECLARE_NON_COPYABLE (TooltipHandler)
};
} // namespace zandrel::gui
