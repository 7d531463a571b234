#include "PanelTestSupport.h"

namespace vellix::test
{
namespace
{
juce::File screenshotFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    while (folder != folder.getParentDirectory() && ! folder.getChildFile ("CMakeCache.txt").existsAsFile())
        folder = folder.getParentDirectory();

    return folder.getChildFile ("screenshots");
}

class PanelScreenshot : public PanelFixture
{
protected:
    void SetUp() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        // The real pictures when the archive is installed, coded ones otherwise.
        if (Paths::Images.getImage ("3D/vellix-small-knob.png").isNull())
            ImageHandler::setSource (codedImage);

        processor = std::make_unique<VellixAudioProcessor>();
        view = std::make_unique<PanelView> (*processor);
    }
};

TEST_F (PanelScreenshot, TheExtendedViewWithThePanelsFilled)
{
    // Some controls away from their ends, a lock and a cross-modulation glow to look at.
    setPlain (ParameterIDs::VCFFreq, 2000.0f);
    setPlain (ParameterIDs::SawAmp, 0.7f);
    setPlain (ParameterIDs::DelayTimeL, 0.4f);
    processorData().setProperty (SN::DistortionLock, true, nullptr);
    pumpFor (50);

    const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), Vellix_LayoutTable::viewWidth);
    ASSERT_EQ (image.getHeight(), Vellix_LayoutTable::extendedViewHeight);

    // The locked distortion is darker than the open delay panel's background.
    const auto shaded = image.getPixelAt (1360, 300).getBrightness();
    const auto open = image.getPixelAt (1590, 300).getBrightness();
    EXPECT_LT (shaded, open);

    const auto folder = screenshotFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("panels-extended.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace
} // namespace vellix::test
