#pragma once

#include <QObject>
#include <QString>
class ControlClient;
class QPushButton;
class QStatusBar;

// Remembers where each recording (by URL) was left, in the application's
// settings, written as soon as it is left (another item, its removal, the
// window closing), and offers to go on from there when it plays again: a
// button in the status bar ("Resume at 0:01:23", also the resume key) that
// stays until playback moves away from the start on its own or by a jump.
// Positions within the first and the last five seconds are not worth
// offering.
//
// Owned by the window; GUI thread only. The client must outlive it.
class ResumePositions : public QObject {
    Q_OBJECT

public:
    static constexpr double MarginSeconds = 5.0;

    ResumePositions(ControlClient& control, QStatusBar* bar, QObject* parent = nullptr);
    ~ResumePositions() override;

    // The stored position of `url` in seconds, 0 when none.
    static double stored(const QString& url);
    QPushButton* offer() const { return m_offer; }
    // Writes the current recording's position now.
    void save();
    // Takes the offer, when one is shown: false otherwise.
    bool resume();

private:
    // The control is on `url` now (empty: on none).
    void follow(const QString& url);
    void onPlayTime(double now, double total);
    void offerFor(const QString& url);

    ControlClient& m_control;
    QPushButton* m_offer = nullptr;
    QString m_url;
    double m_position = 0.0;
    double m_length = 0.0;
    double m_offered = 0.0;
};
