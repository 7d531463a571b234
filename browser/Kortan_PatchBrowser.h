#pragma once

#include "browser/VOReze_UPB_AddCollectionMenu.h"
#include "browser/VOReze_UPB_BottomBar.h"
#include "browser/VOReze_UPB_PatchInfo.h"
#include "browser/VOReze_UPB_PatchLibrary.h"
#include "browser/VOReze_UPB_Saving.h"
#include "browser/VOReze_UniversalPatchBrowser.h"
#include "parameters/ZD_ValueTreeListener.h"

/** The instrument's patch browser: the browser template with a pixel layout inside a painted
    frame over the dimmed editor. Message thread only. */
class Kortan_PatchBrowser : public VOReze_UniversalPatchBrowser<VOReze_UPB_PatchLibrary, VOReze_UPB_BottomBar, VOReze_UPB_PatchInfo,
                                                                VOReze_UPB_AddCollectionMenu, VOReze_UPB_Saving>,
                            public ZD_ValueTreeListener
{
public:
    explicit Kortan_PatchBrowser (VOReze_UniversalPatchManager& manager,
                                  BrowserFileServices& files = BrowserFileServices::getDefault());

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { }
};
