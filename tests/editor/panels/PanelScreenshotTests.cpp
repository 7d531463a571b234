/*
 * Renders the extended view with its panels filled and writes it to a PNG in the screenshot
 * folder. The fixture first builds a throwaway view to learn which image keys the panels request,
 * then serves those keys from the build's image archive once it is copied into the temporary user
 * folder. If the archive or its background is missing, coded images stand in, so the test still
 * runs. The test also checks that locking the distortion effect darkens only that panel.
 */
#include "PanelTestSupport.h"
#include "support/BuildFolder.h"

#include <map>

namespace vellix::test
{
namespace
{
class PanelScreenshot : public PanelFixture
{
protected:
    void SetUp() override
    {
        // A scale factor of 1 keeps snapshot pixels equal to table units, which the size checks
        // rely on.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

        // Learn which pictures the panels ask for, then serve them from the archive the
        // build made, installed in the temporary user folder (coded ones without it).
        auto keys = std::make_shared<juce::StringArray>();
        ImageHandler::setSource ([keys] (const juce::String& key)
                                 {
                                     keys->addIfNotAlreadyThere (key);
                                     return codedImage (key); });
        processor = std::make_unique<VellixAudioProcessor>();
        // A view built and destroyed at once, only so that its constructors request their images
        // through the recording source.
        std::make_unique<PanelView> (*processor).reset();
        keys->add (backgroundKey);

        const auto archive = screenshotFolder().getParentDirectory().getChildFile ("data.cpt5");
        const juce::File installed (ImageHandler::getPathToCPT());
        installed.getParentDirectory().createDirectory();

        std::map<juce::String, juce::Image> images;

        // If the copy fails, images stays empty, real is false, and every key falls back to a
        // coded image.
        if (archive.copyFileTo (installed))
        {
            // With the recording source cleared, a handler built next serves the images that are
            // kept for each collected key.
            ImageHandler::setSource ({});
            const ImageHandler fromArchive;

            for (const auto& key : *keys)
                images[key] = fromArchive.getImage (key);
        }

        const auto real = images[backgroundKey].isValid();
        ImageHandler::setSource ([images, real] (const juce::String& key)
                                 {
                                     const auto found = images.find (key);
                                     return found != images.end() && found->second.isValid() ? found->second
                                                                                             : (real ? juce::Image() : codedImage (key)); });
        view = std::make_unique<PanelView> (*processor);
        view->background = images[backgroundKey];
    }

    const juce::String backgroundKey { "3D/vellix-backgrounds/vellix-keyboard-background.png" };
};

// Adds the brightness of every third pixel in each direction across the area; comparisons use the
// same area on equal-sized snapshots, so the sample count is the same on both sides.
double meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); y += 3)
        for (int x = area.getX(); x < area.getRight(); x += 3)
            sum += image.getPixelAt (x, y).getBrightness();

    return sum;
}

TEST_F (PanelScreenshot, TheExtendedViewWithThePanelsFilled)
{
    // Some controls away from their ends and a locked effect to look at.
    setPlain (ParameterIDs::VCFFreq, 2000.0f);
    setPlain (ParameterIDs::SawAmp, 0.7f);
    setPlain (ParameterIDs::ADSRSustain, 0.5f);
    setPlain (ParameterIDs::DelayTimeL, 0.4f);
    setPlain (ParameterIDs::ReverbMix, 0.8f);
    deliverToMessageThread (*processor);

    // The unlocked snapshot is the reference for the brightness comparison below.
    const auto open = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    processorData().setProperty (SN::DistortionLock, true, nullptr);
    const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), Vellix_LayoutTable::viewWidth);
    ASSERT_EQ (image.getHeight(), Vellix_LayoutTable::extendedViewHeight);

    // The lock darkens the distortion panel and nothing else.
    const auto distortion = Vellix_LayoutTable::find ("DistortionPanel")->bounds();
    const auto delay = Vellix_LayoutTable::find ("DelayPanel")->bounds();
    // Locked, the distortion panel must come out below 80 percent of its unlocked brightness.
    EXPECT_LT (meanBrightness (image, distortion), meanBrightness (open, distortion) * 0.8);
    // The delay panel must be unchanged pixel for pixel in the sampled points, so the overlay
    // stays within its own panel.
    EXPECT_DOUBLE_EQ (meanBrightness (image, delay), meanBrightness (open, delay));

    const auto folder = screenshotFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("panels-extended.png");
    // FileOutputStream appends to an existing file, so the old screenshot is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace
} // namespace vellix::test
