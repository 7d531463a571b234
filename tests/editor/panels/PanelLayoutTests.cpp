/*
 * Checks that each control of the six panels of a PanelView sits where Vellix_LayoutTable places
 * it, in both the extended and the collapsed view, and that a locked effect's overlay takes the
 * clicks over its controls. panelControls picks the table entries whose centre falls inside one of
 * the six panel rectangles; the tests compare those entries with the components found below the
 * view by name. Hit testing with getComponentAt shows which component would take a click, so a
 * control covered by a sibling fails even when its bounds are right.
 */
#include "PanelTestSupport.h"

namespace vellix::test
{
namespace
{
// Table keys of the panel rectangles; each must exist in the table, since panelControls
// dereferences the lookup without a null check.
const juce::StringArray panelKeys { "VCOPanel", "LFOPanel", "MixerFilterPanel", "DistortionPanel", "DelayPanel", "ReverbPanel" };

/** Every control of the table that belongs to one of these panels: its centre lies in the
    panel's area. */
std::vector<const Vellix_LayoutTable::Entry*> panelControls()
{
    std::vector<const Vellix_LayoutTable::Entry*> result;

    // The break stops a control whose centre lies in two overlapping panels from being added
    // twice.
    for (const auto& entry : Vellix_LayoutTable::controls())
        for (const auto& key : panelKeys)
            if (Vellix_LayoutTable::find (key)->bounds().contains (entry.bounds().getCentre()))
            {
                result.push_back (&entry);
                break;
            }

    return result;
}

// Sliders and buttons count as controls; anything else is a container to search further.
bool isControl (juce::Component& c)
{
    return dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::Button*> (&c) != nullptr;
}

void collectControls (juce::Component& parent, juce::Array<juce::Component*>& out)
{
    // The search does not descend into a control, so sliders or buttons nested inside one are not
    // collected.
    for (auto* child : parent.getChildren())
    {
        if (isControl (*child))
            out.add (child);
        else
            collectControls (*child, out);
    }
}

class PanelLayout : public PanelFixture
{
protected:
    /** Visible itself and in every parent up to the view. */
    bool visibleInView (juce::Component& c)
    {
        // The walk stops before the view, so the view's own visibility is not checked.
        for (auto* p = &c; p != nullptr && p != view.get(); p = p->getParentComponent())
            if (! p->isVisible())
                return false;

        return true;
    }

    void checkEveryControl (bool extended)
    {
        // The view is resized and the main section moved before any bounds are compared.
        view->setExtended (extended);
        const auto entries = panelControls();
        // 33 in the oscillator, LFO and mixer panels, 21 in the three effect panels.
        ASSERT_EQ (entries.size(), (size_t) 54);

        for (const auto* entry : entries)
        {
            SCOPED_TRACE (entry->key);
            auto* c = find (entry->key);
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->getName(), juce::String (entry->key));

            // In the collapsed view the effects strip is hidden, so its controls must not be
            // visible and have no position to check.
            if (entry->area == Vellix_LayoutTable::Area::effectsStrip && ! extended)
            {
                EXPECT_FALSE (visibleInView (*c));
                continue;
            }

            const auto expected = extended ? entry->bounds() : Vellix_LayoutTable::inCollapsedView (*entry);
            // The control's own bounds converted into view coordinates, so nesting inside sections
            // and panels does not matter.
            EXPECT_EQ (view->getLocalArea (c, c->getLocalBounds()), expected);
            EXPECT_TRUE (visibleInView (*c));
            // A hit at the centre proves no sibling or overlay covers the control.
            EXPECT_EQ (view->getComponentAt (expected.getCentre()), c);
        }
    }
};

TEST_F (PanelLayout, EveryControlSitsAtItsTableRectangleInTheExtendedView)
{
    checkEveryControl (true);
}

TEST_F (PanelLayout, TheMainSectionsControlsMoveUpWithItInTheCollapsedView)
{
    // Collapsing first and then extending again checks that the switch back restores every
    // position.
    checkEveryControl (false);
    checkEveryControl (true);
}

TEST_F (PanelLayout, EveryControlOfThePanelsHasATableEntryOfItsName)
{
    juce::Array<juce::Component*> controls;
    collectControls (view->fxSection.delayPanel, controls);
    collectControls (view->fxSection.reverbPanel, controls);
    collectControls (view->fxSection.distortionPanel, controls);
    collectControls (view->mainSection.vcoPanel, controls);
    collectControls (view->mainSection.lfoPanel, controls);
    collectControls (view->mainSection.mixerFilterPanel, controls);

    for (auto* c : controls)
    {
        SCOPED_TRACE (c->getName());
        EXPECT_NE (Vellix_LayoutTable::find (c->getName()), nullptr);
    }

    // Every collected control has a table entry, and the counts must match, so the table lists no
    // control inside these panels beyond those the components carry.
    EXPECT_EQ (controls.size(), (int) panelControls().size());
}

TEST_F (PanelLayout, ALockedEffectsOverlayCoversItsControlsButNotItsLock)
{
    const struct
    {
        juce::Identifier lock;
        juce::StringArray covered;
    } cases[] = {
        { SN::DelayLock, { "DelayTimeL", "DelayTimeR", "DelayFeedback", "DelayAmount", "DelaySync", "DelayPPMode", "DelayTimeSync", "DelayState" } },
        { SN::ReverbLock, { "ReverbPredelay", "ReverbSize", "ReverbDecay", "ReverbDamping", "ReverbMix", "ReverbState", "ReverbPreset" } },
        { SN::DistortionLock, { "DistGain", "DistortionTone", "DistState" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lock.toString());
        // Locking shows the effect's overlay; each covered control's centre must then hit the
        // overlay, not the control.
        processorData().setProperty (c.lock, true, nullptr);

        for (const auto& key : c.covered)
        {
            const auto centre = Vellix_LayoutTable::find (key)->bounds().getCentre();
            auto* hit = view->getComponentAt (centre);
            ASSERT_NE (hit, nullptr);
            EXPECT_NE (hit, find (key)) << key;
            EXPECT_EQ (dynamic_cast<TranslucentOverlay*> (hit) != nullptr, true) << key;
        }

        const auto lockCentre = Vellix_LayoutTable::find (c.lock.toString())->bounds().getCentre();
        // The lock button stays reachable above its own overlay.
        EXPECT_EQ (view->getComponentAt (lockCentre), find (c.lock.toString()));

        // Unlocking before the next case keeps each case independent, and the final loop checks
        // that the overlay stops taking clicks.
        processorData().setProperty (c.lock, false, nullptr);

        for (const auto& key : c.covered)
            EXPECT_EQ (view->getComponentAt (Vellix_LayoutTable::find (key)->bounds().getCentre()), find (key)) << key;
    }
}
} // namespace
} // namespace vellix::test
