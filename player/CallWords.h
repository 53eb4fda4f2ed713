#pragma once

#include "recording/Transcript.h"

#include <QString>

#include <functional>
#include <memory>

class HostEvents;
class LocalRecogniser;
class Recording;

// The words of the call on screen: the transcript a host set or the local
// recogniser made for the current recording, searched by word for the
// host. The transcript belongs to the recording it was made for: once the
// item changes, reads give an empty one until it is set again, and a
// recogniser's run over a recording no longer current is cancelled at its
// next progress report, its result dropped.
//
// A text that is not a transcript is refused whole and the one before
// stays. The recogniser runs only over a complete recording, on its own
// worker; what it finds replaces the transcript and the host hears
// wordsRecognised, its failure or its progress as status events.
//
// Ownership: the player's (through CallAnnotations); owns the recogniser,
// made on the first run, and works over the player's events and the
// recording `current` returns, which outlive it. Results of the recogniser
// arrive from the event loop and enter through `entry`, which holds the
// host's events until they are done.
// Threads: GUI thread only.
class CallWords {
public:
    // Whether a search of one word also gives the places heard as words
    // that sound like it (see Transcript::search), after the others and
    // marked "sounds":true.
    static constexpr bool SearchBySound = true;

    using Entry = std::function<void(const std::function<void()>&)>;

    CallWords(HostEvents& events, std::function<std::shared_ptr<Recording>()> current, Entry entry);
    ~CallWords();

    // The current recording's transcript; an empty one without.
    const Transcript& transcript() const;
    // As JSON ({"legs":[]} when there are no words).
    QString json() const;
    bool setJson(const QString& text, QString* error);
    // The hits of `query` as a JSON array, by time:
    // [{"leg":0,"from":12.34,"to":12.71,"text":"cancel"}], then for a query
    // of one word those by sound, by time, each with "sounds":true. The
    // dictionary the query is looked up in is read on the first search
    // (a few hundredths of a second).
    QString searchJson(const QString& query) const;

    // Starts the recogniser on the current recording; false with *why
    // when there is none, it is still arriving, the recogniser is not
    // available or is already running.
    bool recognise(QString* why);
    void cancel();
    bool isRecognising() const;

private:
    void finished(const Transcript& transcript);

    HostEvents& m_events;
    std::function<std::shared_ptr<Recording>()> m_current;
    Entry m_entry;
    std::weak_ptr<Recording> m_of; // whose words m_transcript are
    Transcript m_transcript;
    std::weak_ptr<Recording> m_recognising;
    int m_reportedTenths = -1;
    std::unique_ptr<LocalRecogniser> m_recogniser;
};
