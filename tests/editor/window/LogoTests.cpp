/*
 * Checks the logos compiled into the plugin. The first test checks their pixel sizes and that an
 * unknown picture name gives an invalid image. The second test finds a logo in the header, the
 * settings dialog and the patch browser, and renders an alert over the browser. Each place is
 * snapshotted and saved as a PNG in the screenshot folder. A logo counts as drawn when its area
 * holds more than 8 distinct colours, which a flat background never reaches. Steps run in order,
 * pumping messages until the browser and then the alert are shown.
 */
#include "EditorTestSupport.h"

#include "gui/Logos.h"
#include "gui/PluginSettingsDialogue.h"
#include "support/BuildFolder.h"
#include "support/MessagePump.h"

#include <set>

namespace vellix::test
{
namespace
{
using Logos = EditorFixture;

/** Distinct colours inside an area of a picture: a flat background has one or two. */
int coloursIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Colours are counted by their ARGB value, so two pixels of the same colour but different
    // alpha count twice.
    std::set<juce::uint32> colours;
    // Reads pixels directly, so the area must lie inside the image. Callers pass bounds already
    // inside the snapshot, or clipped to it.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            colours.insert (pixels.getPixelColour (x, y).getARGB());

    return (int) colours.size();
}

// Snapshots the component at scale 1, writes it as <name>.png and returns the image for further
// checks.
juce::Image snapshotSaved (juce::Component& component, const juce::String& name)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto folder = screenshotFolder();
    EXPECT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile (name + ".png");
    // juce::FileOutputStream appends to a file that already exists. Deleting first means the PNG
    // written holds this run's picture only.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream));
    return image;
}

TEST_F (Logos, TheCompiledInLogosHaveTheirDrawnSizes)
{
    const struct
    {
        juce::Image image;
        int width, height;
    } cases[] = {
        { ::Logos::getHeaderLogo(), 200, 76 },
        { ::Logos::getLogo(), 400, 152 },
        { ::Logos::getCompiledPicture ("ZD-grey.png"), 200, 76 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.image.isValid());
        EXPECT_EQ (c.image.getWidth(), c.width);
        EXPECT_EQ (c.image.getHeight(), c.height);
    }

    EXPECT_FALSE (::Logos::getCompiledPicture ("no-such-picture.png").isValid());
}

TEST_F (Logos, ShowInTheHeaderTheSettingsDialogAnAlertAndTheBrowser)
{
    auto& e = open();
    // The editor is sized at a width of 2579; the second argument is the height passed to setSize.
    e.setSize (2579, 10);
    deliverToMessageThread (*processor);

    // The header: the grey logo in its place.
    auto& h = header();
    const auto headerShot = snapshotSaved (h, "logo-header");
    EXPECT_TRUE (h.logo.getImage().isValid());
    EXPECT_GT (coloursIn (headerShot, h.logo.getBounds()), 8);

    // The settings dialog.
    container().showSettingsDialog();
    auto* dialogue = dynamic_cast<zandrel::gui::PluginSettingsDialogue*> (container().getSettingsWindow()->getContentComponent());
    ASSERT_NE (dialogue, nullptr);
    ASSERT_NE (dialogue->logo, nullptr);
    const auto dialogueShot = snapshotSaved (*dialogue, "logo-settings");
    const auto logoArea = Vellix_EditorGeometry::layoutSettingsDialogue (dialogue->getWidth(), dialogue->getHeight()).logo;
    // The geometry gives the logo as a float rectangle. It is rounded outward to whole pixels and
    // clipped to the dialog, so coloursIn reads only inside the snapshot.
    EXPECT_GT (coloursIn (dialogueShot, logoArea.getSmallestIntegerContainer().getIntersection (dialogue->getLocalBounds())), 8);

    // The browser and an alert over it.
    header().browseButton.onClick();
    deliverToMessageThread (*processor);
    auto& browser = container().gui.patchBrowser;
    juce::ImageComponent* browserLogo = nullptr;

    // If several children are named zdLogo, the last one found is checked.
    for (auto* child : browser.getChildren())
        if (child->getName() == "zdLogo")
            browserLogo = dynamic_cast<juce::ImageComponent*> (child);
    ASSERT_NE (browserLogo, nullptr);
    EXPECT_TRUE (browserLogo->getImage().isValid());
    const auto browserShot = snapshotSaved (browser, "logo-browser");
    EXPECT_GT (coloursIn (browserShot, browserLogo->getBounds()), 8);

    browser.alertManager.createAndShowAlert ([] (int) {}, "WARNING", "A logo in every alert.", "OK", {}, {}, false, false);
    // Pumps messages until the newest alert exists and is visible, so the snapshot below has
    // something to show.
    ASSERT_TRUE (pumpUntil ([&]
                            { return browser.alertManager.getNewestAlert() != nullptr
                                     && browser.alertManager.getNewestAlert()->isVisible(); }));
    auto* alert = browser.alertManager.getNewestAlert();
    deliverToMessageThread (*processor);
    const auto alertShot = snapshotSaved (*alert, "logo-alert");
    // Only the look-and-feel's logo image and the alert snapshot are checked for validity; the
    // alert image is saved, not counted for colours.
    EXPECT_TRUE (VOReze_UPB_LookAndFeel::getLogoImage().isValid());
    EXPECT_TRUE (alertShot.isValid());
    snapshotSaved (browser, "logo-browser-alert");
}
} // namespace
} // namespace vellix::test
