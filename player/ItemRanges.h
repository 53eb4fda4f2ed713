#pragma once

#include "reader/HttpRange.h"
#include "reader/OggSeeker.h"
#include "reader/RangeSource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Random access to the current item's bytes beside its download: the
// range source (a local file read by seek, or range requests to a server
// that said it serves them) and the Ogg seeker over it, which gives the
// call's whole length early and the byte offset of a seek target.
//
// An item whose bytes cannot be read by range (a stream of unknown size, a
// server without "Accept-Ranges: bytes") has no source: isOpen() stays
// false and the player goes by what has been decoded, as it always did.
//
// Ownership: the loader holds one per downloading item and drops it with
// the item; it owns its source and seeker. The callbacks are the loader's.
// Threads: GUI thread only.
class ItemRanges : public QObject {
    Q_OBJECT
public:
    ItemRanges() = default;
    ~ItemRanges() override;

    // Reads the local recording at `path` and probes its length.
    void openFile(const QString& path);
    // Reads `url` by range requests, checked against what the download's
    // own response said, and probes its length; nothing when that response
    // does not offer ranges of a known size.
    void openHttp(const QString& url, const ResourceVersion& version);

    bool isOpen() const { return m_seeker != nullptr; }
    // Null until open.
    OggSeeker* seeker() const { return m_seeker.get(); }
    // The recording's size in bytes; -1 until open.
    qint64 size() const;
    // Seconds of the whole call, once the probe found them; 0 before.
    double length() const { return m_length; }

    // The length was found.
    std::function<void(double seconds)> lengthFound;
    // The bytes can be read by range from now on.
    std::function<void()> opened;

private:
    void open(std::unique_ptr<RangeSource> source);

    std::unique_ptr<RangeSource> m_source;
    std::unique_ptr<OggSeeker> m_seeker;
    double m_length = 0;
};
