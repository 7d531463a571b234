#pragma once

#include "browser/AltButton.h"
#include "browser/MidiNoteSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The strip along the browser's foot with its three button sets: loading (browse and
    audition), saving, and the add-collection menu. The shell gives every button its action;
    the bar only shows the set of the current mode. Message thread only. */
class VOReze_UPB_BottomBar : public juce::Component
{
public:
    VOReze_UPB_BottomBar();

    virtual void showLoadMenuBar();
    virtual void showSaveMenuBar();
    virtual void showAddColMenuBar();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The set a bar shows. */
    enum class Mode
    {
        load,
        save,
        addCollection
    };

    /** Where each child goes in a bar of this size, in member order. */
    static std::vector<juce::Rectangle<int>> layoutFor (int width, int height);

    /** A row for Random: none with fewer than two rows, never one already selected, and never
        one whose patch cannot load (none when no other row can). Each row drawn is asked
        once; draws continue the same sequence. */
    static int pickRandomRow (int numRows,
                              const juce::SparseSet<int>& selectedRows,
                              juce::Random& random,
                              const std::function<bool (int row)>& canLoad = {});

    /** The bar's fill: the background colour with red, green and blue at 0.8. */
    static juce::Colour fillFor (juce::Colour background);

    juce::TextButton prevButton { "Prev" };
    juce::TextButton nextButton { "Next" };
    juce::TextButton initPatchButton { "Init Patch" };
    juce::TextButton closeButton { "Close" };
    juce::TextButton randomButton { "Random" };
    juce::TextButton auditionButton { "Audition" };
    MidiNoteSlider noteSlider;
    juce::TextButton progChangeButton { "Prog Change" };
    AltButton saveButton;
    juce::TextButton clearBoxesButton { "Clear Boxes" };
    juce::Label modeLabel;

private:
    void showSet (Mode mode);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_BottomBar)
};
