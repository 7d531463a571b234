#include "plugin/StateTrees.h"

#include "parameters/StateNodes.h"

#include <cmath>
#include <vector>

namespace StateTrees
{
namespace
{
namespace SN = Constants::StateNodes;

enum class Kind
{
    flag, // on/off
    index, // a whole number inside the range
    number // any finite number inside the range
};

struct UserSetting
{
    juce::Identifier key;
    juce::var defaultValue;
    Kind kind;
    double minimum, maximum;
};

/** The per-user keys in the order their defaults are created, with what a stored value may
    be. The ranges are those the settings and the readers can handle; the properties file is
    outside data, so anything else in it is treated as damage. */
const std::vector<UserSetting>& userSettings()
{
    static const std::vector<UserSetting> settings {
        { width, 1185, Kind::index, 1.0, 16384.0 },
        { height, 751, Kind::index, 1.0, 16384.0 },
        { SN::isBrowserVisible, false, Kind::flag, 0.0, 1.0 },
        { SN::TailOffOnTransportStop, true, Kind::flag, 0.0, 1.0 },
        { SN::ParameterDisplayTimerLength, 2, Kind::index, 0.0, 8.0 },
        { SN::SubBlockProcessingSize, 2, Kind::index, 0.0, 5.0 },
        { SN::GlobalTuning, 440, Kind::number, 430.0, 450.0 },
        { timeoutLength, 1, Kind::index, 0.0, 4.0 },
        { SN::UPBFontSize, 0, Kind::index, 0.0, 5.0 },
        { SN::ModWheelSensitivity, 0, Kind::index, 0.0, 3.0 },
    };

    return settings;
}

/** The number a var holds when it holds one (bools and texts are not numbers here). */
bool readNumber (const juce::var& value, double& number)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        number = (double) value;
        return std::isfinite (number);
    }

    return false;
}

bool isWholeNumberIn (const juce::var& value, double minimum, double maximum)
{
    double number = 0.0;
    return readNumber (value, number) && number == std::floor (number) && number >= minimum && number <= maximum;
}

bool isUsable (const UserSetting& setting, const juce::var& value)
{
    switch (setting.kind)
    {
        case Kind::flag:
            return value.isBool() || isWholeNumberIn (value, 0.0, 1.0);

        case Kind::index:
            return isWholeNumberIn (value, setting.minimum, setting.maximum);

        case Kind::number:
        {
            double number = 0.0;
            return readNumber (value, number) && number >= setting.minimum && number <= setting.maximum;
        }
    }

    return false;
}
} // namespace

juce::ValueTree createUserStateDefaults()
{
    juce::ValueTree userState (SN::UserStateNode);

    for (const auto& setting : userSettings())
        userState.setProperty (setting.key, setting.defaultValue, nullptr);

    return userState;
}

void addProcessorStateDefaults (juce::ValueTree& processorState)
{
    const std::pair<const juce::Identifier&, juce::var> defaults[] {
        { SN::GlobalTempo, 120 },
        { SN::GlobalTuning, 440 },
        { SN::ExtendMode, 1 },
        { SN::isBrowserVisible, false },
        { SN::ReverbLock, false },
        { SN::DelayLock, false },
        { SN::DistortionLock, false },
        { SN::BendRangeLock, false },
        { SN::CurrentReverbPreset, 0 },
        { SN::SequencerSliderView, 0 },
        { SN::SequencerRecord, 0 },
        { SN::SequencerPlayMode, 0 },
        { SN::KeyboardHold, 0 },
    };

    for (const auto& [key, value] : defaults)
        processorState.setProperty (key, value, nullptr);
}

bool isUsableStoredValue (const juce::Identifier& key, const juce::var& value)
{
    for (const auto& setting : userSettings())
        if (setting.key == key)
            return isUsable (setting, value);

    return false;
}

void overlayStoredUserState (juce::ValueTree& userState, const juce::ValueTree& propertiesRoot)
{
    const auto stored = propertiesRoot.getChildWithName (SN::UserStateNode);

    for (int i = 0; i < stored.getNumProperties(); ++i)
    {
        const auto key = stored.getPropertyName (i);
        const auto& value = stored.getProperty (key);

        if (userState.hasProperty (key) && isUsableStoredValue (key, value))
            userState.setProperty (key, value, nullptr);
    }
}

std::shared_ptr<juce::ValueTree> createUserState (const juce::ValueTree& propertiesRoot)
{
    auto userState = std::make_shared<juce::ValueTree> (createUserStateDefaults().createCopy());
    overlayStoredUserState (*userState, propertiesRoot);
    return userState;
}

void reannounce (juce::ValueTree& processorState, juce::ValueTree& userState)
{
    // Collected first: a listener may add properties while it is being told.
    const auto namesOf = [] (const juce::ValueTree& tree)
    {
        juce::Array<juce::Identifier> names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i));

        return names;
    };

    // A reverb preset re-sent at start-up would overwrite the restored reverb parameters.
    for (const auto& name : namesOf (processorState))
        if (name != SN::CurrentReverbPreset)
            processorState.sendPropertyChangeMessage (name);

    for (const auto& name : namesOf (userState))
        userState.sendPropertyChangeMessage (name);
}

int getSubBlockSize (const juce::var& storedIndex)
{
    constexpr int maximumIndex = 5;

    if (! isWholeNumberIn (storedIndex, 0.0, (double) maximumIndex))
        return defaultSubBlockSize;

    return 1 << ((int) storedIndex + 3);
}
} // namespace StateTrees
