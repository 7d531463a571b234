#pragma once

#include "patchlibrary/manager/ManagerTestSupport.h"

#include "browser/Kortan_PatchBrowser.h"
#include "parameters/ParameterIDs.h"
#include "support/ScriptedFileServices.h"
#include "support/TolerantXErrors.h"

namespace vellix::test
{
namespace ids = ParameterIDs;
namespace IDs = PerUserBrowserState::IDs;

/** A patch manager over Init and Bright (factory) and Mine (user), with "Init" loaded, and
    the framed browser over it, its dialogs answered by `files`. */
class BrowserShell : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        installTolerantXErrorHandler();
        writeFactoryPatch ("Init", { { ids::VCFFreq, "500" } });
        writeFactoryPatch ("Bright", { { ids::VCFFreq, "9000" } });
        writePatch (user.getChildFile ("Mine.xml"), makePatch ("Mine", { { ids::VCFFreq, "700" } }));
        makeManager();
        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return entryNamed ("Mine").isValid() && entryNamed ("Init").isValid(); }));
        select ("Init");
        ASSERT_EQ (currentName(), "Init");
    }

    void TearDown() override
    {
        browser.reset();
        settle();
        ManagerFixture::TearDown();
    }

    /** Runs the message loop until everything posted to it has been delivered and the
        library's thread has put in place all it began: the stores, reloads and take-ins whose
        ends the browser's lists show. Hides the plain settle() for every browser test, since
        nearly every step a user takes there starts such work. */
    void settle()
    {
        settleWithLibrary (manager != nullptr ? manager->metadataLibrary.get() : nullptr);
    }

    Kortan_PatchBrowser& open()
    {
        browser = std::make_unique<Kortan_PatchBrowser> (*manager, files);
        browser->setBounds (0, 0, 1500, 800);
        return *browser;
    }

    enum class Bar
    {
        load,
        save,
        addCollection
    };

    Bar barSet() const
    {
        auto& bar = browser->bottomBar;
        const auto load = bar.randomButton.isVisible() && bar.auditionButton.isVisible() && ! bar.saveButton.isVisible();
        const auto save = bar.saveButton.isVisible() && bar.clearBoxesButton.isVisible() && ! bar.randomButton.isVisible();
        const auto add = bar.modeLabel.isVisible() && ! bar.prevButton.isVisible();
        EXPECT_TRUE (bar.closeButton.isVisible());
        EXPECT_EQ ((int) load + (int) save + (int) add, 1) << "exactly one set shows";
        return load ? Bar::load : save ? Bar::save
                                       : Bar::addCollection;
    }

    bool flag (const juce::Identifier& key) const { return (bool) (*manager->guiProperties)[key]; }

    ScriptedFiles files;
    std::unique_ptr<Kortan_PatchBrowser> browser;
    RecordingPatchListener recorder { "header", log };
};
} // namespace vellix::test
