#pragma once

/** Settings of the two-pole filter model held by the mixer stage (levels in dB). */
class Tuning
{
public:
    virtual ~Tuning() = default;

    double reserved = 2.0; // read by nothing
    double volumeDb = -1.85;
    double driveDb = -5.5;
    double mix1 = 1.0;
    double mix2 = 0.0;
    double mix3 = 0.0;
};
