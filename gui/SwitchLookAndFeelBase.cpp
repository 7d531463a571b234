/*
 * Switch looks that paint a toggle button from two pictures, one per state, and differ only in
 * where those pictures come from: halves or rows of a picture strip, or loose images for two wave
 * shapes. Constructors fill onImage and offImage; in the rocker family they do so through
 * updateImages, each constructor calling its own version by qualified name. drawToggleButton
 * stretches the current state's picture over the button and, for an image switch in learn mode,
 * draws the MIDI CC badge inside a margin.
 */
#include "gui/SwitchLookAndFeelBase.h"

#include "gui/ImageStrip.h"
#include "gui/Paths.h"
#include "gui/VOReze_ImageSwitch.h"

namespace strip = zandrel::gui::ImageStrip;

juce::Rectangle<float> SwitchLookAndFeelBase::badgeAreaFor (int width, int height)
{
    // The margin m is a fifth of the width and is used on all four sides, top and bottom included.
    // For example, 50 × 30 gives m = 10 and a 30 × 10 area at (10, 10); 50 × 16 clamps the height
    // to 0.
    const auto m = (float) ((double) width * 0.2);
    return { m, m, juce::jmax ((float) width - 2.0f * m, 0.0f), juce::jmax ((float) height - 2.0f * m, 0.0f) };
}

void SwitchLookAndFeelBase::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // A look with no on picture draws nothing, not even the badge; this covers the wave-shape look
    // left empty by an out-of-range number.
    if (! onImage.isValid())
        return;

    const auto& picture = button.getToggleState() ? onImage : offImage;

    // The off picture may still be missing while the on picture exists; then only the badge can
    // appear.
    if (picture.isValid())
        g.drawImage (picture, 0, 0, button.getWidth(), button.getHeight(), 0, 0, picture.getWidth(), picture.getHeight());

    if (auto* imageSwitch = dynamic_cast<VOReze_ImageSwitch*> (&button); imageSwitch != nullptr && imageSwitch->isShowingLearnState())
    {
        const auto area = badgeAreaFor (button.getWidth(), button.getHeight());
        imageSwitch->drawMidiCCNumber (g, area, 0.9f * area.getWidth());
    }
}

void SwitchLookAndFeelBase::invert()
{
    // A second call swaps the pictures back, while inverted stays true.
    inverted = true;
    std::swap (onImage, offImage);
}

//==============================================================================
Vellix_RockerSwitchLookAndFeel::Vellix_RockerSwitchLookAndFeel()
{
    // Subclasses run this constructor first, so they get the rocker pictures here and replace them
    // in their own constructors.
    Vellix_RockerSwitchLookAndFeel::updateImages();
}

void Vellix_RockerSwitchLookAndFeel::updateImages()
{
    onImage = getRockerSwitchOnImage();
    offImage = getRockerSwitchOffImage();

    // A reload leaves the pictures in their normal order, so the remembered inversion is applied
    // again.
    if (inverted)
        invert();
}

FXLockSwitchLookAndFeel::FXLockSwitchLookAndFeel()
{
    onImage = Paths::Images.getImage ("Lock-closed-39x39.png");
    offImage = Paths::Images.getImage ("Lock-open-39x39.png");
}

FXOnOffSwitchLookAndFeel::FXOnOffSwitchLookAndFeel()
{
    const auto picture = Paths::Images.getImage ("3D/vellix-LED-green.png");
    onImage = strip::lowerHalf (picture);
    offImage = strip::upperHalf (picture);
}

WaveformToggleButtonLookAndFeel::WaveformToggleButtonLookAndFeel (int waveType)
{
    // Indexed by wave type. Entries 4 and 6 have no archive picture and fall through to loose
    // images: 4 to Waveform-5 and 6 to Waveform-6.
    static const char* const archivePictures[] = {
        "3D/vellix-xlfo-waveforms/xlfo-waveform-1-orange.png",
        "3D/vellix-xlfo-waveforms/xlfo-waveform-2-orange.png",
        "3D/vellix-xlfo-waveforms/xlfo-waveform-5-orange.png",
        "3D/vellix-xlfo-waveforms/xlfo-waveform-3-orange.png",
        nullptr,
        "3D/vellix-xlfo-waveforms/xlfo-waveform-4-orange.png",
        nullptr,
        "3D/vellix-xlfo-waveforms/xlfo-waveform-6-orange.png",
    };

    // Out of range, both pictures stay invalid, so drawToggleButton draws nothing.
    if (waveType < 0 || waveType > 7)
        return;

    if (const auto* key = archivePictures[waveType]; key != nullptr)
    {
        const auto picture = Paths::Images.getImage (key);
        onImage = strip::lowerHalf (picture);
        offImage = strip::upperHalf (picture);
        return;
    }

    const juce::String number (waveType == 4 ? "5" : "6");
    onImage = ImageHandler::getLooseImage ("Waveforms/Waveform-" + number + "-on.png");
    offImage = ImageHandler::getLooseImage ("Waveforms/Waveform-" + number + "-off.png");
}

//==============================================================================
Vellix_SquarePushSwitchLookAndFeel::Vellix_SquarePushSwitchLookAndFeel()
{
    // By this point the base constructor has loaded the rocker pictures; this call replaces them
    // and does not reapply an inversion.
    Vellix_SquarePushSwitchLookAndFeel::updateImages();
}

void Vellix_SquarePushSwitchLookAndFeel::updateImages()
{
    const juce::String key ("3D/vellix-square-push-button.png");
    // Row 0 of the four is on and row 1 is off; rows 2 and 3 are not used here.
    onImage = strip::row (Paths::Images.getImage (key), 0, 4);
    offImage = strip::row (Paths::Images.getImage (key), 1, 4);
}

Vellix_RetriggerSwitchLookAndFeel::Vellix_RetriggerSwitchLookAndFeel()
{
    Vellix_RetriggerSwitchLookAndFeel::updateImages();
}

void Vellix_RetriggerSwitchLookAndFeel::updateImages()
{
    const juce::String key ("3D/vellix-icons/vellix-retrig-icon-orange.png");
    onImage = strip::lowerHalf (Paths::Images.getImage (key));
    offImage = strip::upperHalf (Paths::Images.getImage (key));
}

Vellix_SyncSwitchLookAndFeel::Vellix_SyncSwitchLookAndFeel()
{
    Vellix_SyncSwitchLookAndFeel::updateImages();
}

void Vellix_SyncSwitchLookAndFeel::updateImages()
{
    const juce::String key ("3D/vellix-icons/vellix-sync-icon-orange.png");
    onImage = strip::lowerHalf (Paths::Images.getImage (key));
    offImage = strip::upperHalf (Paths::Images.getImage (key));
}

// With no constructor of its own, this look shows the base constructor's rocker pictures until
// updateImages is called again.
void Vellix_OnOffRockerSwitchLookAndFeel::updateImages()
{
    onImage = getRockerSwitchOnImage();
    offImage = getRockerSwitchOffImage();
}
