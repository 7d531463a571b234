#pragma once

#include "gui/Vellix_EmbeddedFontsLookAndFeel.h"

/** The editor-wide default look: dark grey pop-up menus with white text. As the default
    look it also serves the embedded faces to every font asked for by name. */
class Vellix_LookAndFeel : public Vellix_EmbeddedFontsLookAndFeel
{
public:
    Vellix_LookAndFeel();
    ~Vellix_LookAndFeel() override = default;
};
