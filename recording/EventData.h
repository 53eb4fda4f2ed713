#pragma once

#include <QString>

// One timed text record of a recording: a status event.
struct EventData {
    double time = 0.0; // seconds
    QString text;
};
