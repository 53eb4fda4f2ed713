#pragma once

#include <QString>

// One timed text record of an event plot.
struct EventData {
    EventData(double time, const QString& text)
        : time(time)
        , text(text)
    {
    }
    double time; // seconds
    QString text;
};
