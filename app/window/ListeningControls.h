#pragma once

#include <QObject>
#include <QString>
class ControlClient;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;

// The window's listening tools, as keys, a "Listen" menu and the speed in
// the status bar: slower, faster and normal speed, skipping silence, the
// selection's loop and play, clearing the selection, short replay. They
// drive the control through its dispatch interface, as any host does, and
// show what it reports (the speed, a skipped silence).
//
// Owned by the window it is built into; GUI thread only. The client must
// outlive it.
class ListeningControls : public QObject {
    Q_OBJECT

public:
    static constexpr double RateStep = 0.1;

    ListeningControls(ControlClient& control, QMainWindow* window);

    QMenu* menu() const { return m_menu; }
    QLabel* speedLabel() const { return m_speed; }
    // The control's speed, stepped and kept within its limits (0.5 to 3).
    void stepRate(int steps);
    void setRate(double rate);
    // The control's speed.
    double rate() const;

private:
    QAction* addAction(const char* name, bool checkable = false);
    // The control may end the loop on its own; the menu follows.
    void followLoop();
    void showRate();

    ControlClient& m_control;
    QMainWindow* m_window;
    QMenu* m_menu = nullptr;
    QLabel* m_speed = nullptr;
    QAction* m_loop = nullptr;
};
