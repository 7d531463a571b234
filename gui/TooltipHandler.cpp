/*
 * Runs the editable value pop-up. Mouse presses and drags under the root show the touched
 * control's value, while parameter changes from any thread raise flags in a published client table
 * that a message-thread drain timer collects and shows in change order. A shown tip arms after a
 * short delay unless the mouse is down; once armed, or on mouse up, the hide timer starts, and the
 * tip does not hide while its label is being edited. Typed text goes through the parameter's own
 * reader, or else cleanTypedValue, before TooltipClient::sendUpdate sets the value.
 */
#include "gui/TooltipHandler.h"

#include "layout/Vellix_EditorGeometry.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ReadoutPrecision.h"

#include <algorithm>

namespace zandrel::gui
{
//==============================================================================
juce::Point<int> TooltipClient::getTipPosition()
{
    if (ownerComponent == nullptr)
        return {};

    // The tip's corner goes 40 pixels right of and below the owner's centre; for example, a 60 ×
    // 60 owner gives (70, 70).
    return { ownerComponent->getWidth() / 2 + 40, ownerComponent->getHeight() / 2 + 40 };
}

juce::String TooltipClient::getTipContents()
{
    if (parameter != nullptr)
        return ReadoutPrecision::withUnit (parameter->getText (parameter->getValue(), 6), parameter->getLabel());

    if (! propertyID.isNull() && propertyTree.isValid())
        return propertyTree[propertyID].toString();

    return {};
}

void TooltipClient::sendUpdate (juce::String text)
{
    if (parameter != nullptr)
    {
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        return;
    }

    if (! propertyID.isNull() && propertyTree.isValid())
        propertyTree.setProperty (propertyID, text.getFloatValue(), nullptr);
}

//==============================================================================
TooltipHandler::Tip::Tip()
{
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (true, false, false);
    label.setFont (juce::Font ("Sintony", 10.0f, juce::Font::plain));
    addAndMakeVisible (label);
}

void TooltipHandler::Tip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 1.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds, 1.0f, 2.0f);
}

void TooltipHandler::Tip::resized() { label.setBounds (getLocalBounds()); }

void TooltipHandler::Tip::setFontHeight (int height)
{
    label.setFont (label.getFont().withHeight ((float) height));
}

//==============================================================================
TooltipHandler::TooltipHandler (juce::Component* rootComponent, juce::AudioProcessorValueTreeState* parameterTree, std::unique_ptr<juce::LookAndFeel> look)
    : root (rootComponent)
    , tree (parameterTree)
    , tipLook (std::move (look))
{
    // The look is owned here, so it must be detached before tipLook is destroyed; the destructor
    // does this first.
    tip.setLookAndFeel (tipLook.get());

    if (tree != nullptr)
    {
        // Only children of type PARAM with an id are listened to. The list is kept so the
        // destructor removes exactly these listeners.
        for (const auto& child : tree->state)
            if (child.hasType ("PARAM") && child.hasProperty ("id"))
                listenedParameters.add (child["id"].toString());

        for (const auto& id : listenedParameters)
            tree->addParameterListener (id, this);
    }

    if (root != nullptr)
    {
        root->addChildComponent (tip);
        root->addMouseListener (this, true);
        root->addComponentListener (this);
    }

    tip.label.onTextChange = [this]
    { typedValueEntered(); };
    armTimer.callback = [this]
    {
        armed();
        // Returning true makes the zandrel::Timer stop after this one shot.
        return true;
    };
    drainTimer.callback = [this]
    {
        drainChangedClients();
        // The timer keeps running while drains find changes and stops at the first drain that
        // finds none; the exchange clears the flag for the next round.
        return ! std::exchange (drainFoundChanges, false);
    };

    // The instance's bridge when the tree belongs to one.
    auto* firstParameter = tree != nullptr && ! listenedParameters.isEmpty() ? tree->getParameter (listenedParameters[0]) : nullptr;
    // With no tree or no PARAM children, forParameter receives nullptr.
    zandrel::MessageThreadBridge::forParameter (firstParameter).connect (drainRequest);
}

TooltipHandler::~TooltipHandler()
{
    tip.setLookAndFeel (nullptr);
    // The timers stop before the listeners are removed, so no callback runs against a
    // half-destroyed handler.
    drainTimer.stopTimer();
    armTimer.stopTimer();
    stopTimer();

    if (tree != nullptr)
        for (const auto& id : listenedParameters)
            tree->removeParameterListener (id, this);

    // The root outlives the handler: it must not call back into it afterwards.
    if (root != nullptr)
    {
        root->removeMouseListener (this);
        root->removeComponentListener (this);
        root->removeChildComponent (&tip);
    }

    // Unpublishes the table; the tables themselves are freed afterwards with the tables member.
    clientTable.store (nullptr);
}

void TooltipHandler::registerAllClients()
{
    if (root == nullptr)
        return;

    // Each call builds a fresh table instead of changing the published one, which other threads
    // may be reading.
    auto table = std::make_unique<ClientTable>();

    std::function<void (juce::Component&)> walk = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // Clients bound only to a property are left out, since only parameter changes look the
            // table up.
            if (auto* client = dynamic_cast<TooltipClient*> (child); client != nullptr && client->parameter != nullptr)
            {
                auto entry = std::make_unique<Entry>();
                entry->client = client;
                entry->owner = client->ownerComponent;
                // One parameter can drive several clients, so each ID maps to a list; the entries
                // vector owns them.
                table->byParameter[client->parameter->getParameterID()].push_back (entry.get());
                table->entries.push_back (std::move (entry));
            }

            // The walk continues into a client's own children, so nested clients are found too.
            walk (*child);
        }
    };

    walk (*root);
    // Message thread -> any thread that changes parameters: the table is complete before it is seen.
    clientTable.store (table.get(), std::memory_order_release);
    // Older tables are kept rather than freed, because parameterChanged on another thread may
    // still be using one it loaded before this store.
    tables.push_back (std::move (table));
}

TooltipClient* TooltipHandler::findBoundClient (juce::Component* component) const
{
    auto* client = dynamic_cast<TooltipClient*> (component);
    return client != nullptr && client->isBound() ? client : nullptr;
}

void TooltipHandler::showTipForClient (TooltipClient* client)
{
    if (client == nullptr || root == nullptr)
        return;

    // The tip is made visible before the empty-text check, so an empty text leaves the previous
    // text and bounds showing.
    tip.setVisible (true);
    tip.toFront (false);

    const auto text = client->getTipContents();

    if (text.isEmpty())
        return;

    auto position = client->getTipPosition();

    if (client->ownerComponent != nullptr)
        position = root->getLocalPoint (client->ownerComponent, position);

    // The width is the text width plus 20%, at least minimumWidth. For example, 50 px of text
    // gives 60, and 30 px gives 36, raised to 45.
    const auto textWidth = (int) std::ceil (tip.label.getFont().getStringWidthFloat (text));
    const auto width = juce::jmax (minimumWidth, (int) (textWidth * 1.2));
    auto bounds = juce::Rectangle<int> (position.x, position.y, width, getTipHeight());
    // The constrainer moves the box back inside the root when its position near a right or bottom
    // edge would push it out.
    constrainer.checkBounds (bounds, tip.getBounds(), root->getLocalBounds(), false, false, false, false);
    tip.setBounds (bounds);

    tip.label.setText (text, juce::dontSendNotification);
    currentClient = client;
    armedClient = client;

    // While the mouse is down no arming starts; mouseUp starts the hide timer instead.
    if (! mouseIsDown.load())
    {
        armPending = true;
        // Until armed, parameterChanged ignores every other client, so a burst of changes
        // elsewhere cannot pull the tip away during the first 200 ms.
        armTimer.startTimer (armDelayMs);
    }
}

void TooltipHandler::armed()
{
    armTimer.stopTimer();
    armPending = false;

    // Only a tip still visible once armed gets the hide timer.
    if (tip.isVisible())
        startTimer (timeoutMs);
}

void TooltipHandler::timerCallback()
{
    // While the user types, the timer keeps firing at the same interval and tries again.
    if (! tip.label.isBeingEdited())
        hideTip();
}

void TooltipHandler::hideTip()
{
    tip.setVisible (false);
    stopTimer();
}

void TooltipHandler::prePatchChange (VOReze_UniversalPatchManager*) { suppressed = true; }
void TooltipHandler::patchChanged (VOReze_UniversalPatchManager*) { suppressed = false; }

void TooltipHandler::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The font is half the tip height; for example, a 1000-pixel root gives 40-pixel tips and
    // 20-pixel text.
    if (&component == root && wasResized)
        tip.setFontHeight ((int) (getTipHeight() * 0.5));
}

int TooltipHandler::getTipHeight()
{
    // For example, a 600-pixel root gives 24, below 30, so the minimum of 30 is used.
    return juce::jmax (minimumHeight, root != nullptr ? (int) (root->getHeight() * 0.04) : 0);
}

void TooltipHandler::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread (host automation, the audio thread, the message thread): flags only.
    if (suppressed.load() || mouseIsDown.load())
        return;

    // The acquire pairs with the release in registerAllClients, so the entries are seen fully
    // built.
    const auto* table = clientTable.load (std::memory_order_acquire);

    if (table == nullptr)
        return;

    const auto found = table->byParameter.find (parameterID);

    if (found == table->byParameter.end())
        return;

    // Read once, so every entry for this change sees the same choice.
    const auto holdToCurrent = armPending.load();
    const auto* current = armedClient.load();

    for (auto* entry : found->second)
    {
        if (holdToCurrent && entry->client != current)
            continue;

        // One counter shared by all parameters orders changes across them, so the drain can sort
        // by it.
        entry->stamp.store (++changeCounter);
        // Any thread -> message thread: the drain timer collects the raised flag.
        entry->pending.store (true, std::memory_order_release);
        drainRequest.requestDelivery();
    }
}

void TooltipHandler::drainChangedClients()
{
    const auto* table = clientTable.load (std::memory_order_acquire);

    if (table == nullptr)
        return;

    std::vector<std::pair<juce::uint64, Entry*>> changed;

    // The exchange clears each flag as it is read, so a change raised after this point waits for
    // the next drain instead of being lost.
    for (const auto& entry : table->entries)
        if (entry->pending.exchange (false, std::memory_order_acquire))
            changed.emplace_back (entry->stamp.load(), entry.get());

    // The flag accumulates until the drain timer's callback reads and clears it. The flags are
    // already cleared when the editing check below returns, so changes made while typing are not
    // shown later.
    drainFoundChanges = drainFoundChanges || ! changed.empty();
    // The table holds entries in registration order, not change order, so the stamps restore
    // change order.
    std::sort (changed.begin(), changed.end(), [] (const auto& a, const auto& b)
               { return a.first < b.first; });

    // A refresh would close the text box and throw the typing away; the value typed shows
    // when it is entered.
    if (tip.label.isBeingEdited())
        return;

    // The newest change is shown last, so it decides what stays on screen.
    for (const auto& [stamp, entry] : changed)
        if (entry->owner != nullptr && entry->owner->isShowing())
            showTipForClient (entry->client);
}

void TooltipHandler::mouseDown (const juce::MouseEvent& e)
{
    if (auto* client = findBoundClient (e.eventComponent))
    {
        // Only a press on a bound client counts as mouse down; it holds back arming and
        // parameter-driven tips until mouseUp.
        mouseIsDown = true;
        showTipForClient (client);
        return;
    }

    // Clicks on the tip itself, such as to edit its label, keep it open; any other click hides it.
    if (e.eventComponent == &tip || tip.isParentOf (e.eventComponent))
        return;

    hideTip();
}

void TooltipHandler::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* client = findBoundClient (e.eventComponent))
        showTipForClient (client);
}

void TooltipHandler::mouseUp (const juce::MouseEvent& e)
{
    // Only a release on a bound client clears mouseIsDown and starts the hide timer.
    if (findBoundClient (e.eventComponent) == nullptr)
        return;

    mouseIsDown = false;

    if (tip.isVisible())
        startTimer (timeoutMs);
}

juce::String TooltipHandler::cleanTypedValue (const juce::String& typed)
{
    // A note length names no number: "8th" on a level is not 8.
    if (TypedNumbers::isMusicalValue (typed))
        return {};

    juce::String kept;

    // Letters are dropped, so a unit beside a number leaves just the number; for example, "-12 dB"
    // becomes "-12 " and then "-12".
    for (auto c : typed)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            kept << juce::String::charToString (c);

    // Trimming removes the spaces left between a number and a dropped unit, which would otherwise
    // fail the check below.
    kept = kept.trim();

    // One decimal number and nothing else: an optional sign, digits with at most one point.
    auto digits = 0, points = 0;

    for (int i = 0; i < kept.length(); ++i)
    {
        const auto c = kept[i];

        // A sign counts only in first place, and any inner space or sign fails: "1 000" and "3-4"
        // both give an empty string.
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else if (! ((c == '-' || c == '+') && i == 0))
            return {};
    }

    // "." alone has no digit and "1.2.3" has two points, so both give an empty string.
    return digits > 0 && points <= 1 ? kept : juce::String();
}

void TooltipHandler::typedValueEntered()
{
    // showTipForClient sets the label text without notification, so this runs only for user edits.
    if (currentClient == nullptr)
        return;

    // The parameter's own reader first, as a host's typed text is read ("2k", "250 ms",
    // "1/4 t", "E4"); only a text it finds no value in is cut down to a number.
    const auto typed = tip.label.getText().trim();
    // A client bound only to a property has no parameter, so its text is always cleaned down to a
    // number.
    const auto readAsTyped = currentClient->parameter != nullptr
        && ProcessorParameterBase::readTypedValue (currentClient->parameter, typed).has_value();
    const auto text = readAsTyped ? typed : cleanTypedValue (typed);

    // A lock keeps typed values out as it keeps drags out; the pop-up then shows the value
    // the parameter still holds.
    if (text.isNotEmpty() && ! ProcessorParameterBase::isLocked (currentClient->parameter))
        currentClient->sendUpdate (text);

    // Showing again reads the value back, so the tip shows the value as it now stands, including
    // when nothing was sent.
    showTipForClient (currentClient);

    // The hide timer starts here because showTipForClient may have left the tip waiting on its arm
    // delay.
    if (tip.isVisible())
        startTimer (timeoutMs);
}
} // namespace zandrel::gui
