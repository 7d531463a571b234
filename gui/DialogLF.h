#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel::gui
{
/** Look of the settings dialog: Oswald labels and buttons, Sintony pop-up menus, gradient
    buttons, orange accents. */
class DialogLF : public juce::LookAndFeel_V4
{
public:
    DialogLF();
    ~DialogLF() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawAsHighlighted, bool shouldDrawAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    /** A menu without a parent of its own opens inside the window of the component it belongs
        to: as a window of its own on the desktop, a window manager may stack it behind the
        dialog's window, where it cannot be seen or chosen from. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    juce::Font getOswaldFont() const;

    const juce::Colour accentColour { 0xfffe5000 };
    const juce::Colour backgroundColour { 0xff1f201f };
};
} // namespace zandrel::gui
