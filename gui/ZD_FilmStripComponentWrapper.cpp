/*
 * A film-strip control that owns its slider attachment and binds itself to a parameter on init.
 */
#include "gui/ZD_FilmStripComponentWrapper.h"

ZD_FilmStripComponentWrapper::~ZD_FilmStripComponentWrapper()
{
    // The binding is released first thing in the destructor, before any member or base is torn
    // down.
    attachment.reset();
}

void ZD_FilmStripComponentWrapper::init (juce::Component* parent, juce::AudioProcessorValueTreeState& tree, juce::String parameterID)
{
    if (parent != nullptr)
        parent->addAndMakeVisible (this);

    setName (parameterID);

    if (auto* parameter = tree.getParameter (parameterID); parameter != nullptr)
    {
        auto replacement = std::make_unique<zandrel::gui::SliderAttachment> (parameter, *this, tree.undoManager, false, true);
        // The new attachment exists before the old one is swapped out and destroyed. An unknown
        // identifier keeps any earlier binding, though the name is still changed.
        std::swap (attachment, replacement);
    }
}
