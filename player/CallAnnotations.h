#pragma once

#include "CallNotes.h"
#include "CallWords.h"

// What the reviewer and the host write on the call on screen, beside what
// the recording decoded: its notes and its words. One field of the player
// for both, which keeps each part to its own job.
//
// Ownership: the player's. Threads: GUI thread only.
struct CallAnnotations {
    CallAnnotations(HostEvents& events, CallView& view, std::function<std::shared_ptr<Recording>()> current,
                    CallWords::Entry entry)
        : notes(events, view, [current] { return current().get(); })
        , words(events, current, std::move(entry))
    {
    }

    CallNotes notes;
    CallWords words;
};
