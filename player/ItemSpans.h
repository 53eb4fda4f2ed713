#pragma once

#include "ItemRanges.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Recording;
class RecordingDownload;

// The transfers of the current item beyond its main download, for a seek
// far past what has arrived: where the item's bytes can be read by range
// (ItemRanges), a seek starts a second transfer at the page before the
// target (found by bisection), whose audio goes into the recording's legs
// from there, beside what the main download has decoded. Two transfers at
// most run at once: the one from the earliest hole on (the main download,
// later a filler) and the one from the latest seek on. A transfer that
// meets audio a leg holds already stops there, so nothing is decoded and
// kept twice, and the spans join; when the one from the holes stops, a
// filler goes on at the next hole. Once no transfer is left and every leg
// is whole, the item's download has ended (ended()).
//
// Without ranges, or before they are open, a seek waits for the main
// download as it always did.
//
// Ownership: the loader holds one per downloading item, beside the
// item's main download (which the playlist's entry owns and this part
// only watches); it owns its ranges and the extra transfers, released
// from the event loop. Shares the recording.
// Threads: GUI thread only. A transfer's signals come from inside its
// reader: they are acted on from the event loop.
class ItemSpans : public QObject {
    Q_OBJECT
public:
    // A seek this close past audio some transfer is delivering waits for
    // it instead of starting a transfer of its own.
    static constexpr double nearSeconds = 20;
    // Extra transfers that may fail before no more are started.
    static constexpr int maxFailures = 3;

    ItemSpans(QString url, std::shared_ptr<Recording> recording, std::weak_ptr<RecordingDownload> main);
    ~ItemSpans() override;

    ItemRanges& ranges() { return m_ranges; }
    const ItemRanges& ranges() const { return m_ranges; }

    // Playback waits for audio at `seconds`: served by a transfer from
    // there where the audio is far past what arrives.
    void seek(double seconds);
    // Bytes the extra transfers have brought.
    qint64 extraBytes() const { return m_extraBytes; }
    // Whether an extra transfer runs, or has run.
    bool spanned() const { return m_spanned; }
    // The main download ended, by itself or cancelled: the extra
    // transfers stop, and no more start.
    void mainFinished();

    // Audio arrived by an extra transfer.
    std::function<void()> arrived;
    // The main download stopped where the audio was held already, and no
    // transfer is left: the item's download has ended (with the last
    // failure as the recording's transfer error when parts could not be
    // fetched after maxFailures tries).
    std::function<void()> ended;
    // A text for the host and the status bar.
    std::function<void(const QString&)> status;

private:
    void trySeek();
    void seekFound(double seconds, qint64 offset);
    // Starts a transfer at `offset`, placing its audio from `origin`.
    void start(qint64 offset, uint32_t origin, bool ahead);
    void transferJoined(const std::shared_ptr<RecordingDownload>& d);
    void transferFinished(const std::shared_ptr<RecordingDownload>& d);
    void mainJoined();
    // After a transfer stopped: a filler for the next hole, or the end.
    void settle();
    // The first sample of the call no leg holds (the legs' length when
    // none is missing).
    uint64_t firstHole() const;
    // Whether audio at `seconds` will soon arrive by a transfer under way.
    bool arrivesSoon(double seconds) const;
    void stop(std::shared_ptr<RecordingDownload>& d);

    QString m_url;
    std::shared_ptr<Recording> m_recording;
    std::weak_ptr<RecordingDownload> m_main;
    ItemRanges m_ranges;
    bool m_mainActive = true;
    // The transfer from the latest seek on, and a filler of holes.
    std::shared_ptr<RecordingDownload> m_ahead;
    std::shared_ptr<RecordingDownload> m_filler;
    // Where the seek under way (or wanted, before ranges open) goes, and
    // whether the bisection serves a filler rather than a seek.
    double m_wanted = -1;
    bool m_seeking = false;
    bool m_seekForFiller = false;
    uint32_t m_seekOrigin = 0;
    qint64 m_extraBytes = 0;
    int m_failures = 0;
    QString m_lastFailure;
    bool m_spanned = false;
    bool m_ended = false;
};
