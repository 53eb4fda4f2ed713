#include "Recogniser.h"

#include <ckd_alloc.h>
#include <pocketsphinx.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int FramesPerSecond = 100; // the decoder's default frame rate

struct ModelFiles {
    QString acoustic;
    QString language;
    QString dictionary;
};

ModelFiles filesIn(const QString& directory)
{
    return { directory + QStringLiteral("/en-us"), directory + QStringLiteral("/en-us.lm.bin"),
             directory + QStringLiteral("/cmudict-en-us.dict") };
}

// A dictionary's second pronunciation of a word is "word(2)"; silences,
// fillers and sentence marks are not words.
QString wordOf(const char* hypothesis)
{
    QString word = QString::fromUtf8(hypothesis);
    if (word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') || word.startsWith(QLatin1String("++")))
        return QString();
    const qsizetype paren = word.indexOf(u'(');
    if (paren > 0 && word.endsWith(u')'))
        word.truncate(paren);
    return word;
}

// The phones of `word` as the dictionary spells them ("invoice(2)" its
// second pronunciation), empty for a word not there.
QString phonesOf(ps_decoder_t* ps, const char* word)
{
    char* phones = ps_lookup_word(ps, word);
    if (!phones)
        return QString();
    const QString spelt = QString::fromUtf8(phones).simplified();
    ckd_free(phones);
    return spelt;
}

} // namespace

// Phrases are found here, by their energy over the leg's noise floor, and
// each is decoded as one whole utterance: the library's normalisation of
// the cepstrum then takes the phrase's own mean. Its live normalisation,
// which must guess the mean at a leg's start and lags behind after each
// silence, lost the first phrase of a leg and a third of the words after
// on telephone speech.
struct Recogniser::Decoder {
    static constexpr int FrameSamples = SampleRate / FramesPerSecond;
    // A frame this far above the floor is speech; a phrase ends after this
    // much quiet and is padded with this much either side.
    static constexpr double SpeechOverFloor = 15;
    static constexpr double QuietestSpeech = 25; // dB over one unit; digital silence is 0
    static constexpr int EndFrames = 40;
    static constexpr int PadFrames = 20;
    // A phrase is cut where it is quietest past this length, so that
    // decoding one (the part a cancel waits for) stays short.
    static constexpr int LongestFrames = 8 * FramesPerSecond;
    static constexpr int CutWindowFrames = 3 * FramesPerSecond;
    static constexpr int Bins = 100;
    // The least posterior of an alternative kept for search. On telephone
    // speech a word said that the best path missed came at 0.05 to 0.08;
    // the lattice's other words, never said, at a thousandth or less
    // (bench/transcribe-call, clean and at 20 dB SNR). Below this the
    // alternatives grow to several times the words for little more found.
    static constexpr double MinPosterior = 0.03;

    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    bool listening = false;
    QString error;

    // The leg's samples from `bufferStart` (a sample number from begin());
    // whole frames are judged, the rest waits in `partial`.
    std::vector<short> buffer;
    uint64_t bufferStart = 0;
    std::vector<short> partial;
    uint64_t frames = 0; // judged so far
    // The energy of every frame so far, in whole dB, for the floor.
    uint64_t histogram[Bins] = {};
    std::vector<double> energies; // of the frames in `buffer`
    bool inPhrase = false;
    uint64_t phraseStart = 0; // frame
    uint64_t lastSpeech = 0; // frame
    std::vector<Transcript::Word> words;
    std::vector<Transcript::Word> alternatives;

    ~Decoder()
    {
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }

    void reset()
    {
        buffer.clear();
        partial.clear();
        energies.clear();
        bufferStart = 0;
        frames = 0;
        std::fill(std::begin(histogram), std::end(histogram), 0);
        inPhrase = false;
        words.clear();
        alternatives.clear();
    }

    double floor() const
    {
        // The tenth percentile: a leg is quiet far more than a tenth of the
        // time, and a click or two does not move it.
        uint64_t total = 0;
        for (uint64_t n : histogram)
            total += n;
        uint64_t seen = 0;
        for (int b = 0; b < Bins; ++b) {
            seen += histogram[b];
            if (seen * 10 >= total)
                return b;
        }
        return 0;
    }

    bool judge(const short* frame)
    {
        double sum = 0;
        for (int i = 0; i < FrameSamples; ++i)
            sum += double(frame[i]) * frame[i];
        const double energy = 10 * std::log10(sum / FrameSamples + 1);
        ++histogram[std::clamp(int(energy), 0, Bins - 1)];
        energies.push_back(energy);
        buffer.insert(buffer.end(), frame, frame + FrameSamples);
        const uint64_t f = frames++;
        const bool speech = energy > std::max(floor() + SpeechOverFloor, QuietestSpeech);
        if (!inPhrase) {
            if (speech) {
                inPhrase = true;
                // As far back as is kept: a phrase that ended just before
                // keeps its own padding.
                phraseStart = std::max(f >= PadFrames ? f - PadFrames : 0, bufferStart / FrameSamples);
                lastSpeech = f;
            } else {
                drop(f + 1 >= PadFrames ? f + 1 - PadFrames : 0);
            }
            return true;
        }
        if (speech)
            lastSpeech = f;
        if (f - lastSpeech >= EndFrames)
            return decode(std::min(lastSpeech + PadFrames + 1, f + 1));
        if (f + 1 - phraseStart >= LongestFrames)
            return decode(quietest(f + 1 - CutWindowFrames, f + 1));
        return true;
    }

    // The frame in [from, to) with the least energy.
    uint64_t quietest(uint64_t from, uint64_t to) const
    {
        const uint64_t first = bufferStart / FrameSamples;
        uint64_t best = from;
        for (uint64_t f = from; f < to; ++f)
            if (energies[f - first] < energies[best - first])
                best = f;
        return std::max(best, phraseStart + 1);
    }

    // Forgets what lies before frame `f`.
    void drop(uint64_t f)
    {
        const uint64_t first = bufferStart / FrameSamples;
        if (f <= first)
            return;
        const size_t n = size_t(f - first);
        buffer.erase(buffer.begin(), buffer.begin() + ptrdiff_t(n * FrameSamples));
        energies.erase(energies.begin(), energies.begin() + ptrdiff_t(n));
        bufferStart = f * FrameSamples;
    }

    // Decodes the phrase up to frame `end` and goes on listening after it.
    bool decode(uint64_t end)
    {
        const uint64_t first = bufferStart / FrameSamples;
        const short* samples = buffer.data() + (phraseStart - first) * FrameSamples;
        const size_t count = size_t(end - phraseStart) * FrameSamples;
        const bool ok = ps_start_utt(ps) >= 0 && ps_process_raw(ps, samples, count, FALSE, TRUE) >= 0
            && ps_end_utt(ps) >= 0;
        if (ok)
            collect(phraseStart);
        else
            error = QStringLiteral("the recogniser failed on the audio");
        drop(end);
        if (lastSpeech >= end) {
            // Cut inside speech: the rest is the next phrase.
            phraseStart = end;
        } else {
            inPhrase = false;
            drop(std::max(end, frames >= PadFrames ? frames - PadFrames : 0));
        }
        return ok;
    }

    void collect(uint64_t offset)
    {
        const size_t heard = words.size();
        collectWords(offset);
        collectAlternatives(offset, heard);
    }

    void collectWords(uint64_t offset)
    {
        logmath_t* logmath = ps_get_logmath(ps);
        for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
            const QString text = wordOf(ps_seg_word(seg));
            if (text.isEmpty())
                continue;
            int first = 0;
            int last = 0;
            ps_seg_frames(seg, &first, &last);
            Transcript::Word word;
            word.text = text;
            word.phones = phonesOf(ps, ps_seg_word(seg));
            // Whole frames, so that times print as they are (12.34, not
            // 12.339999999999998), and a confidence to three places, past
            // which it says nothing.
            word.start = double(offset + uint64_t(first)) / FramesPerSecond;
            word.end = double(offset + uint64_t(last) + 1) / FramesPerSecond;
            const double confidence = logmath_exp(logmath, ps_seg_prob(seg, nullptr, nullptr, nullptr));
            word.confidence = std::round(std::clamp(confidence, 0.0, 1.0) * 1000) / 1000;
            words.push_back(std::move(word));
        }
    }

    // The words of the phrase's lattice that the best path passed by,
    // each with its posterior: the sum over the links leaving its nodes,
    // the nodes of one word that overlap in time taken together (the
    // lattice holds a word once for every start and end it weighed).
    // Those likely enough, and not the word written at the same place
    // (from `heard` on in `words`), are kept for search.
    void collectAlternatives(uint64_t offset, size_t heard)
    {
        ps_lattice_t* dag = ps_get_lattice(ps);
        if (!dag)
            return;
        logmath_t* logmath = ps_lattice_get_logmath(dag);
        struct Candidate {
            QString text;
            const char* spelt = nullptr; // the strongest node's word and pronunciation
            int first = 0;
            int last = 0;
            double posterior = 0;
            double strongest = 0; // the node the times are taken from
        };
        std::vector<Candidate> candidates;
        for (ps_latnode_iter_t* it = ps_latnode_iter(dag); it; it = ps_latnode_iter_next(it)) {
            ps_latnode_t* node = ps_latnode_iter_node(it);
            const QString text = wordOf(ps_latnode_baseword(dag, node));
            if (text.isEmpty())
                continue;
            int16 firstExit = 0;
            int16 lastExit = 0;
            const int first = ps_latnode_times(node, &firstExit, &lastExit);
            double posterior = 0;
            double best = -1;
            int last = firstExit;
            for (ps_latlink_iter_t* l = ps_latnode_exits(node); l; l = ps_latlink_iter_next(l)) {
                ps_latlink_t* link = ps_latlink_iter_link(l);
                int32 acoustic = 0;
                const double p = logmath_exp(logmath, ps_latlink_prob(dag, link, &acoustic));
                posterior += p;
                if (p > best) {
                    best = p;
                    int16 start = 0;
                    last = ps_latlink_times(link, &start);
                }
            }
            auto same = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                return c.text == text && c.first <= last && first <= c.last;
            });
            if (same == candidates.end()) {
                candidates.push_back({ text, ps_latnode_word(dag, node), first, last, posterior, posterior });
                continue;
            }
            same->posterior += posterior;
            if (posterior > same->strongest) {
                same->strongest = posterior;
                same->spelt = ps_latnode_word(dag, node);
                same->first = first;
                same->last = last;
            }
        }
        for (const Candidate& c : candidates) {
            if (c.posterior < MinPosterior)
                continue;
            Transcript::Word word;
            word.text = c.text;
            word.phones = phonesOf(ps, c.spelt);
            word.start = double(offset + uint64_t(c.first)) / FramesPerSecond;
            word.end = double(offset + uint64_t(c.last) + 1) / FramesPerSecond;
            word.confidence = std::round(std::clamp(c.posterior, 0.0, 1.0) * 1000) / 1000;
            const bool written = std::any_of(words.begin() + ptrdiff_t(heard), words.end(), [&](const Transcript::Word& w) {
                return w.text == word.text && w.start < word.end && word.start < w.end;
            });
            if (!written)
                alternatives.push_back(std::move(word));
        }
    }
};

Recogniser::Recogniser() = default;
Recogniser::~Recogniser() = default;

QString Recogniser::defaultModelDirectory()
{
    return QStringLiteral(SONATRIX_SPEECH_MODEL_DIR);
}

bool Recogniser::isAvailable(const QString& modelDirectory, QString* why)
{
    const ModelFiles files = filesIn(modelDirectory);
    if (!QFileInfo(files.acoustic).isDir() || !QFileInfo(files.language).isFile()
        || !QFileInfo(files.dictionary).isFile()) {
        *why = QStringLiteral("speech recognition is not available: no speech model in %1 "
                              "(Debian's package pocketsphinx-en-us installs it)")
                   .arg(modelDirectory);
        return false;
    }
    return true;
}

bool Recogniser::open(const QString& modelDirectory)
{
    m_decoder.reset();
    m_error.clear();
    if (!isAvailable(modelDirectory, &m_error))
        return false;
    const ModelFiles files = filesIn(modelDirectory);
    const QByteArray acoustic = files.acoustic.toLocal8Bit();
    const QByteArray language = files.language.toLocal8Bit();
    const QByteArray dictionary = files.dictionary.toLocal8Bit();
    auto decoder = std::make_unique<Decoder>();
    // The library logs every setting and every utterance; none of it is
    // for the program's users.
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                                  "-dict", dictionary.constData(), "-logfn", "/dev/null",
                                  // Each phrase is whole (see Decoder): normalised on its own mean,
                                  // its silences kept so that frames count from its start.
                                  "-cmn", "current", "-remove_silence", "no", nullptr);
    if (decoder->config)
        decoder->ps = ps_init(decoder->config);
    if (!decoder->ps) {
        m_error = QStringLiteral("speech recognition is not available: the model in %1 could not be loaded")
                      .arg(modelDirectory);
        return false;
    }
    m_decoder = std::move(decoder);
    return true;
}

bool Recogniser::isOpen() const
{
    return m_decoder != nullptr;
}

void Recogniser::begin()
{
    if (!m_decoder)
        return;
    m_decoder->reset();
    // The noise estimate starts anew with each leg: carried over, a
    // recording's words would hang on the recording before.
    m_decoder->listening = ps_start_stream(m_decoder->ps) >= 0;
}

bool Recogniser::feed(const short* samples, size_t count)
{
    if (!m_decoder || !m_decoder->listening) {
        m_error = QStringLiteral("the recogniser is not listening");
        return false;
    }
    Decoder& d = *m_decoder;
    std::vector<short>& partial = d.partial;
    size_t at = 0;
    if (!partial.empty()) {
        const size_t n = std::min(count, size_t(Decoder::FrameSamples) - partial.size());
        partial.insert(partial.end(), samples, samples + n);
        at = n;
        if (partial.size() < size_t(Decoder::FrameSamples))
            return true;
        const std::vector<short> frame = std::exchange(partial, {});
        if (!d.judge(frame.data()))
            return fail();
    }
    for (; at + Decoder::FrameSamples <= count; at += Decoder::FrameSamples)
        if (!d.judge(samples + at))
            return fail();
    partial.assign(samples + at, samples + count);
    return true;
}

bool Recogniser::finish()
{
    if (!m_decoder || !m_decoder->listening)
        return false;
    Decoder& d = *m_decoder;
    d.listening = false;
    if (d.inPhrase && !d.decode(d.frames))
        return fail();
    return true;
}

bool Recogniser::fail()
{
    m_error = m_decoder->error;
    m_decoder->listening = false;
    return false;
}

std::vector<Transcript::Word> Recogniser::takeWords()
{
    if (!m_decoder)
        return {};
    return std::exchange(m_decoder->words, {});
}

std::vector<Transcript::Word> Recogniser::takeAlternatives()
{
    if (!m_decoder)
        return {};
    return std::exchange(m_decoder->alternatives, {});
}
