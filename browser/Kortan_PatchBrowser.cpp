#include "browser/Kortan_PatchBrowser.h"

Kortan_PatchBrowser::Kortan_PatchBrowser (VOReze_UniversalPatchManager& manager, BrowserFileServices& files)
    : VOReze_UniversalPatchBrowser (manager, files)
{
    // The listener base removes itself from the tree when the browser goes.
    guiProperties->addListener (this);
    tree = guiProperties.get();
}

void Kortan_PatchBrowser::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (juce::Colour (0x66000000));
    g.setColour (juce::Colour (0xffb23f23));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (5.0f, 5.0f, juce::jmax (w - 10.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f), 3.0f);
    g.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (10, 10, juce::jmax (getWidth() - 20, 0), juce::jmax (getHeight() - 20, 0));
}

void Kortan_PatchBrowser::paintOverChildren (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ListBox::outlineColourId));

    for (const auto& bounds : { libraryPanel.getBounds(), bottomBar.getBounds() })
        g.drawLine ((float) bounds.getX(), (float) bounds.getY(), (float) bounds.getRight(), (float) bounds.getY(), 2.0f);
}

void Kortan_PatchBrowser::resized()
{
    auto layout = BrowserLayout::pixels (getWidth(), getHeight());
    applyLayout (layout);
    alertManager.alertBounds = libraryPanel.getBounds();

    // An alert shown before the browser had a size (the progress of a rename that outlived
    // the previous editor) takes its place now.
    for (auto& notification : alertManager.notifications)
        if (auto* alert = dynamic_cast<VOReze_UPB_Alert*> (notification.get()); alert != nullptr && alert->getBounds().isEmpty())
            alert->setBounds (alertManager.alertBounds);
}
