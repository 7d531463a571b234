#include "browser/VOReze_UPB_Alert.h"

#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"

VOReze_UPB_Alert::VOReze_UPB_Alert (juce::Component* parentComponent,
                                    std::function<void (int)> callbackToUse,
                                    const juce::String& titleText,
                                    const juce::String& messageText,
                                    const juce::String& button1Text,
                                    const juce::String& button2Text,
                                    const juce::String& button3Text,
                                    bool parentWasHidden,
                                    bool withProgressBar,
                                    bool withTextBox)
    : VOReze_NotificationComponent (parentComponent, titleText, messageText, parentWasHidden)
    , callback (std::move (callbackToUse))
    , hasProgressBar (withProgressBar)
    , hasTextBox (withTextBox)
{
    initButton (button1, button1Text, 0);
    initButton (button2, button2Text, 1);
    initButton (button3, button3Text, 2);
}

VOReze_UPB_Alert::~VOReze_UPB_Alert()
{
    cancelPendingUpdate();
    textBox.reset();
    progressBar.reset();
}

void VOReze_UPB_Alert::initButton (juce::TextButton& button, const juce::String& text, int index)
{
    if (text.isEmpty())
        return;

    const auto name = "b" + juce::String (index + 1);
    button.setButtonText (text);
    button.setName (name);
    button.setComponentID (name);
    addAndMakeVisible (button);
    button.onClick = [this, index]
    { buttonPressed (index); };
}

void VOReze_UPB_Alert::buttonPressed (int index)
{
    if (hasTextBox && textBox != nullptr && onTextEntered != nullptr)
        onTextEntered (textBox->getText());

    if (callback != nullptr)
        callback (index);

    hide();
}

void VOReze_UPB_Alert::setTextBox (std::unique_ptr<juce::TextEditor> box)
{
    textBox = std::move (box);

    if (textBox != nullptr)
        addAndMakeVisible (*textBox);

    resized();
}

void VOReze_UPB_Alert::show()
{
    // Focus can only go to a component on screen; the host may not show the browser yet.
    const auto takeFocus = parent != nullptr && parent->isShowing();

    if (takeFocus)
        focusBefore = getCurrentlyFocusedComponent();

    tookFocus = tookFocus || takeFocus;

    enterModalState (takeFocus, nullptr, false);
    setVisible (true);
    toFront (takeFocus);
}

void VOReze_UPB_Alert::hide()
{
    cancelPendingUpdate();
    const auto hadFocus = hasKeyboardFocus (true);
    exitModalState (1);
    setVisible (false);
    restoreParentVisibility();

    // Hidden, the alert would hand the keys to the first component of its parent that takes
    // them (a text box of the browser, which keeps the editor's key commands from them): they
    // go back where they were. Where that component is gone (deleted, or off screen) they go
    // to the key holder, which passes the editor's keys on; with no component holding them,
    // a host's or the Standalone's window would get them and not the editor. That is so too
    // when they left the alert while it showed (the component holding them went and its
    // parent handed them on), unless another alert or menu still up holds them.
    const auto* stillModal = getCurrentlyModalComponent();
    const auto anotherHoldsThem = stillModal != nullptr && stillModal != this && stillModal->isShowing();

    if (hadFocus || (tookFocus && ! anotherHoldsThem))
    {
        auto* holder = keyHolder != nullptr ? keyHolder() : nullptr;

        if (focusBefore != nullptr && focusBefore->isShowing())
            focusBefore->grabKeyboardFocus();
        else if (holder != nullptr && holder->isShowing())
            holder->grabKeyboardFocus();
        else
            unfocusAllComponents();
    }

    finish();
}

void VOReze_UPB_Alert::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        lf->drawZD_Alert (g, getLocalBounds(), title, message);
}

void VOReze_UPB_Alert::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto m = UPB_StyleSheet::fontSizeMultiplier;
    const auto trunc = [] (double v)
    { return (int) v; };

    auto bw = trunc (0.5 * w);
    auto bh = trunc (0.5 * h);
    auto x0 = (w - bw) / 2;
    auto y0 = (h - bh) / 2;

    if (m != 1.0f)
    {
        const auto scaledW = trunc (bw * (double) m);
        const auto scaledH = trunc (bh * (double) m);
        x0 += (bw - scaledW) / 2;
        y0 += (bh - scaledH) / 2;
        bw = scaledW;
        bh = scaledH;
    }

    alertBox = { x0, y0, bw, bh };

    const juce::Rectangle<int> partArea (x0 + trunc (0.2375 * bw), 0, trunc (0.525 * bw), trunc (0.125 * bh));

    if (hasProgressBar && progressBar != nullptr)
    {
        progressBar->setBounds (partArea.withY (y0 + trunc (0.4375 * bh)));
        return;
    }

    if (hasTextBox && textBox != nullptr)
        textBox->setBounds (partArea.withY (y0 + trunc (0.5875 * bh)));

    const auto y = y0 + trunc (0.7875 * bh);
    const auto rh = trunc (0.125 * bh);
    const auto visible2 = button2.isVisible();
    const auto visible3 = button3.isVisible();

    if (visible2 && visible3)
    {
        juce::Rectangle<int> row (x0, y, bw, rh);
        const auto slotWidth = trunc (bw * 0.33333);

        for (auto* b : { &button1, &button2, &button3 })
        {
            auto slot = row.removeFromLeft (juce::jmin (slotWidth, row.getWidth()));
            slot = { slot.getX() + 10, slot.getY(), juce::jmax (0, slot.getWidth() - 20), slot.getHeight() };
            const auto width = b->getBestWidthForHeight (rh);
            b->setBounds (juce::Rectangle<int> (width, rh).withCentre (slot.getCentre()));
        }
    }
    else if (visible2)
    {
        const auto widthFor = [&] (juce::TextButton& b)
        { return juce::jmax (0, getLookAndFeel().getTextButtonWidthToFitText (b, rh)); };

        button1.setBounds (x0 + trunc (0.3375 * bw), y, widthFor (button1), rh);
        button2.setBounds (x0 + trunc (0.5375 * bw), y, widthFor (button2), rh);
    }
    else
    {
        button1.setBounds (x0 + trunc (0.4375 * bw), y, trunc (0.125 * bw), rh);
    }
}
