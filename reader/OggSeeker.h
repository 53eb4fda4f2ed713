#pragma once

#include "fgraph/OggVoiceClock.h"
#include "reader/RangeSource.h"

#include <QObject>

#include <map>

// Finds, by reading a few pieces of an Ogg recording through a RangeSource,
// the call's length and the byte offset to restart decoding from for a
// given time.
//
// probe() reads the head (the streams' identification pages, up to the
// first page of voice data) and the tail (the last 16 KiB, more while a
// voice stream has no page there), whose last granule of each voice stream
// gives the length: lengthFound(), two reads in all for a plain recording.
//
// seek(t) bisects over pages by granule, as Ogg players do, guessing the
// place by the byte rate first and halving where a guess does not narrow
// the span enough. The pages of the streams are interleaved in time, so the
// answer is the first page of any voice stream whose granule lies past t:
// every page before it ends at or before t, and each stream's audio at t
// lies at or after it. seekFound() gives that offset; the reader starting
// there must hand the graph the head pages first (the bytes before
// dataStart()). A target past the end is taken as the end.
//
// Every failure of the source ends the probe or the seek with failed(),
// the source's failure kind and message passed on. One probe or seek at a
// time; a new one drops the one under way.
//
// Threads: the owner's thread (the source's). The source is not owned and
// must outlive the seeker.
class OggSeeker : public QObject {
    Q_OBJECT
public:
    // How much one read asks for.
    // The heads and tails grow fourfold while they lack a page they need.
    static constexpr qint64 headWindow = 8 * 1024;
    static constexpr qint64 tailWindow = 16 * 1024;
    static constexpr qint64 probeWindow = 16 * 1024;
    // Below this span the bisection reads the span whole.
    static constexpr qint64 finalSpan = 48 * 1024;

    explicit OggSeeker(RangeSource* source, QObject* parent = nullptr);

    void probe();
    // Probes first where the length is not known yet.
    void seek(double seconds);

    bool hasLength() const { return probed_; }
    // Seconds: the latest end of a voice stream.
    double length() const { return length_; }
    // Where the first page of voice data begins: the bytes before it are
    // the streams' headers.
    qint64 dataStart() const { return dataStart_; }
    // The bytes before dataStart(), as read by the probe: what a transfer
    // from a seek offset hands the graph first.
    const QByteArray& head() const { return head_; }
    const fg::OggVoiceClock& clock() const { return clock_; }
    // Reads asked of the source since the seeker was made.
    int reads() const { return reads_; }

signals:
    void lengthFound(double seconds);
    void seekFound(double seconds, qint64 offset);
    void failed(RangeSource::Failure failure, const QString& message);

private:
    enum class Step { Idle, Head, Tail, Probe, Final };

    void read(Step step, qint64 offset, qint64 length);
    void onRead(qint64 offset, const QByteArray& data);
    void onFailed(RangeSource::Failure failure, const QString& message);
    void headRead(qint64 offset, const QByteArray& data);
    void tailRead(qint64 offset, const QByteArray& data);
    void startSeek();
    void nextProbe();
    void probeRead(qint64 offset, const QByteArray& data);
    void finalRead(qint64 offset, const QByteArray& data);
    void found(qint64 offset);
    void fail(RangeSource::Failure failure, const QString& message);
    double pageTime(uint32_t serial, int64_t granule) const { return clock_.seconds(serial, granule); }

    RangeSource* source_;
    Step step_ = Step::Idle;
    fg::OggVoiceClock clock_;
    bool probed_ = false;
    double length_ = 0;
    qint64 dataStart_ = 0;
    QByteArray head_;
    std::map<uint32_t, double> ends_; // voice stream -> seconds at its last page
    qint64 window_ = 0;
    int reads_ = 0;

    // The seek under way: every voice page before lo_ ends at or before the
    // target, and the answer lies at or before hi_.
    bool seekPending_ = false;
    double target_ = 0;
    qint64 lo_ = 0, hi_ = 0;
    double tlo_ = 0, thi_ = 0;
    bool halveNext_ = false;
    int probes_ = 0;
};
