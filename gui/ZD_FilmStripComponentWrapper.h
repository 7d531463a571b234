#pragma once

#include "gui/FilmStripImage.h"
#include "gui/SliderAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A film-strip control that holds its own binding. */
class ZD_FilmStripComponentWrapper : public FilmStripImage
{
public:
    using FilmStripImage::FilmStripImage;
    ~ZD_FilmStripComponentWrapper() override;

    /** Shows the control in the parent and binds it, with the tree's undo, to the parameter
        of this identifier; an identifier the tree does not know leaves it unbound. */
    void init (juce::Component* parent, juce::AudioProcessorValueTreeState& tree, juce::String parameterID);

    std::unique_ptr<zandrel::gui::SliderAttachment> attachment;
};
