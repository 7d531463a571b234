/*
 * Checks that the fake list selection used by panel tests reports changes exactly as a JUCE
 * ListBox does. The same script of steps runs against a real ListBox wrapped in ListBoxSelection
 * and against FakeListSelection. Each side's callback feeds a Recorder that logs every report and,
 * like the filter columns, deselects row 0 from inside the report. The test passes only if both
 * logs and the last selected row come out the same.
 */
#include "PanelTestSupport.h"

#include "support/FakeListSelection.h"

using namespace vellix::test;

namespace
{
/** Records every report of a selection as (lastRow: selected rows), and drops row 0 when
    another row is reported, as the filter columns do from inside the report. */
struct Recorder
{
    // Writes one log line per report: for example, lastRow 3 with rows 1 and 3 selected gives "3:
    // 1 3", with the rows taken from the SparseSet in ascending order.
    void report (int lastRow, const juce::SparseSet<int>& selected, ListSelection& selection)
    {
        juce::String line (lastRow);
        line << ":";

        for (int i = 0; i < selected.size(); ++i)
            line << " " << selected[i];

        log.add (line);

        // The line is logged before deselecting, so a report caused by this deselection follows it
        // in the log. The lastRow > 0 test keeps a report whose last row is 0 or -1 from undoing
        // row 0.
        if (dropsRowZero && selection.isRowSelected (0) && lastRow > 0)
            selection.deselectRow (0);
    }

    juce::StringArray log;
    // No step in the script changes this, so every run exercises the deselect made from inside a
    // report.
    bool dropsRowZero = true;
    // Both lists read this through their row count; one step lowers it to 4 before calling
    // updateContent.
    int numRows = 6;
};

struct RealList : public juce::ListBoxModel
{
    RealList()
    {
        // The model answers getNumRows from recorder, which is declared before list and so is
        // already built.
        list.setModel (this);
        list.setMultipleSelectionEnabled (true);
        list.setSize (200, 300);
    }

    int getNumRows() override { return recorder.numRows; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override { }
    // Reads the selection from the list at the moment it reports, so the log shows the state after
    // the change.
    void selectedRowsChanged (int lastRow) override { recorder.report (lastRow, list.getSelectedRows(), selection); }

    Recorder recorder;
    juce::ListBox list;
    // Declared after list, so the list exists before ListBoxSelection is constructed over it.
    ListBoxSelection selection { list };
};

struct FakeList
{
    Recorder recorder;
    // Wired to the same Recorder as RealList. It takes the row count from recorder.numRows and
    // passes the fake's current selection with each report, so both sides run the same deselect
    // inside the report.
    FakeListSelection selection { [this]
                                  { return recorder.numRows; },
                                  [this] (int lastRow)
                                  { recorder.report (lastRow, selection.getSelectedRows(), selection); },
                                  true };
};

using Step = std::function<void (ListSelection&, Recorder&)>;

juce::StringArray runScript (ListSelection& selection, Recorder& recorder, const std::vector<Step>& script)
{
    // Lets each selection learn the starting row count before any step selects.
    selection.updateContent();

    for (const auto& step : script)
    {
        step (selection, recorder);
        // Marks the end of each step. A step that reports nothing shows as two bars in a row, so
        // the logs must also agree on which step each report came from.
        recorder.log.add ("|");
    }

    return recorder.log;
}
} // namespace

TEST (ListSelectionContract, TheFakeReportsAsARealListBoxDoes)
{
    const auto cmd = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // Right-button flags make isPopupMenu true, so these steps take the menu-click path.
    const auto popup = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    const std::vector<Step> script {
        [] (auto& s, auto&)
        { s.selectRow (0, true); },
        [] (auto& s, auto&)
        { s.selectRow (0, true); }, // already the only row: no report
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (2, {}, false); },
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (4, cmd, false); },
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (2, cmd, false); },
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (4, cmd, false); }, // nothing left
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (0, {}, false); },
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (3, shift, false); }, // range from 0 drops 0
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (1, popup, false); }, // a menu click keeps a selected row
        [=] (auto& s, auto&)
        { s.selectRowsBasedOnModifierKeys (5, popup, false); },
        [] (auto& s, auto&)
        { s.selectRangeOfRows (5, 2); },
        [] (auto& s, auto&)
        { s.deselectRow (5); },
        [] (auto& s, auto&)
        { s.selectRow (9, false); }, // beyond the rows: nothing
        [] (auto& s, auto&)
        { s.selectRow (9, true); }, // beyond, replacing: everything goes
        [] (auto& s, auto&)
        { s.flipRowSelection (3); },
        [] (auto& s, auto&)
        { s.selectRow (4, false); },
        [] (auto& s, auto& r)
        { r.numRows = 4; s.updateContent(); }, // rows went: so did their selection
        [] (auto& s, auto&)
        { s.deselectAllRows(); },
        [] (auto& s, auto&)
        { s.deselectAllRows(); },
    };

    RealList real;
    FakeList fake;

    const auto realLog = runScript (real.selection, real.recorder, script);
    const auto fakeLog = runScript (fake.selection, fake.recorder, script);

    EXPECT_EQ (fakeLog, realLog) << "real: " << realLog.joinIntoString (" ") << "\nfake: " << fakeLog.joinIntoString (" ");
    // Each step adds one bar, so this asks for more than ten reports in all; two lists that never
    // reported would otherwise match.
    EXPECT_GT (realLog.size(), (int) script.size() + 10) << "the script must make the list report";
    // Compares the state left after the final deselects, which the logs alone do not show.
    EXPECT_EQ (fake.selection.getLastRowSelected(), real.list.getLastRowSelected());
}
