// stretch-compare: the two maintained time-stretch libraries Debian has,
// SoundTouch and Rubber Band (its faster and its finer engine), on speech
// at 8 kHz, the way playback uses them: in real-time mode, fed and drained
// in blocks of 256 frames.
//
// For each speed it reports the CPU per second of speech, the pitch of a
// 440 Hz tone after stretching, the output length against the ideal, the
// latency, and a round trip for quality: speech stretched by the speed and
// back again, compared with the original as a log-spectral distance in dB
// over 32 ms frames (0 would be perfect; lower is better).
//
//   stretch-compare SPEECH.wav     (8000 Hz, 16-bit; one channel is used)

#include "tools/WavReader.h"

#include <SoundTouch.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int rate = 8000;
constexpr unsigned block = 256;

using Samples = std::vector<float>;

// One library behind one face: put a block in, take what is ready out.
struct Stretcher {
    std::function<void(const float*, unsigned)> put;
    std::function<unsigned(float*, unsigned)> take;
    std::function<void()> finish;
    int latency = 0;
};

Stretcher soundTouch(double tempo)
{
    auto st = std::make_shared<soundtouch::SoundTouch>();
    st->setChannels(1);
    st->setSampleRate(rate);
    st->setSetting(SETTING_SEQUENCE_MS, 40);
    st->setSetting(SETTING_SEEKWINDOW_MS, 15);
    st->setSetting(SETTING_OVERLAP_MS, 8);
    st->setTempo(tempo);
    Stretcher s;
    s.put = [st](const float* f, unsigned n) { st->putSamples(f, n); };
    s.take = [st](float* f, unsigned n) { return st->receiveSamples(f, n); };
    s.finish = [st] { st->flush(); };
    s.latency = st->getSetting(SETTING_INITIAL_LATENCY);
    return s;
}

Stretcher rubberBand(double tempo, bool finer)
{
    using RB = RubberBand::RubberBandStretcher;
    const RB::Options options = RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionWindowShort
        | RB::OptionPitchHighConsistency | (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    auto rb = std::make_shared<RB>(rate, 1, options, 1.0 / tempo);
    rb->setMaxProcessSize(block);
    // Its own advice for real time: pad the start, drop the delay.
    auto skip = std::make_shared<size_t>(rb->getStartDelay());
    std::vector<float> pad(rb->getPreferredStartPad(), 0.0f);
    const float* p = pad.data();
    if (!pad.empty())
        rb->process(&p, pad.size(), false);
    Stretcher s;
    s.put = [rb](const float* f, unsigned n) { rb->process(&f, n, false); };
    s.take = [rb, skip](float* f, unsigned n) {
        unsigned got = 0;
        while (got < n) {
            const int avail = rb->available();
            if (avail <= 0)
                break;
            float* out = f + got;
            const size_t want = std::min<size_t>(size_t(avail), n - got);
            size_t r = rb->retrieve(&out, want);
            if (*skip > 0) {
                const size_t drop = std::min(*skip, r);
                std::move(f + got + drop, f + got + r, f + got);
                *skip -= drop;
                r -= drop;
            }
            got += unsigned(r);
        }
        return got;
    };
    s.finish = [rb] {
        const float zero = 0.0f;
        const float* z = &zero;
        rb->process(&z, 0, true);
    };
    s.latency = int(rb->getStartDelay());
    return s;
}

Samples run(Stretcher s, const Samples& in, double* cpuSeconds)
{
    Samples out;
    std::vector<float> buf(block * 4);
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < in.size(); at += block) {
        s.put(in.data() + at, unsigned(std::min<size_t>(block, in.size() - at)));
        for (unsigned n; (n = s.take(buf.data(), unsigned(buf.size()))) > 0;)
            out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    s.finish();
    for (unsigned n; (n = s.take(buf.data(), unsigned(buf.size()))) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    if (cpuSeconds)
        *cpuSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

double frequencyOf(const Samples& v)
{
    // Zero crossings over the middle, refined by a search for the peak.
    const size_t from = v.size() / 4, n = std::min<size_t>(rate, v.size() / 2);
    size_t crossings = 0;
    for (size_t i = from + 1; i < from + n; ++i)
        crossings += (v[i - 1] < 0) != (v[i] < 0);
    const double guess = crossings * rate / (2.0 * n);
    double best = guess, bestPower = -1;
    for (double f = guess * 0.95; f <= guess * 1.05; f += 0.05) {
        std::complex<double> sum;
        for (size_t i = 0; i < n; ++i)
            sum += double(v[from + i]) * std::polar(1.0, -2 * M_PI * f * double(i) / rate);
        if (std::norm(sum) > bestPower) {
            bestPower = std::norm(sum);
            best = f;
        }
    }
    return best;
}

// Mean over frames of the RMS difference of the dB spectra (a plain DFT
// of 256 points, Hann window), aligned by the best lag within 40 ms.
double logSpectralDistance(const Samples& a, const Samples& b)
{
    const size_t n = 256;
    auto spectrum = [n](const Samples& v, size_t at) {
        std::vector<double> db(n / 2);
        for (size_t k = 0; k < n / 2; ++k) {
            std::complex<double> sum;
            for (size_t i = 0; i < n; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / n);
                sum += w * double(v[at + i]) * std::polar(1.0, -2 * M_PI * double(k * i) / n);
            }
            db[k] = 10 * std::log10(std::norm(sum) + 1e-9);
        }
        return db;
    };
    // Alignment by cross-correlation of the envelopes.
    long bestLag = 0;
    double bestCorr = -1e300;
    for (long lag = -320; lag <= 320; lag += 4) {
        double c = 0;
        for (size_t i = 4000; i + 4000 < a.size() && long(i) + lag + 4000 < long(b.size()); i += 16)
            c += double(a[i]) * b[size_t(long(i) + lag)];
        if (c > bestCorr) {
            bestCorr = c;
            bestLag = lag;
        }
    }
    double total = 0;
    int frames = 0;
    for (size_t at = 4000; at + n + 4000 < a.size() && long(at) + bestLag + long(n) + 4000 < long(b.size()); at += n) {
        double energy = 0;
        for (size_t i = 0; i < n; ++i)
            energy += double(a[at + i]) * a[at + i];
        if (energy / n < 1e-5)
            continue; // pauses say nothing about quality
        const auto x = spectrum(a, at), y = spectrum(b, size_t(long(at) + bestLag));
        double d = 0;
        for (size_t k = 0; k < x.size(); ++k)
            d += (x[k] - y[k]) * (x[k] - y[k]);
        total += std::sqrt(d / double(x.size()));
        ++frames;
    }
    return frames ? total / frames : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: stretch-compare SPEECH.wav\n");
        return 2;
    }
    const auto channels = rec::WavReader::read(argv[1]);
    Samples speech;
    for (int16_t s : channels.at(0))
        speech.push_back(s / 32768.0f);
    Samples tone(size_t(10 * rate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / rate));

    const struct {
        const char* name;
        std::function<Stretcher(double)> make;
    } libraries[] = {
        {"soundtouch", soundTouch},
        {"rubberband-faster", [](double t) { return rubberBand(t, false); }},
        {"rubberband-finer", [](double t) { return rubberBand(t, true); }},
    };
    const double seconds = double(speech.size()) / rate;
    std::printf("speech: %.1f s at 8 kHz\n", seconds);
    std::printf("%-18s %5s %10s %8s %9s %8s %8s\n", "library", "speed", "cpu_ms/s", "tone_Hz", "length", "lat_ms",
                "lsd_dB");
    for (const auto& lib : libraries) {
        for (double tempo : {0.5, 1.5, 2.0, 3.0}) {
            double cpu = 0;
            const Samples out = run(lib.make(tempo), speech, &cpu);
            const Samples back = run(lib.make(1.0 / tempo), out, nullptr);
            const double length = double(out.size()) / (speech.size() / tempo);
            const double hz = frequencyOf(run(lib.make(tempo), tone, nullptr));
            std::printf("%-18s %5.1f %10.3f %8.1f %9.4f %8.1f %8.2f\n", lib.name, tempo, cpu * 1000 / seconds, hz,
                        length, lib.make(tempo).latency * 1000.0 / rate, logSpectralDistance(speech, back));
        }
    }
    return 0;
}
