#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The browser's text box: word-wrapping, in the regular browser font, gives up focus on
    return and escape, and shows a dimmed placeholder while empty (painted by the browser
    look-and-feel). The clear button's picture is set by whoever builds the browser's icons. */
class TextBar : public juce::TextEditor,
                public juce::AsyncUpdater
{
public:
    explicit TextBar (bool withClearButton);
    ~TextBar() override;

    void addPopupMenuItems (juce::PopupMenu&, const juce::MouseEvent*) override { }
    void performPopupMenuAction (int) override { }
    void resized() override;
    void handleAsyncUpdate() override;

    bool showPlaceholder = true;
    juce::String placeholderText;
    juce::ImageButton clearButton;

private:
    void textChangedInternally();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBar)
};
