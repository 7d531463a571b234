/*
 * Paints the selected patch's name, author, notes and tags as labels on flat boxes sized to their
 * text, placed by fractions of the panel. A manager notification for a selected entry refills
 * every label and lays the panel out again, because tag widths follow their text. Tags run along
 * one line, and those that overflow are moved off the panel. Hovering over notes wider than their
 * label shows a taller overlay with the notes over the tags area, and the tags stay hidden until
 * the pointer leaves.
 */
#include "browser/VOReze_UPB_PatchInfo.h"

#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/PatchBrowserIDs.h"

void InfoLabel::mouseEnter (const juce::MouseEvent&)
{
    // The callbacks run only when hoverEnabled is set and a callback is assigned. In this panel
    // only the notes label turns hovering on.
    if (hoverEnabled && onMouseEnter != nullptr)
        onMouseEnter();
}

void InfoLabel::mouseExit (const juce::MouseEvent&)
{
    if (hoverEnabled && onMouseExit != nullptr)
        onMouseExit();
}

float InfoLabel::returnBackgroundWidth() const
{
    if (getText().isEmpty())
        return 0.0f;

    return (getFont().getStringWidthFloat (getText()) + 10.0f) * UPB_StyleSheet::fontSizeMultiplier;
}

juce::String InfoLabel::shortenedText (const juce::String& text, int width, int textWidth)
{
    // Example: 20 characters measuring 200 pixels, shown in 50 pixels, average 10 pixels each. So
    // 5 fit, and the first 2 are kept before "...". When fewer than four characters fit, only the
    // dots remain. Text that already fits is returned unchanged, and empty text always fits.
    if (width >= textWidth)
        return text;

    const auto average = text.length() > 0 ? textWidth / text.length() : 0;
    const auto fits = average > 0 ? (int) ((float) width / (float) average) : 0;

    if (average == 0 || fits < 4)
        return "...";

    return text.substring (0, fits - 3) + "...";
}

juce::Rectangle<int> InfoLabel::singleLineTextArea() const
{
    // A box is as wide as its text plus the left inset, rounded down: the right inset is the
    // part a tag may need, or its text would lose its last letters to an ellipsis.
    const auto border = getBorderSize();
    return getLocalBounds().withTrimmedLeft (border.getLeft()).withTrimmedTop (border.getTop()).withTrimmedBottom (border.getBottom());
}

void InfoLabel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The box is black unless the look-and-feel is the browser's own, in which case its background
    // is used, lightened.
    auto box = juce::Colours::black;

    if (auto* look = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        box = look->getStyleSheet().getBackgroundColour().brighter (0.1f);

    g.setColour (box);
    // The box is drawn before the hideText check, so a notes label hidden under the overlay still
    // draws its box.
    g.fillRect (0.0f, 0.15f * h, returnBackgroundWidth(), 0.7f * h);

    if (hideText)
        return;

    g.setColour (findColour (juce::Label::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));

    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (getFont());
    const auto border = getBorderSize();

    if (multiLine)
    {
        // The text gets the lower 85 % of the height, less the insets, and as many lines as whole
        // font heights fit there, at least one. At 100 pixels high with a 15-pixel font and no
        // insets, that is 85 pixels and 5 lines.
        const auto lower = (int) (0.85f * h);
        const juce::Rectangle<int> area (border.getLeft(), getHeight() - lower + border.getTop(),
                                         getWidth() - border.getLeftAndRight(), lower - border.getTopAndBottom());
        g.drawFittedText (getText(), area, getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / getFont().getHeight())), 1.0f);
    }
    else
    {
        // The cut is judged against the full label width, though the text is then drawn in the
        // area less the left inset.
        const auto textWidth = (int) std::ceil (getFont().getStringWidthFloat (getText()));
        g.drawFittedText (shortenedText (getText(), getWidth(), textWidth), singleLineTextArea(),
                          getJustificationType(), 1, 1.0f);
    }

    g.setColour (findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (getLocalBounds(), 1);
    juce::ignoreUnused (w);
}

void UnderlinedLabel::paint (juce::Graphics& g)
{
    juce::Label::paint (g);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (findColour (juce::Label::textColourId));
    // The bar is centred on the bottom edge, so only its upper half, a tenth of the height, lies
    // within the bounds.
    g.drawLine (0.0f, h, 0.8f * w, h, 0.2f * h);
}

VOReze_UPB_PatchInfo::VOReze_UPB_PatchInfo (VOReze_UPB_MDL_Manager* library)
    : metadataLibrary (library)
{
    initDisplay (nameHeading, nameLabel, "Patch Name");
    initDisplay (authorHeading, authorLabel, "Patch Author");
    initDisplay (notesHeading, notesLabel, "Patch Notes");
    initDisplay (tagsHeading, tagLabels[0], "Patch Tags");

    for (auto& tag : tagLabels)
    {
        tag.setFont (UPB_StyleSheet::getRegularFont());
        addAndMakeVisible (tag);
    }

    // The overlay starts hidden and lets clicks through. While it shows, the pointer therefore
    // stays over the notes label beneath it, and opening the overlay fires no exit.
    addChildComponent (notesOverlay);
    notesOverlay.multiLine = true;
    notesOverlay.setJustificationType (juce::Justification::topLeft);
    notesOverlay.setInterceptsMouseClicks (false, false);
    notesOverlay.setFont (UPB_StyleSheet::getRegularFont());

    notesLabel.hoverEnabled = true;
    notesLabel.onMouseEnter = [this]
    {
        if (notesTooWide())
            showNotesOverlay (true);
    };
    // An open overlay closes whenever the pointer leaves, also when the notes changed to a
    // text that fits while it was open.
    notesLabel.onMouseExit = [this]
    {
        if (notesOverlayOpen)
            showNotesOverlay (false);
    };

    if (metadataLibrary != nullptr)
        metadataLibrary->listeners.add (this);
}

VOReze_UPB_PatchInfo::~VOReze_UPB_PatchInfo()
{
    if (metadataLibrary != nullptr)
        metadataLibrary->listeners.remove (this);
}

void VOReze_UPB_PatchInfo::initDisplay (UnderlinedLabel& heading, InfoLabel& value, const juce::String& title)
{
    addAndMakeVisible (heading);
    addAndMakeVisible (value);
    heading.setText (title, juce::dontSendNotification);
    heading.setFont (UPB_StyleSheet::getOswaldFont());
    value.setFont (UPB_StyleSheet::getRegularFont());
}

bool VOReze_UPB_PatchInfo::notesTooWide() const
{
    // True when the label is narrower than its text's width rounded up, which is the case where
    // the single-line paint shortens the notes.
    return notesLabel.getWidth() < (int) std::ceil (notesLabel.getFont().getStringWidthFloat (notesLabel.getText()));
}

void VOReze_UPB_PatchInfo::showNotesOverlay (bool show)
{
    // The overlay covers the tags heading and tags, so those are hidden while it shows. hideText
    // stops the notes label drawing its text, and the explicit repaint is needed because setting
    // that flag does not repaint.
    notesOverlayOpen = show;
    notesOverlay.setVisible (show);
    notesLabel.hideText = show;
    tagsHeading.setVisible (! show);

    for (auto& tag : tagLabels)
        tag.setVisible (! show);

    notesLabel.repaint();
}

juce::StringArray VOReze_UPB_PatchInfo::tagsOf (const juce::ValueTree& entry)
{
    juce::StringArray list;
    // Category and combined types are added even when missing, as empty strings, so the first two
    // tags may be blank boxes of width 0.
    list.add (entry[categoryID].toString());
    list.add (entry[typesID].toString());

    for (const auto* key : { "types", "timbres" })
        for (int i = 0; i < 10; ++i)
            if (const juce::Identifier id (key + juce::String (i)); entry.hasProperty (id))
                list.add (entry[id].toString());

    juce::StringArray tags;

    for (int p = 0; p < list.size() && p < numTags; ++p)
        tags.add (list[p].removeCharacters (",").trim());

    return tags;
}

std::vector<juce::Rectangle<int>> VOReze_UPB_PatchInfo::layoutTags (const std::vector<float>& backgroundWidths, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    std::vector<juce::Rectangle<int>> places;

    for (size_t k = 0; k < backgroundWidths.size(); ++k)
    {
        const auto b = backgroundWidths[k];

        // The first tag starts at 30 % of the width and 70 % of the height, a quarter of the
        // height tall, with no gap. At 400 pixels wide and a background of 60, it spans x 120 to
        // 180. A next background of 50 then fits, since 180 + 50 + 10 = 240 is within 400.
        if (k == 0)
        {
            places.push_back ({ (int) (0.3f * w), (int) (0.7f * h), (int) b, (int) (0.25f * h) });
            continue;
        }

        const auto r = places.back().getRight();

        // An overflowing box goes to twice the panel's size with no area. Its right edge then lies
        // beyond the width, so every later tag is moved off as well.
        if ((float) r + b + 10.0f > w)
            places.push_back ({ juce::roundToInt (2.0f * w), juce::roundToInt (2.0f * h), 0, 0 });
        else
            places.push_back ({ r, (int) (0.7f * h), (int) (b + 10.0f), (int) (0.25f * h) });
    }

    return places;
}

void VOReze_UPB_PatchInfo::clearDisplay()
{
    for (auto* label : { &nameLabel, &authorLabel, &notesLabel })
        label->setText ({}, juce::dontSendNotification);

    for (auto& tag : tagLabels)
        tag.setText ({}, juce::dontSendNotification);
}

void VOReze_UPB_PatchInfo::setDisplay (const juce::ValueTree& entry)
{
    // Clearing first empties any tag labels beyond the new entry's count, so they draw no box.
    clearDisplay();
    nameLabel.setText (entry[nameID].toString(), juce::dontSendNotification);
    authorLabel.setText (entry[authorID].toString(), juce::dontSendNotification);
    notesLabel.setText (entry[notesID].toString(), juce::dontSendNotification);
    // The overlay holds the same notes so it can show them whole. An overlay already open stays
    // open.
    notesOverlay.setText (entry[notesID].toString(), juce::dontSendNotification);

    const auto tags = tagsOf (entry);

    for (int p = 0; p < tags.size(); ++p)
        tagLabels[(size_t) p].setText (tags[p], juce::dontSendNotification);

    // The layout runs again because each tag's width follows its new text.
    resized();
}

void VOReze_UPB_PatchInfo::nodeSelected (juce::ValueTree& entry)
{
    // A notification for an entry not flagged as selected leaves the shown patch as it is.
    if ((bool) entry[selectedID])
        setDisplay (entry);
}

void VOReze_UPB_PatchInfo::refreshLabels()
{
    for (auto* label : std::initializer_list<juce::Label*> { &nameHeading, &nameLabel, &authorHeading, &authorLabel,
                                                             &notesHeading, &notesLabel, &notesOverlay, &tagsHeading })
        label->repaint();

    for (auto& tag : tagLabels)
        tag.repaint();

    // The layout follows the repaints because tag widths depend on the font and the font
    // multiplier.
    resized();
}

void VOReze_UPB_PatchInfo::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

void VOReze_UPB_PatchInfo::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto place = [w, h] (juce::Component& c, float x, float y, float cw, float ch)
    {
        c.setBounds (juce::roundToInt (x * w), juce::roundToInt (y * h), juce::roundToInt (cw * w), juce::roundToInt (ch * h));
    };

    place (nameHeading, 0.025f, 0.0f, 0.275f, 0.2f);
    place (nameLabel, 0.025f, 0.2f, 0.275f, 0.25f);
    place (notesHeading, 0.3f, 0.0f, 0.4f, 0.2f);
    place (notesLabel, 0.3f, 0.2f, 0.55f, 0.25f);
    // The overlay reaches from 10 % of the height to 5 % past the bottom, covering the notes line,
    // the tags heading and the tags.
    place (notesOverlay, 0.3f, 0.1f, 0.55f, 0.95f);
    place (authorHeading, 0.025f, 0.5f, 0.275f, 0.2f);
    place (authorLabel, 0.025f, 0.7f, 0.275f, 0.25f);
    place (tagsHeading, 0.3f, 0.5f, 0.4f, 0.2f);

    std::vector<float> widths;

    // Widths are taken from all twenty labels, with empty ones giving 0, so every tag label gets a
    // place.
    for (const auto& tag : tagLabels)
        widths.push_back (tag.returnBackgroundWidth());

    const auto places = layoutTags (widths, getWidth(), getHeight());

    for (size_t k = 0; k < places.size(); ++k)
        tagLabels[k].setBounds (places[k]);
}
