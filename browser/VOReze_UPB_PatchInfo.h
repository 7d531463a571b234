#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** A value of the patch information panel on a flat box sized to its text; one line is cut
    with "..." when it does not fit. */
class InfoLabel : public juce::Label
{
public:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Width of the box behind the text: 0 for no text, else (text width + 10) times the
        browser font multiplier. */
    float returnBackgroundWidth() const;

    /** Where a one-line text is drawn: the bounds less the top, bottom and left insets. */
    juce::Rectangle<int> singleLineTextArea() const;

    /** The one-line text shown in `width` pixels for a text `textWidth` pixels wide. */
    static juce::String shortenedText (const juce::String& text, int width, int textWidth);

    std::function<void()> onMouseEnter, onMouseExit;
    bool hoverEnabled = false;
    bool multiLine = false;
    bool hideText = false;
};

/** A heading with a bar under its left 80 %. */
class UnderlinedLabel : public juce::Label
{
public:
    void paint (juce::Graphics&) override;
};

/** The selected patch's name, author, notes and tags in the browser's top band. Notes that
    do not fit their line open a larger box over the tags while the pointer rests on them.
    Entries leaving the library leave it as it is: it shows the current patch, which still
    plays when its own entry is deleted. Message thread only. */
class VOReze_UPB_PatchInfo : public juce::Component,
                             public juce::AsyncUpdater,
                             public VOReze_UPB_MDL_Manager::Listener
{
public:
    explicit VOReze_UPB_PatchInfo (VOReze_UPB_MDL_Manager* library);
    ~VOReze_UPB_PatchInfo() override;

    void setDisplay (const juce::ValueTree& entry);
    void clearDisplay();
    void refreshLabels();

    void nodeSelected (juce::ValueTree& entry) override;
    void handleAsyncUpdate() override { refreshLabels(); }
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numTags = 20;

    /** The tags an entry shows, in order: category, the combined types, types0..9 and
        timbres0..9 that are present; commas removed, trimmed; at most twenty. */
    static juce::StringArray tagsOf (const juce::ValueTree& entry);

    /** Tag boxes along one line from x: each as wide as its background plus a 10-pixel gap
        (the first without), moved off the panel once one does not fit. */
    static std::vector<juce::Rectangle<int>> layoutTags (const std::vector<float>& backgroundWidths, int width, int height);

    bool isNotesOverlayOpen() const noexcept { return notesOverlayOpen; }

    VOReze_UPB_MDL_Manager* metadataLibrary;
    UnderlinedLabel nameHeading;
    InfoLabel nameLabel;
    UnderlinedLabel authorHeading;
    InfoLabel authorLabel;
    UnderlinedLabel notesHeading;
    InfoLabel notesLabel;
    InfoLabel notesOverlay;
    UnderlinedLabel tagsHeading;
    std::array<InfoLabel, numTags> tagLabels;

private:
    void initDisplay (UnderlinedLabel& heading, InfoLabel& value, const juce::String& title);
    bool notesTooWide() const;
    void showNotesOverlay (bool show);

    bool notesOverlayOpen = false;
};
