/*
 * Implements the interface's shared parts: creating the bypass or the full model without throwing,
 * releasing an object through itself, and turning drive, mix and volume settings into the linear
 * levels the concrete filter receives.
 */
#include "engine/IFilter2PoleType1.h"

#include "engine/Filter2PoleType1.h"
#include "engine/Filter2PoleType1Bypass.h"

#include <cmath>
#include <new>

IFilter2PoleType1* IFilter2PoleType1::create (Type type)
{
    // The owner treats a null result as a failed construction, so allocation failure is
    // reported that way instead of throwing.
    if (type == Bypass)
        return new (std::nothrow) Filter2PoleType1Bypass();

    return new (std::nothrow) Filter2PoleType1();
}

void IFilter2PoleType1::destroy() noexcept
{
    // The destructor is protected, so owners release filters through this call, normally by way of
    // Ptr.
    delete this;
}

float IFilter2PoleType1::dbToLevel (float dB) noexcept
{
    return std::pow (10.0f, dB / 20.0f);
}

void IFilter2PoleType1::setDrive (float dB) noexcept
{
    setDriveLevel (dbToLevel (dB));
}

void IFilter2PoleType1::setMix (float a, float b, float c) noexcept
{
    mix[0] = a;
    mix[1] = b;
    mix[2] = c;
    calculateLevels();
}

void IFilter2PoleType1::setVolume (float dB) noexcept
{
    volume = dB;
    calculateLevels();
}

void IFilter2PoleType1::calculateLevels() noexcept
{
    const auto v = dbToLevel (volume);
    // The volume gain scales each mix weight. For example, -6 dB with mix (1, 0.5, 0) gives about
    // 0.501, 0.251 and 0.
    setOutputLevels (v * mix[0], v * mix[1], v * mix[2]);
}
