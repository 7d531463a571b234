#pragma once

#include "gui/PluginFooterComponent.h"

#include <atomic>

/** The instrument's footer: the tuning control follows the per-user tuning, the tempo
    read-out follows `GlobalTempo` of the per-instance tree. The tempo may be written on any
    thread; it crosses to the message thread as an atomic and one asynchronous update. */
class Kortan_PluginFooterComponent : public zandrel::gui::PluginFooterComponent,
                                     public juce::AsyncUpdater
{
public:
    Kortan_PluginFooterComponent (juce::AudioProcessorValueTreeState& tree, bool flag);
    ~Kortan_PluginFooterComponent() override;

    /** Follows the per-instance tree (tempo) and the per-user tree (tuning), starting from
        their stored values. Neither slider writes anything while following. */
    void setProcessorProperties (juce::ValueTree& processorData, juce::ValueTree& userState);

    void handleAsyncUpdate() override;

    /** The tempo read-out's range: what the processor accepts as a tempo. */
    static constexpr double maximumTempo = 999.0;

    juce::ValueTree* processorProperties = nullptr;
    juce::ValueTree userProperties;
    std::atomic<float> latestTempo { 120.0f };

private:
    /** Hands the trees' property changes to the footer. */
    struct TreeFollower final : juce::ValueTree::Listener
    {
        explicit TreeFollower (Kortan_PluginFooterComponent& f)
            : footer (f)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override { footer.propertyChanged (tree, property); }
        Kortan_PluginFooterComponent& footer;
    };

    void propertyChanged (juce::ValueTree& tree, const juce::Identifier& property);

    TreeFollower follower { *this };
};
