#pragma once

#include "EventList.h"
#include "NoteList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class PcmStore;
class RecordingObserver;

// What is known of one recording while it arrives and once it has: its
// voice legs (at most two: "call" on the left, "call2" on the right), its
// status events, the notes written on it, its call detail record, and the
// state of its transfer. No widget and no painting: the player's views,
// the audio output and the export read it.
//
// Ownership: shared by whoever fills it (the decoding graph, through its
// assembly) and whoever reads it (the player for its current item, an
// export). Each leg is shared on its own as well (see PcmStore).
// Threads: written and read on the GUI thread; a leg's chunks may also be
// read from one other thread under PcmStore's rule.
class Recording {
public:
    static constexpr int MaxLegs = 2;

    Recording();
    ~Recording();

    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    int legCount() const { return int(m_legs.size()); }
    // Null past legCount().
    std::shared_ptr<PcmStore> leg(int i) const;
    // The name a leg is known by: "call", "call2".
    static QString legName(int i);
    // Adds the next leg and tells the observer; null when both are there.
    std::shared_ptr<PcmStore> addLeg();
    // The most samples a leg added from now on keeps (PcmStore's limit).
    void setSampleLimit(uint64_t samples) { m_sampleLimit = samples; }
    // Legs added from now on keep no audio their one reader is done with
    // (PcmStore::setStreamingOnly), and their summaries only if asked.
    void setStreamingOnly(bool keepSummaries)
    {
        m_streaming = true;
        m_streamingSummaries = keepSummaries;
    }
    // Seconds of the first leg (the one playback and the play time follow),
    // 0 without one.
    double duration() const;
    // Seconds of the longest leg.
    double longestDuration() const;
    bool hasVoice() const;

    const EventList& events() const { return m_events; }
    void appendEvent(double time, const QString& text);
    // Parts of the recording arrive by more than one transfer from now on:
    // events are merged by time (EventList::merge), each once.
    void setSpanned() { m_spanned = true; }
    // Seconds from `t` on that the first leg holds (the end of the span
    // held there, less `t`); 0 where it holds nothing at `t`.
    double heldAhead(double t) const;
    // Whether a status stream was found, even one without events yet.
    bool hasEventStream() const { return m_eventStream; }
    void setEventStream();

    // The reviewer's notes, kept apart from the status events the
    // recording brought: the player and its hosts write them, the views
    // and the exports read them.
    const NoteList& notes() const { return m_notes; }
    NoteList& notes() { return m_notes; }

    const QByteArray& cdr() const { return m_cdr; }
    void appendCdr(const char* data, qsizetype size);

    // Data the decoders lost or could not play, each text once.
    const QStringList& warnings() const { return m_warnings; }
    void addWarning(const QString& text);

    // The transfer, as the reader reported it: bytes so far and in all (-1
    // when unknown), and whether it ended and how.
    struct Transfer {
        qint64 done = 0;
        qint64 total = -1;
        bool ended = false;
        QString error; // empty after success
    };
    const Transfer& transfer() const { return m_transfer; }
    void setProgress(qint64 done, qint64 total);
    void setEnded(const QString& error = QString());
    bool isComplete() const { return m_transfer.ended && m_transfer.error.isEmpty(); }

    // One observer, not owned; null for none. It is called while the
    // decoding graph runs: it may read the recording, never run the graph.
    void setObserver(RecordingObserver* observer) { m_observer = observer; }

private:
    std::vector<std::shared_ptr<PcmStore>> m_legs;
    uint64_t m_sampleLimit;
    bool m_streaming = false;
    bool m_streamingSummaries = true;
    EventList m_events;
    bool m_eventStream = false;
    bool m_spanned = false;
    NoteList m_notes;
    QByteArray m_cdr;
    QStringList m_warnings;
    Transfer m_transfer;
    RecordingObserver* m_observer = nullptr;
};

// Hears what changes in a recording. Every call comes from inside the
// decoding graph's run (or the reader's report): only note it, never run
// the graph or free the recording from here.
class RecordingObserver {
public:
    virtual ~RecordingObserver() = default;
    virtual void legAdded(int index) { (void)index; }
    virtual void eventStreamAdded() {}
    virtual void eventAdded() {}
    virtual void warningAdded(const QString& text) { (void)text; }
};
