#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

class ControlClient;
class QAction;
class QLabel;

// The measures of the current call in a few lines: each leg's share of
// the talk, the silences, the overtalk and who cut in, the hold time. Read
// from the control's measures property once it tells measured, cleared
// when another item comes up. Its actions step through the silences and
// the overtalk (through the control's dispatch interface) and show the
// spans as a lane above the waveform (through the in-process interface).
//
// A child of the window, which owns its actions too. GUI thread only; the
// client must outlive it.
class MeasuresPanel : public QWidget {
    Q_OBJECT

public:
    MeasuresPanel(ControlClient& control, QWidget* window, QWidget* parent = nullptr);

    // The steps, for the Playback menu; then the lane's toggle, for View.
    const QList<QAction*>& stepActions() const { return m_steps; }
    QAction* laneAction() const { return m_lane; }
    QLabel* text() const { return m_text; }

    // The lines shown for a measures document; "Not measured yet" for an
    // empty one.
    static QStringList describe(const QJsonObject& measures);

private:
    void reload();

    ControlClient& m_control;
    QLabel* m_text = nullptr;
    QList<QAction*> m_steps;
    QAction* m_lane = nullptr;
};
