#pragma once

#include "gui/MidiMappable_GUI_Base.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider that paints itself as one frame of a vertical film strip (frame 0 at the top)
    and draws its own learn badge while learning. Message thread only. */
class FilmStripImage : public juce::Slider,
                       public zandrel::gui::MidiMappable_GUI_Base
{
public:
    /** The flag is not used: strips are always vertical. */
    FilmStripImage (juce::Image strip, int numFrames, bool = false);
    ~FilmStripImage() override;

    void paint (juce::Graphics&) override;
    /** An arrow key moves the value as a gesture of its own. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The frame shown for the current value; ImageStrip::noFrame when there is none. */
    int getFrameToShow();

    /** Where the badge goes for a control of this style and size; empty for no badge. */
    static juce::Rectangle<float> badgeAreaFor (SliderStyle style, int width, int height);
    static float badgeFontHeightFor (SliderStyle style, juce::Rectangle<float> area);

    int numFrames;
    juce::Image image;
    float frameWidth;
    float frameHeight;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripImage)
};
