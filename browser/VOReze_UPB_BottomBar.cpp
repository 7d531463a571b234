/*
 * Builds the foot bar's eleven children, shows only the current mode's set, and places each child
 * at fixed fractions of the bar's size. The children are listed in one order in the constructor
 * and in resized(), and layoutFor's table rows follow that same order, so resized() can pair the
 * i-th child with the i-th rectangle. Swapping, adding or removing a child means changing both
 * lists and the table together. pickRandomRow and fillFor are static helpers that use no state of
 * the bar.
 */
#include "browser/VOReze_UPB_BottomBar.h"

VOReze_UPB_BottomBar::VOReze_UPB_BottomBar()
{
    for (auto* child : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &initPatchButton, &closeButton,
                                                                 &randomButton, &auditionButton, &noteSlider, &progChangeButton,
                                                                 &saveButton, &clearBoxesButton, &modeLabel })
        addAndMakeVisible (child);
}

void VOReze_UPB_BottomBar::showSet (Mode mode)
{
    // closeButton is never toggled, so it shows in every mode. The add-collection mode shows only
    // it and modeLabel.
    const auto load = mode == Mode::load;
    const auto save = mode == Mode::save;

    randomButton.setVisible (load);
    auditionButton.setVisible (load);
    noteSlider.setVisible (load);
    progChangeButton.setVisible (load);
    saveButton.setVisible (save);
    clearBoxesButton.setVisible (save);
    initPatchButton.setVisible (load || save);
    nextButton.setVisible (load || save);
    prevButton.setVisible (load || save);
    // modeLabel shares init patch's slot (x 0.025, width 0.075). They never show together, because
    // init patch is hidden in add-collection mode.
    modeLabel.setVisible (mode == Mode::addCollection);
}

void VOReze_UPB_BottomBar::showLoadMenuBar() { showSet (Mode::load); }
void VOReze_UPB_BottomBar::showSaveMenuBar() { showSet (Mode::save); }
void VOReze_UPB_BottomBar::showAddColMenuBar() { showSet (Mode::addCollection); }

std::vector<juce::Rectangle<int>> VOReze_UPB_BottomBar::layoutFor (int width, int height)
{
    // x and width as fractions of the width, in member order.
    static constexpr float columns[][2] {
        { 0.1f, 0.0375f }, // prev
        { 0.1375f, 0.0375f }, // next
        { 0.025f, 0.075f }, // init patch
        { 0.4625f, 0.075f }, // close
        { 0.8f, 0.075f }, // random
        { 0.65f, 0.075f }, // audition
        { 0.725f, 0.05f }, // note slider
        { 0.9f, 0.075f }, // prog change
        { 0.9f, 0.075f }, // save
        { 0.8f, 0.075f }, // clear boxes
        { 0.025f, 0.075f }, // mode label
    };

    const auto w = (float) width;
    const auto h = (float) height;
    std::vector<juce::Rectangle<int>> places;

    // Every child gets the middle half of the height. For example, in an 800 by 40 bar, prev lands
    // at x 80, y 10, width 30 and height 20. Save and prog change share a slot, as do clear boxes
    // and random; each pair is split between the save and load sets.
    for (const auto& c : columns)
        places.push_back ({ juce::roundToInt (c[0] * w), juce::roundToInt (0.25f * h),
                            juce::roundToInt (c[1] * w), juce::roundToInt (0.5f * h) });

    return places;
}

juce::Colour VOReze_UPB_BottomBar::fillFor (juce::Colour background)
{
    // The cast truncates each channel after scaling, and alpha is kept. For example, (200, 100,
    // 50, 255) becomes (160, 80, 40, 255).
    return juce::Colour ((juce::uint8) (background.getRed() * 0.8f), (juce::uint8) (background.getGreen() * 0.8f),
                         (juce::uint8) (background.getBlue() * 0.8f), background.getAlpha());
}

void VOReze_UPB_BottomBar::paint (juce::Graphics& g)
{
    g.setColour (fillFor (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)));
    g.fillRect (getLocalBounds().expanded (1));
}

void VOReze_UPB_BottomBar::resized()
{
    const auto places = layoutFor (getWidth(), getHeight());
    size_t i = 0;

    for (auto* child : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &initPatchButton, &closeButton,
                                                                 &randomButton, &auditionButton, &noteSlider, &progChangeButton,
                                                                 &saveButton, &clearBoxesButton, &modeLabel })
        child->setBounds (places[i++]);
}

int VOReze_UPB_BottomBar::pickRandomRow (int numRows,
                                         const juce::SparseSet<int>& selectedRows,
                                         juce::Random& random,
                                         const std::function<bool (int row)>& canLoad)
{
    if (numRows < 2)
        return -1;

    // Rows passed over: the selected ones, and each found unable to load.
    std::vector<bool> passed ((size_t) numRows);
    int left = 0;

    for (int row = 0; row < numRows; ++row)
    {
        passed[(size_t) row] = selectedRows.contains (row);
        left += passed[(size_t) row] ? 0 : 1;
    }

    // Ends because each draw of an open row either returns it or closes it. Draws that land on
    // closed rows only cost time. With 3 rows and row 1 selected, left starts at 2. A draw of 1 is
    // skipped, a draw of 2 that cannot load leaves left at 1, and a draw of 0 that loads returns
    // 0.
    while (left > 0)
    {
        const auto row = random.nextInt (numRows);

        if (passed[(size_t) row])
            continue;

        if (canLoad == nullptr || canLoad (row))
            return row;

        passed[(size_t) row] = true;
        --left;
    }

    return -1;
}
