/*
 * Turns a time into a byte offset in an Ogg recording by reading pieces of it. Each read is tagged
 * with a step, and onRead() hands the bytes to that step's handler, which asks for the next read
 * or ends the work with a signal. A probe runs from head to tail and sets up the clock, the data
 * start and the length; a seek builds on these, so seek() probes first when they are missing. The
 * seek then narrows the span from lo_ to hi_ until a piece shows the answer or the span is small
 * enough to read whole.
 */
#include "OggSeeker.h"

#include "fgraph/OggPageScan.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {
// The largest Ogg page: a 27-byte header, 255 lacing values, 255 * 255 bytes.
constexpr qint64 maxPageSize = 27 + 255 + 255 * 255;
// Enough for any recording the interpolation lands near; a source that
// keeps answering without narrowing the span is cut off here.
constexpr int maxProbes = 48;
// How far the head or the tail is read at most while looking for pages.
constexpr qint64 maxEdgeWindow = 16 * 1024 * 1024;

// Passing the piece's offset makes the page offsets positions in the file, comparable with lo_ and
// hi_ across reads.
std::vector<fg::OggPageInfo> scan(qint64 offset, const QByteArray& data)
{
    return fg::scanOggPages(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), offset);
}
} // namespace

OggSeeker::OggSeeker(RangeSource* source, QObject* parent)
    : QObject(parent)
    , source_(source)
{
    connect(source_, &RangeSource::readDone, this, &OggSeeker::onRead);
    connect(source_, &RangeSource::failed, this, &OggSeeker::onFailed);
}

void OggSeeker::probe()
{
    source_->cancel();
    seekPending_ = false;
    probed_ = false;
    clock_ = {};
    ends_.clear();
    window_ = headWindow;
    read(Step::Head, 0, window_);
}

void OggSeeker::seek(double seconds)
{
    // A NaN or infinite time would spoil the arithmetic of the search, so it is taken as the
    // start, as a negative one is.
    if (!std::isfinite(seconds))
        seconds = 0;
    target_ = std::max(seconds, 0.0);
    if (!probed_) {
        probe();
        // Set after probe(), which clears it; tailRead() looks at it once the length is known.
        seekPending_ = true;
        return;
    }
    source_->cancel();
    startSeek();
}

void OggSeeker::read(Step step, qint64 offset, qint64 length)
{
    step_ = step;
    ++reads_;
    source_->read(offset, length);
}

void OggSeeker::onRead(qint64 offset, const QByteArray& data)
{
    switch (step_) {
    case Step::Idle: return;
    case Step::Head: headRead(offset, data); return;
    case Step::Tail: tailRead(offset, data); return;
    case Step::Probe: probeRead(offset, data); return;
    case Step::Final: finalRead(offset, data); return;
    }
}

void OggSeeker::onFailed(RangeSource::Failure failure, const QString& message)
{
    // While idle there is no probe or seek for a failure to end.
    if (step_ != Step::Idle)
        fail(failure, message);
}

void OggSeeker::fail(RangeSource::Failure failure, const QString& message)
{
    step_ = Step::Idle;
    seekPending_ = false;
    emit failed(failure, message);
}

void OggSeeker::headRead(qint64 offset, const QByteArray& data)
{
    const auto pages = scan(offset, data);
    bool dataFound = false;
    for (const auto& p : pages) {
        if (p.bos && !p.firstPacket.empty())
            clock_.addStream(p.serial, p.firstPacket.data(), p.firstPacket.size());
        // Header pages with granule 0 are passed over; the first voice page with a positive
        // granule marks where the data starts.
        if (clock_.isVoice(p.serial) && !p.bos && p.granule > 0) {
            dataStart_ = p.offset;
            dataFound = true;
            break;
        }
    }
    const qint64 size = source_->size();
    // Each retry starts again at byte 0, because head_ must hold everything before dataStart_: 8
    // KiB, then 32, then 128. A piece shorter than asked for means there is nothing more to read.
    if (!dataFound && data.size() == window_ && window_ < size && window_ < maxEdgeWindow) {
        window_ *= 4;
        read(Step::Head, 0, window_);
        return;
    }
    if (clock_.voiceSerials().empty()) {
        fail(RangeSource::ReadError, tr("The recording has no voice stream"));
        return;
    }
    // Without a voice data page, the end of the last page seen stands in for the data start.
    if (!dataFound)
        dataStart_ = pages.empty() ? 0 : pages.back().offset + pages.back().size;
    head_ = data.left(dataStart_);
    window_ = tailWindow;
    read(Step::Tail, std::max<qint64>(0, size - window_), window_);
}

void OggSeeker::tailRead(qint64 offset, const QByteArray& data)
{
    for (const auto& p : scan(offset, data)) {
        const double t = pageTime(p.serial, p.granule);
        if (t >= 0 && !p.bos)
            ends_[p.serial] = std::max(ends_[p.serial], t);
    }
    const bool allFound = ends_.size() == clock_.voiceSerials().size();
    // Reads further back while a voice stream has no end time, unless the piece already reaches
    // the data start. In a file of 1048576 bytes the first read begins at 1032192, the next at
    // 983040.
    if (!allFound && offset > dataStart_ && window_ < maxEdgeWindow) {
        window_ *= 4;
        read(Step::Tail, std::max<qint64>(0, source_->size() - window_), window_);
        return;
    }
    length_ = 0;
    for (const auto& [serial, end] : ends_)
        length_ = std::max(length_, end);
    probed_ = true;
    step_ = Step::Idle;
    emit lengthFound(length_);
    // A slot on lengthFound() may have started a probe or seek of its own; step_ is then no longer
    // Idle and that one stands.
    if (seekPending_ && step_ == Step::Idle)
        startSeek();
}

// Needs a finished probe. In a recording of 60 s, a seek to 75 s becomes 59.999 s, so the page
// ending at 60 s still lies past the target.
void OggSeeker::startSeek()
{
    seekPending_ = false;
    // The last page's samples end at the length: a seek there or past it
    // plays the last moment.
    target_ = std::clamp(target_, 0.0, std::max(0.0, length_ - 0.001));
    lo_ = dataStart_;
    tlo_ = 0;
    hi_ = source_->size();
    thi_ = length_;
    halveNext_ = false;
    probes_ = 0;
    window_ = probeWindow;
    nextProbe();
}

void OggSeeker::nextProbe()
{
    if (++probes_ > maxProbes) {
        fail(RangeSource::ReadError, tr("The seek found no page for %1 s").arg(target_));
        return;
    }
    const qint64 span = hi_ - lo_;
    if (window_ > maxEdgeWindow) {
        // Pieces this large that still tell nothing: no pages to go by.
        fail(RangeSource::ReadError, tr("The seek found no page for %1 s").arg(target_));
        return;
    }
    // hi_ can be the start of the answer page itself, so the read goes one largest page beyond it,
    // though not past the end of the file.
    if (span <= std::max(finalSpan, window_)) {
        read(Step::Final, lo_, std::min(span + maxPageSize, source_->size() - lo_));
        return;
    }
    // Guesses by the average byte rate: with lo_ at 0, a span of 1000000 bytes over 100 s and a
    // target of 25 s, the guess is 250000, and a 16 KiB piece centred there starts at 241808.
    double frac = thi_ > tlo_ ? (target_ - tlo_) / (thi_ - tlo_) : 0.5;
    if (halveNext_)
        frac = 0.5;
    frac = std::clamp(frac, 0.0, 1.0);
    qint64 at = lo_ + qint64(frac * double(span)) - window_ / 2;
    // The span is larger than the window here, so the upper bound cannot fall below lo_.
    at = std::clamp(at, lo_, hi_ - window_);
    read(Step::Probe, at, window_);
}

void OggSeeker::probeRead(qint64 offset, const QByteArray& data)
{
    const auto pages = scan(offset, data);
    std::set<uint32_t> active;
    // A stream that ended by the target has no page past it to find. Waiting for it to show up in
    // the piece could hold allBefore false for good, as with a speaker who left long before.
    for (uint32_t s : clock_.voiceSerials())
        if (ends_.count(s) && ends_[s] > target_)
            active.insert(s);

    // The first voice page past the target, and before it the last page of
    // each stream that ends at or before it.
    const fg::OggPageInfo* past = nullptr;
    std::map<uint32_t, const fg::OggPageInfo*> lastBefore;
    for (const auto& p : pages) {
        const double t = pageTime(p.serial, p.granule);
        if (t < 0 || p.bos)
            continue;
        if (t > target_) {
            past = &p;
            break;
        }
        if (active.count(p.serial))
            lastBefore[p.serial] = &p;
    }
    // True when the piece starts with a page exactly at lo_, so nothing between lo_ and its first
    // pages went unseen.
    const bool fromLo = offset == lo_ && !pages.empty() && pages.front().offset == lo_;
    const bool allBefore = !active.empty() && lastBefore.size() == active.size();
    qint64 newLo = lo_;
    double newTlo = tlo_;
    if (allBefore) {
        // Every page before the earliest of these ends at or before the
        // target: each stream's pages are in time order.
        const fg::OggPageInfo* earliest = nullptr;
        for (const auto& [serial, p] : lastBefore)
            if (!earliest || p->offset < earliest->offset)
                earliest = p;
        newLo = earliest->offset;
        newTlo = pageTime(earliest->serial, earliest->granule);
    }
    // A page past the target is the answer only if no earlier one can be. Otherwise pages in front
    // of this piece may lie past the target too, and it serves merely as the new hi_.
    if (past && (fromLo || allBefore)) {
        found(past->offset);
        return;
    }
    const qint64 before = hi_ - lo_;
    if (past) {
        hi_ = past->offset;
        thi_ = pageTime(past->serial, past->granule);
    }
    if (allBefore && newLo > lo_) {
        lo_ = newLo;
        tlo_ = std::min(newTlo, target_);
    }
    if (hi_ - lo_ == before)
        window_ *= 2; // this piece told nothing: a larger one may
    // If more than half of the span is left, the next guess takes the middle, which keeps an
    // uneven byte rate from shrinking it in tiny steps: 800000 down to 500000 halves next, down to
    // 300000 does not.
    halveNext_ = (hi_ - lo_) * 2 > before;
    nextProbe();
}

void OggSeeker::finalRead(qint64 offset, const QByteArray& data)
{
    for (const auto& p : scan(offset, data)) {
        if (!p.bos && pageTime(p.serial, p.granule) > target_) {
            found(p.offset);
            return;
        }
    }
    // No page past the target: settles for hi_, or the end of the bytes read if that comes first.
    found(std::min(hi_, offset + qint64(data.size())));
}

void OggSeeker::found(qint64 offset)
{
    // Idle before the signal, so a slot may start the next seek. The time reported is the clamped
    // target, not the one asked for.
    step_ = Step::Idle;
    emit seekFound(target_, offset);
}
