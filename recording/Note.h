#pragma once

#include <QString>

// One note a reviewer wrote on a call: a point (from == to) or a span of it,
// in whole milliseconds, a text, and an optional tag ("compliance",
// "coaching") that gives it its colour unless it names one of its own.
struct Note {
    int id = 0; // given by the list; never 0 once in one
    qint64 fromMs = 0;
    qint64 toMs = 0;
    QString text;
    QString tag; // empty: untagged
    QString colour; // "#rrggbb", or empty for the tag's colour

    bool isPoint() const { return fromMs == toMs; }
    double from() const { return double(fromMs) / 1000.0; }
    double to() const { return double(toMs) / 1000.0; }

    friend bool operator==(const Note&, const Note&) = default;
};
