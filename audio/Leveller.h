#pragma once

// A slow automatic gain for one leg of speech: it follows the loudness of
// what is spoken (blocks of 10 ms above a gate; pauses and line noise leave
// it alone) over seconds, and moves the gain towards the one that brings
// that loudness to a common target. Slow enough not to pump within a
// sentence, and silence never raises the gain.
//
// Samples are floats in [-1, 1]. Threads: none of its own; one thread at
// a time (the audio thread).
class Leveller {
public:
    static constexpr double TargetRms = 0.1; // -20 dBFS
    static constexpr double MinGain = 0.25;
    static constexpr double MaxGain = 8.0;

    explicit Leveller(int sampleRate);

    // Levels `count` samples at `samples`, `stride` floats apart.
    void process(float* samples, unsigned count, int stride);
    void reset();
    double gain() const { return m_gain; }

private:
    void endBlock();

    unsigned m_blockSamples;
    double m_blockSeconds;
    double m_blockPower = 0.0;
    unsigned m_inBlock = 0;
    double m_level = 0.0;     // mean power of speech so far, 0 before any
    double m_heard = 0.0;     // seconds of speech measured
    double m_gain = 1.0;      // applied now
    double m_step = 0.0;      // gain change per sample towards the goal
};
