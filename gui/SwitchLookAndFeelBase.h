#pragma once

#include "gui/StyleSheet2.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws an image switch from two pictures, one per state, stretched over the switch, and
    the learn badge while learning. Subclasses choose where the pictures come from. */
class SwitchLookAndFeelBase : public juce::LookAndFeel_V4,
                              public StyleSheet2
{
public:
    SwitchLookAndFeelBase() = default;
    ~SwitchLookAndFeelBase() override = default;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

    /** Exchanges the two pictures and remembers that the look is inverted. */
    void invert();

    /** The badge area of a switch of this size. */
    static juce::Rectangle<float> badgeAreaFor (int width, int height);

    bool inverted = false;
    juce::Image onImage;
    juce::Image offImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchLookAndFeelBase)
};

/** The orange rocker; subclasses take other pictures by overriding updateImages. */
class Vellix_RockerSwitchLookAndFeel : public SwitchLookAndFeelBase
{
public:
    Vellix_RockerSwitchLookAndFeel();

    /** Reloads both pictures and keeps an inversion. */
    virtual void updateImages();
};

class FXLockSwitchLookAndFeel : public SwitchLookAndFeelBase
{
public:
    FXLockSwitchLookAndFeel();
};

class FXOnOffSwitchLookAndFeel : public SwitchLookAndFeelBase
{
public:
    FXOnOffSwitchLookAndFeel();
};

/** Pictures of one cross-modulation LFO wave shape, chosen by the shape's number (0 to 7);
    any other number leaves the look without pictures. */
class WaveformToggleButtonLookAndFeel : public SwitchLookAndFeelBase
{
public:
    explicit WaveformToggleButtonLookAndFeel (int waveType);
};

/** Rows 0 (on) and 1 (off) of the four-row square push-button picture. */
class Vellix_SquarePushSwitchLookAndFeel : public Vellix_RockerSwitchLookAndFeel
{
public:
    Vellix_SquarePushSwitchLookAndFeel();
    void updateImages() override;
};

class Vellix_RetriggerSwitchLookAndFeel : public Vellix_RockerSwitchLookAndFeel
{
public:
    Vellix_RetriggerSwitchLookAndFeel();
    void updateImages() override;
};

class Vellix_SyncSwitchLookAndFeel : public Vellix_RockerSwitchLookAndFeel
{
public:
    Vellix_SyncSwitchLookAndFeel();
    void updateImages() override;
};

/** The rocker pictures; unlike its base it does not keep an inversion when reloading. */
class Vellix_OnOffRockerSwitchLookAndFeel : public Vellix_RockerSwitchLookAndFeel
{
public:
    void updateImages() override;
};
