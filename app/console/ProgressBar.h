#pragma once

#include <QElapsedTimer>
#include <QString>

// A one-line progress bar on standard error, redrawn in place at most ten
// times a second. Draws nothing unless standard error is a terminal, so a
// log file or a pipe never fills up with it.
class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // percent < 0: the size is unknown, only the decoded time is shown.
    void update(int percent, double decodedSeconds);
    // Wipes the bar so that the next line starts clean.
    void finish();

private:
    bool m_enabled;
    bool m_drawn = false;
    QElapsedTimer m_sinceDrawn;
};
