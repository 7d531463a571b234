// The built Standalone driven from outside with real X input events (xdotool): a sound is
// changed, saved through the header's Save button and the save form, changed again, and
// loaded back through the browser; the state the Standalone stores when it quits must then
// be the saved patch. Screenshots of the open browser go to build/screenshots/.

#include "StandaloneDriving.h"
#include "XDisplayAccess.h"

#include "browser/Kortan_PatchBrowser.h"
#include "browser/SaveFormModel.h"
#include "editor/Kortan_PluginHeaderComponent.h"
#include "editor/VellixAudioProcessorEditor.h"
#include "plugin/SessionState.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/TolerantXErrors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace standalone_driving;

const juce::String patchName { "Round Trip" };
const juce::String knobId { "DelayAmount" };

juce::Image toImage (const XDisplayAccess::Pixels& pixels)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, pixels.width), juce::jmax (1, pixels.height), false);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto* p = pixels.rgb.data() + 3 * (y * pixels.width + x);
            data.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
        }

    return image;
}

template <typename Type>
Type* findDescendant (juce::Component& root, const std::function<bool (Type&)>& matches = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && (matches == nullptr || matches (*typed)))
            return typed;

        if (auto* found = findDescendant<Type> (*child, matches))
            return found;
    }

    return nullptr;
}

/** Where the controls the round trip uses sit inside an editor of a given size, read from the
    same editor built in this process on a scratch user folder, so the test follows the
    product's own layout. */
struct ControlPlaces
{
    juce::Point<int> knob, headerSave, headerBrowse, nameBox, saveButton, closeButton, searchBox, firstPatchRow;
    bool complete = false;

    static ControlPlaces forEditorSize (int width, int height)
    {
        vellix::test::TemporaryConfigHome scratch;
        VellixAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (width, height);

        ControlPlaces places;
        const auto centre = [&editor] (juce::Component* c)
        { return c == nullptr ? juce::Point<int>() : editor->getLocalArea (c, c->getLocalBounds()).getCentre(); };

        auto* knob = findDescendant<juce::Slider> (*editor, [] (juce::Slider& s)
                                                   { return s.getName() == knobId; });
        auto* header = findDescendant<Kortan_PluginHeaderComponent> (*editor);
        auto* browser = findDescendant<Kortan_PatchBrowser> (*editor);

        if (knob == nullptr || header == nullptr || browser == nullptr)
            return places;

        const auto headerButton = [header] (const juce::String& tip)
        { return findDescendant<juce::Button> (*header, [&tip] (juce::Button& b)
                                               { return b.getTooltip() == tip; }); };

        auto* save = headerButton ("Save");
        auto* browse = headerButton ("Browse");

        if (save == nullptr || browse == nullptr)
            return places;

        auto& listBox = browser->libraryPanel.patchList.listBox;
        const auto row = listBox.getRowPosition (0, true);

        places.knob = centre (knob);
        places.headerSave = centre (save);
        places.headerBrowse = centre (browse);
        places.nameBox = centre (&browser->savePanel.boxes[(size_t) SaveFormModel::nameBox]);
        places.saveButton = centre (&browser->bottomBar.saveButton);
        places.closeButton = centre (&browser->bottomBar.closeButton);
        // The search box left of its clear button, and the row's name left of its heart.
        auto& searchBox = browser->libraryPanel.patchHeader.searchBox;
        places.searchBox = editor->getLocalArea (&searchBox, searchBox.getLocalBounds().withWidth (searchBox.getWidth() / 2)).getCentre();
        places.firstPatchRow = editor->getLocalArea (&listBox, row.withWidth (row.getWidth() / 3)).getCentre();
        places.complete = true;
        return places;
    }
};

class StandaloneRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vellix::test::installTolerantXErrorHandler();
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-standalone", "", false);
        ASSERT_TRUE (installProduct (home));
    }

    void TearDown() override { home.deleteRecursively(); }

    juce::File userPatches() const { return userPatchFolder (home); }

    juce::Point<int> onScreen (juce::Point<int> inEditor) const { return editorOrigin + inEditor; }

    void run (const juce::StringArray& arguments)
    {
        ASSERT_TRUE (xdotool (arguments).has_value()) << arguments.joinIntoString (" ");
    }

    void click (juce::Point<int> inEditor)
    {
        auto arguments = at (onScreen (inEditor));
        arguments.addArray ({ "click", "1" });
        run (arguments);
    }

    /** A vertical drag in small steps, as a hand makes it; negative is upwards. */
    void drag (juce::Point<int> inEditor, int distance)
    {
        const auto start = onScreen (inEditor);
        auto arguments = at (start);
        arguments.addArray ({ "sleep", "0.2", "mousedown", "1" });

        for (int step = 1; step <= 10; ++step)
        {
            arguments.addArray (at (start.translated (0, distance * step / 10)));
            arguments.addArray ({ "sleep", "0.02" });
        }

        arguments.addArray ({ "mouseup", "1" });
        arguments.addArray (at (parkingPlace()));
        run (arguments);
    }

    void type (const juce::String& text)
    {
        run ({ "key", "ctrl+a" });
        run ({ "type", "--delay", "20", text });
    }

    /** Off every control, so no hover or value pop-up is left on the window. */
    juce::Point<int> parkingPlace() const { return { window.getRight() + 50, window.getBottom() + 50 }; }

    juce::Image captureWindow() const
    {
        return toImage (XDisplayAccess::capture (window.getX(), window.getY(), window.getWidth(), window.getHeight()));
    }

    /** Waits until the window has been painted alike twice in a row. */
    juce::Image waitForStillWindow()
    {
        auto previous = captureWindow();
        juce::Image still;

        waitUntil ([&]
                   {
                       std::this_thread::sleep_for (100ms);
                       auto current = captureWindow();
                       const auto same = sameImages (previous, current);
                       previous = current;

                       if (same)
                           still = current;

                       return same; },
                   5s); // a blinking caret never holds still: then the last picture serves

        return still.isValid() ? still : previous;
    }

    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;

        return true;
    }

    static void writeScreenshot (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File (VELLIX_SCREENSHOT_FOLDER);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }

    /** The processor state the Standalone keeps in its settings file when it quits. */
    juce::ValueTree storedSessionState() const
    {
        const auto files = home.findChildFiles (juce::File::findFiles, true, "Vellix.settings");

        if (files.size() != 1)
            return {};

        const auto settings = juce::parseXML (files[0]);

        if (settings == nullptr)
            return {};

        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        {
            if (value->getStringAttribute ("name") == "filterState")
            {
                juce::MemoryBlock block;

                if (block.fromBase64Encoding (value->getStringAttribute ("val")))
                    return SessionState::readBlock (block.getData(), (int) block.getSize());
            }
        }

        return {};
    }

    static std::map<juce::String, juce::String> parameterValues (const juce::ValueTree& parameterData)
    {
        std::map<juce::String, juce::String> values;

        for (const auto& parameter : parameterData)
            values[parameter["id"].toString()] = parameter["value"].toString();

        return values;
    }

    juce::File home;
    juce::Rectangle<int> window;
    juce::Point<int> editorOrigin;
};

TEST_F (StandaloneRoundTrip, APatchSavedAndLoadedThroughTheBrowserBringsItsSoundBack)
{
    ASSERT_TRUE (XDisplayAccess::createCloseRequestAtoms());
    StandaloneProcess standalone (home);
    ASSERT_TRUE (standalone.started());

    unsigned long windowId = 0;
    ASSERT_TRUE (waitUntil ([&]
                            { return (windowId = findWindow ("Vellix")) != 0 || ! standalone.isRunning(); }));
    ASSERT_NE (windowId, 0u) << home.getChildFile ("standalone.log").loadFileAsString();
    window = windowBounds (windowId);

    // The framework's own window frame: a 4-pixel border and a 26-pixel title bar. The editor
    // inside keeps the content's proportions, which checks that the frame is the one assumed.
    const auto editorSize = juce::Point<int> (window.getWidth() - 8, window.getHeight() - 34);
    editorOrigin = window.getPosition() + juce::Point<int> (4, 30);
    ASSERT_NEAR (editorSize.y, editorSize.x * 1608.0 / 2579.0, 1.5) << window.toString();

    const auto places = ControlPlaces::forEditorSize (editorSize.x, editorSize.y);
    ASSERT_TRUE (places.complete);
    waitForStillWindow();

    // Change the sound, then save it under a new name through the header's Save button and
    // the save form.
    drag (places.knob, -100);
    click (places.headerSave);
    click (places.nameBox);
    type (patchName);
    writeScreenshot (waitForStillWindow(), "standalone-browser-save.png");
    click (places.saveButton);

    ASSERT_TRUE (waitUntil ([&]
                            { return findWindow ("Save Patch") != 0; }));
    const auto patchFile = userPatches().getChildFile (patchName + ".xml");

    // A dialog that has just appeared may not take keys yet: while it is still open and
    // nothing was written, Return is pressed again.
    ASSERT_TRUE (waitUntil ([&]
                            {
                                if (patchFile.existsAsFile() && findWindow ("Save Patch") == 0)
                                    return true;

                                if (const auto open = findWindow ("Save Patch"); open != 0 && ! patchFile.existsAsFile())
                                {
                                    xdotool ({ "windowfocus", "--sync", juce::String ((juce::int64) open) });
                                    xdotool ({ "key", "Return" });
                                    waitUntil ([&]
                                               { return patchFile.existsAsFile(); },
                                               2s);
                                }

                                return false; }));

    // Change the sound again with the browser closed, then load another patch and the saved
    // one through the browser's search and patch column.
    click (places.closeButton);
    drag (places.knob, 100);
    click (places.headerBrowse);
    writeScreenshot (waitForStillWindow(), "standalone-browser-load.png");

    for (const auto* name : { "Init", "Round Trip" })
    {
        click (places.searchBox);
        type (name);
        waitForStillWindow();
        click (places.firstPatchRow);
        waitForStillWindow();
    }

    ASSERT_TRUE (XDisplayAccess::requestClose (windowId));
    const auto quit = waitUntil ([&]
                                 { return ! standalone.isRunning(); });

    if (! quit)
        writeScreenshot (captureWindow(), "standalone-browser-not-closed.png");

    ASSERT_TRUE (quit) << "still running; what was on screen: build/screenshots/standalone-browser-not-closed.png\n"
                       << home.getChildFile ("standalone.log").loadFileAsString();
    EXPECT_TRUE (standalone.exitedNormally());

    // The file on disk: the framework's XML text form, the name typed, and the knob's value
    // moved away from the start-up patch's.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (patchFile.loadFileAsData (bytes));
    EXPECT_TRUE (bytes.toString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<patch>\r\n"));

    const auto saved = juce::ValueTree::fromXml (bytes.toString());
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved.getChildWithName ("metadata")["name"].toString(), patchName);
    const auto savedValues = parameterValues (saved.getChildWithName ("parameter_data"));

    const auto startUp = juce::ValueTree::fromXml (juce::File (VELLIX_FACTORY_PATCHES).getChildFile ("Roduzaraded Ived.xml").loadFileAsString());
    const auto startUpValues = parameterValues (startUp.getChildWithName ("parameter_data"));
    ASSERT_EQ (savedValues.count (knobId), 1u);
    ASSERT_EQ (startUpValues.count (knobId), 1u);
    EXPECT_GT (savedValues.at (knobId).getDoubleValue(), startUpValues.at (knobId).getDoubleValue());

    // Its own settings file is in the configuration folder the process was given
    // (XDG_CONFIG_HOME is home/config), not in ~/.config.
    EXPECT_TRUE (home.getChildFile ("config/Vellix.settings").existsAsFile());
    EXPECT_FALSE (home.getChildFile (".config").exists());

    // The sound in effect when the Standalone quit is the saved patch, every parameter of it.
    const auto state = storedSessionState();
    ASSERT_TRUE (state.isValid());
    EXPECT_EQ (state.getChildWithName ("metadata")["name"].toString(), patchName);
    const auto restored = parameterValues (state.getChildWithName ("parameter_data"));
    EXPECT_EQ (restored.size(), savedValues.size());

    for (const auto& [id, value] : savedValues)
    {
        ASSERT_EQ (restored.count (id), 1u) << id;
        EXPECT_EQ (restored.at (id).getDoubleValue(), value.getDoubleValue()) << id;
    }
}
} // namespace
