#pragma once

#include <algorithm>

// How a person wants to hear a call: speed, each leg's volume, which legs
// are heard where, and the automatic levelling. A plain value, copied into
// the PlaybackProcessor whenever it changes.
struct ListeningSettings {
    static constexpr double MinRate = 0.5;
    static constexpr double MaxRate = 3.0;
    static constexpr int MaxLegVolume = 200;

    double rate = 1.0;               // content seconds per second of sound
    int legVolume[2] = {100, 100};   // percent, 0 to MaxLegVolume
    bool legMuted[2] = {false, false};
    int solo = -1;                   // the leg heard alone, -1 for none
    bool bothEars = false;           // both legs mixed into both channels
    bool levelling = false;          // bring the legs to the same loudness

    static double clampRate(double r) { return std::clamp(r, MinRate, MaxRate); }
    static int clampLegVolume(int v) { return std::clamp(v, 0, MaxLegVolume); }

    // The linear gain of a leg in the output, muting and soloing applied.
    double legGain(int leg) const
    {
        if (leg < 0 || leg > 1 || legMuted[leg] || (solo >= 0 && solo != leg))
            return 0.0;
        return legVolume[leg] / 100.0;
    }
};
