#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class EventList;
class PcmStore;
class Recording;

// The shape of one call, measured from its legs and its status events:
// who talked when and how much, the silences, the overtalk, the hold time,
// each leg's loudness. Every figure has one definition, given here; times
// are in seconds, shares are of the call's length.
//
// Talk (per leg). The leg is cut into 20 ms frames (160 samples) and each
// frame's RMS taken. The leg's noise floor is the RMS that a tenth of its
// frames stay under; its threshold is the floor raised by `floorRaiseDb`,
// kept within `lowestThresholdDbfs`..`highestThresholdDbfs` (the rule the
// player's skip silence uses, so that both agree on what is quiet), and
// never less than `leastRaiseDb` over the floor, so that loud line noise
// under loud talk does not pass for talk. A frame at or over the
// threshold is loud. Loud frames closer than
// `hangoverSeconds` are joined into one talk span, so that the pauses
// inside a sentence do not split it; a span shorter than `minTalkSeconds`
// (a click, a line noise burst) is dropped. The edges of a span are then
// found to 2.5 ms (20 samples) within the frames at its ends: a span starts
// at the first 2.5 ms step at or over the threshold and ends after the
// last. Talk time is the sum of a leg's spans; its share is of the call.
// A leg that is mostly talk raises its own floor: the rule holds for
// calls where each side is quiet at least a tenth of the time.
//
// Silence. A stretch of the call where no leg talks (past a shorter leg's
// end that leg counts as quiet), at least `minSilenceSeconds` long; the
// stretches before the first and after the last talk count too (dead air
// while nobody answers is dead air).
//
// Overtalk. A stretch where both legs talk, at least `minOvertalkSeconds`
// long. It was started by the leg whose talk span began later, that is the
// one that cut in: the interruption. Spans that begin in the same 2.5 ms
// step were started by neither.
//
// Hold. The status events whose text (or one line of a merged text) is
// exactly "Hold" and "Resume": a Hold opens a hold, the next Resume closes
// it. A Hold while one is open, a Resume with none open and a hold still
// open at the end are unmatched: listed, and not counted in the hold time.
//
// Loudness (per leg). EBU R128 integrated loudness of the leg's samples
// (libebur128, gated; none for a leg below the absolute gate) in LUFS, and
// the sample peak in dBFS (none for digital silence).
//
// Every minimum length is met to the nearest 20 ms frame: an edge is found
// to a step or two, so that a span of exactly the minimum may measure a few
// milliseconds short of it, and still counts.
//
// Length. The call's length is its longest leg's.
struct CallMeasures {
    struct Parameters {
        double floorRaiseDb = 10.0;
        double leastRaiseDb = 6.0;
        double lowestThresholdDbfs = -60.0;
        double highestThresholdDbfs = -30.0;
        double hangoverSeconds = 0.2;
        double minTalkSeconds = 0.1;
        double minSilenceSeconds = 5.0;
        double minOvertalkSeconds = 0.3;

        QJsonObject toJson() const;
    };

    struct Span {
        double from = 0;
        double to = 0;
        double seconds() const { return to - from; }
    };

    struct Leg {
        QString name; // "call", "call2"
        double duration = 0;
        std::vector<Span> talk;
        double talkTime = 0;
        double talkShare = 0;
        double longestTalk = 0;
        // Overtalk spans this leg started.
        int interruptions = 0;
        double noiseFloorDbfs = 0;
        double thresholdDbfs = 0;
        std::optional<double> loudnessLufs;
        std::optional<double> peakDbfs;
    };

    struct Overtalk {
        Span span;
        int startedBy = -1; // leg index, -1 for neither
    };

    struct UnmatchedEvent {
        double time = 0;
        QString text; // "Hold" or "Resume"
    };

    // A family of spans summed up.
    struct Summary {
        int count = 0;
        double total = 0;
        double longest = 0;
        double share = 0;
    };

    Parameters parameters;
    double duration = 0;
    std::vector<Leg> legs;
    // Time in which at least one leg talks, and the rest of the call.
    double talkTime = 0;
    double nonTalkTime = 0;
    std::vector<Span> silences;
    Summary silence;
    std::vector<Overtalk> overtalks;
    Summary overtalk;
    std::vector<Span> holds;
    Summary hold;
    std::vector<UnmatchedEvent> unmatchedHoldEvents;

    // Every figure and every span, times rounded to the millisecond.
    QJsonObject toJson() const;
    // The figures alone, as one CSV row under csvHeader(); a leg the call
    // does not have leaves its fields empty.
    static QStringList csvHeader();
    QStringList csvRow() const;
};

// The pass itself: pure, reads the legs' samples and the events and keeps
// nothing. Call it from the thread that filled the legs, or any thread
// once nothing writes them any more: it reads them on worker threads of
// its own too (joined before it returns), pieces of a few minutes each, so
// that an hour-long leg costs a fraction of its decoding.
CallMeasures measureCall(const std::vector<std::shared_ptr<const PcmStore>>& legs, const EventList& events,
                         const CallMeasures::Parameters& parameters = {});
CallMeasures measureCall(const Recording& recording, const CallMeasures::Parameters& parameters = {});

// One CSV field: quoted when it holds a comma, a quote or a line break.
QString csvField(const QString& text);
