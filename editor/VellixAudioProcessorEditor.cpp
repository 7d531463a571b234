#include "editor/VellixAudioProcessorEditor.h"

#include "gui/Paths.h"
#include "parameters/StateNodes.h"
#include "plugin/StateTrees.h"
#include "plugin/VellixAudioProcessor.h"

namespace Geometry = Vellix_EditorGeometry;

VellixAudioProcessorEditor::VellixAudioProcessorEditor (VellixAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , parameters (p.getParameterTree())
    , userState (p.getSharedUserState())
    , container (p, *this)
    , tooltipLookAndFeel (&tooltipHandler)
    , tooltipWindow (this, 700)
    , tooltipHandler (this, &parameters, std::make_unique<Vellix_TooltipLookAndFeel>())
{
    userState->addListener (this);
    tooltipWindow.setLookAndFeel (&tooltipLookAndFeel);

    // The content's reference size is fixed: a missing or smaller background picture must
    // not change the layout or make the scale infinite.
    setResizable (true, false);
    setSize ((int) baseWidth, (int) baseHeight);
    addAndMakeVisible (container);
    resizeGrip.setAlwaysOnTop (true);
    addAndMakeVisible (resizeGrip);
    container.setBounds (0, 0, (int) baseWidth, (int) baseHeight);

    // Without its pictures the view would be black: say why, and where the archive belongs.
    if (! Paths::Images.isArchiveReadable())
    {
        archiveMessage.setText (ImageHandler::describeUnreadableArchive(), juce::dontSendNotification);
        archiveMessage.setJustificationType (juce::Justification::centred);
        archiveMessage.setFont (juce::Font (18.0f));
        archiveMessage.setColour (juce::Label::backgroundColourId, juce::Colour (0xff1e2527));
        archiveMessage.setColour (juce::Label::textColourId, juce::Colour (0xffe8e2d8));
        archiveMessage.setColour (juce::Label::outlineColourId, juce::Colour (0xffe8782a));
        addAndMakeVisible (archiveMessage);
    }

    const auto maximum = Geometry::getMaximumWindowSize (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                                                             ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                                                             : juce::Rectangle<int>(),
                                                         false);
    setResizeLimits ((int) (baseWidth * 0.2f), (int) (baseHeight * 0.2f), maximum.x, maximum.y);
    setSize ((int) userState->getProperty (StateTrees::width, Geometry::defaultWindowWidth),
             (int) userState->getProperty (StateTrees::height, Geometry::defaultWindowHeight));

    // The browser keeps its own keys: its lists and text boxes take them with a click and
    // show them themselves.
    keyFocusMark.hasOwnKeyRules = [this] (const juce::Component& c)
    { return container.gui.patchBrowser.isParentOf (&c); };

    commandManager.registerAllCommandsForTarget (&container.gui);
    commandManager.setFirstCommandTarget (&container.gui);
    addKeyListener (commandManager.getKeyMappings());

    // The start-up patch under the AAX wrapper is chosen by the processor when it creates
    // this editor.
    initialised = true;

    processor.getPatchManager().listeners.add (&tooltipHandler);
    tooltipHandler.registerAllClients();

    StateTrees::reannounce (processor.getProcessorState(), *userState);
}

VellixAudioProcessorEditor::DefaultLook::DefaultLook()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look.get());
    // Names resolved while another look was the default (or none was) must be looked up again.
    juce::Typeface::clearTypefaceCache();
}

VellixAudioProcessorEditor::DefaultLook::~DefaultLook()
{
    if (look.getReferenceCount() == 1)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

VellixAudioProcessorEditor::~VellixAudioProcessorEditor()
{
    removeKeyListener (commandManager.getKeyMappings());
    processor.getPatchManager().listeners.remove (&tooltipHandler);
    tooltipWindow.setLookAndFeel (nullptr);
    userState->removeListener (this);
}

void VellixAudioProcessorEditor::resized()
{
    // A host may set any size: bring it within the limits and the view's proportions, the
    // width deciding (as a drag of the right edge would).
    if (auto* constrainer = getConstrainer())
    {
        auto bounds = getBounds();
        constrainer->checkBounds (bounds, getBounds(), {}, false, false, false, true);

        const auto keptHeight = bounds.getWidth() == getWidth()
                                && Geometry::keepsProportions (getWidth(), getHeight(), constrainer->getFixedAspectRatio());

        if (! keptHeight && (bounds.getWidth() != getWidth() || bounds.getHeight() != getHeight()))
        {
            setSize (bounds.getWidth(), bounds.getHeight());
            return;
        }
    }

    archiveMessage.setBounds (getLocalBounds().reduced (getWidth() / 10, getHeight() / 4));

    // As the framework's grip: none while the window fills the screen.
    const auto* peer = getPeer();
    resizeGrip.setVisible (peer == nullptr || ! (peer->isFullScreen() || peer->isKioskMode()));
    resizeGrip.setBounds (Geometry::getResizeGripBounds (getWidth(), getHeight()));

    const auto scale = getWidth() / baseWidth;
    scaleTransform = juce::AffineTransform::scale (scale);
    container.setTransform (scaleTransform);
    container.gui.patchBrowser.setPopupTransform (container.getTransform());

    if (initialised)
    {
        userState->setProperty (StateTrees::width, getWidth(), nullptr);
        userState->setProperty (StateTrees::height, getHeight(), nullptr);
    }

    // A pop-up left at the old scale would point at the wrong place.
    tooltipHandler.hideTip();
}

void VellixAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == zandrel::gui::TooltipHandler::TimeoutLength)
        tooltipHandler.setTimeout (zandrel::gui::TooltipHandler::timeoutForSetting ((int) tree[property]));
}
