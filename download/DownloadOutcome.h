#pragma once

#include <QMetaType>
#include <QString>

// How the transfer of one recording ended, as a value: what kind of end,
// and for a failure the reason as hosts and users are told it.
struct DownloadOutcome {
    enum class Kind {
        Complete,       // every byte arrived and something in it plays
        TransferFailed, // the reader's error: "HTTP 404 Not Found", "certificate expired", ...
        NotOgg,         // the bytes framed no Ogg page: "not an Ogg recording"
        NoVoice,        // an Ogg recording without a voice leg: "no voice stream"
        Cancelled,      // ended by its owner; nothing is told
    };

    Kind kind = Kind::Complete;
    // Empty for Complete and Cancelled.
    QString reason;

    bool failed() const { return kind != Kind::Complete && kind != Kind::Cancelled; }

    static DownloadOutcome complete() { return {}; }
    static DownloadOutcome cancelled() { return { Kind::Cancelled, QString() }; }
    static DownloadOutcome transferFailed(const QString& reason) { return { Kind::TransferFailed, reason }; }
    static DownloadOutcome notOgg();
    static DownloadOutcome noVoice();
};

Q_DECLARE_METATYPE(DownloadOutcome)
