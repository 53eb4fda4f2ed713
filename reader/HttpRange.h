#pragma once

#include "reader/HttpResponseHeader.h"

#include <QString>

#include <optional>

// Reading the answer to a range request ("Range: bytes=first-last").
//
// A server that serves ranges answers 206 with a Content-Range field naming
// exactly the bytes asked for and the resource's total size; one that does
// not answers 200 with the whole resource, which is no error but tells the
// caller to fall back to reading from the start. Between requests the
// resource must stay the same: its size, and its ETag and Last-Modified
// where the first answer gave them. Plain values and functions.

// "bytes first-last/total"; total is -1 for "*" (unknown).
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;

    qint64 length() const { return last - first + 1; }
    // Nothing for a field that is not one well-formed byte range.
    static std::optional<ContentRange> parse(const QString& value);
};

// What identifies one version of a resource across requests.
struct ResourceVersion {
    qint64 size = -1; // -1: not known
    QString etag;
    QString lastModified;
    bool acceptsRanges = false; // "Accept-Ranges: bytes" was given

    // From a 200 (Content-Length) or a 206 (Content-Range's total).
    static ResourceVersion of(const HttpResponseHeader& response);
    // Empty when `later` may be the same resource; else why it is not.
    QString differenceFrom(const ResourceVersion& later) const;
};

struct RangeAnswer {
    enum Kind {
        Partial,   // 206 with the bytes asked for: `range` says which
        Whole,     // 200: ranges are not served, the body is the resource
        Changed,   // the resource differs from `first`: `message` says how
        Invalid,   // any other status, or a 206 that does not match
    };
    Kind kind = Invalid;
    ContentRange range;
    ResourceVersion version;
    QString message;
};

// Judges the final response to a request for bytes `first` to `last` (-1:
// to the end). `known` is the version an earlier answer gave, if any.
RangeAnswer judgeRangeAnswer(const HttpResponseHeader& response, qint64 first, qint64 last,
                             const ResourceVersion* known = nullptr);
