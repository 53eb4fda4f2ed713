#pragma once

#include "app/host/ControlClient.h"
#include "app/window/DownloadEta.h"

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>

class QLabel;
class QProgressBar;
class QStatusBar;

// The player window's status bar, kept true to the control's events: what
// the player is doing (a state word), how far the download has come, the
// play time against the length known so far, and the last message worth
// reading (an error, a failure, never a connection state that has passed).
//
// The widgets are children of the status bar. GUI thread only.
class PlayerStatusBar : public QObject {
    Q_OBJECT

public:
    enum class State { Stopped, Buffering, Playing, Paused, Waiting, Failed };
    static constexpr int NoteMs = 4000;

    explicit PlayerStatusBar(QStatusBar* bar);

    // The control's events, as the window passes them on.
    void playing();
    void paused();
    void stopped();
    // An empty item is the control stopping.
    void nowPlaying(const QString& item);
    // The control's own texts, shown as they are.
    void showPlayTime(const QString& now, const QString& total);
    void downloading(ControlClient::DownloadStatus status, int percent);
    // A message of the control's, unless it is a passing transfer state.
    void status(const QString& text);
    // The current item changed or starts anew: its predecessor's failure,
    // message and progress go.
    void startItem();
    // The current item cannot be played, and why.
    void setFailure(const QString& reason);
    void showMessage(const QString& text);
    // A passing word on what a key did ("Copied 0:01:02.345"); the last
    // message worth reading stays.
    void notify(const QString& text);

    State state() const { return m_state; }
    QString stateText() const;
    QString message() const { return m_message; }
    QString timeText() const;
    // What is left of the call, "−0:00:18.149"; empty before a length is known.
    QString remainingText() const;
    QProgressBar* downloadProgress() const { return m_progress; }

    // The reader's word for a transfer under way ("Connecting", "Reading",
    // "Unconnected"...), which is not news once the transfer is over.
    static bool isTransferState(const QString& status);

signals:
    void stateChanged(PlayerStatusBar::State state);

private:
    void setState(State state);
    void updateProgressText();
    void setTimeText(const QString& text);
    // What a label of fixed size was last measured for.
    struct Fit {
        QString shape; // the text with its digits as zeros
        QFont font;
        int minimumWidth = 0;
        bool measured = false;
    };
    static void setFittedText(QLabel* label, const QString& text, Fit& fit);

    QStatusBar* m_bar;
    QLabel* m_stateLabel;
    QLabel* m_time;
    QLabel* m_remaining;
    QProgressBar* m_progress;
    State m_state = State::Stopped;
    QString m_message;
    Fit m_timeFit;
    Fit m_remainingFit;
    int m_buffering = -1; // percent of the audio needed to start, while waiting
    // The time the rest of the transfer takes, shown beside its percentage.
    DownloadEta m_eta;
    QElapsedTimer m_clock;
};
