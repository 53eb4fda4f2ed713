#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the window's keys working wherever the focus is: the window starts
// with the keyboard on the home widget (the waveform), it goes back there
// whenever a text field would take it without being asked, and Escape in a
// text field leaves it for home. A text field clicked or
// reached with Tab keeps the keys for typing, and a button or box reached
// with Tab keeps Space for itself; everywhere else the window's shortcuts
// win.
//
// Watches the application's events for the widgets of `window` only.
// Owned by the window; GUI thread only.
class FocusKeeper : public QObject {
    Q_OBJECT

public:
    // Set true on a text field whose Escape is its own (an editor that
    // drops what was typed), which Escape then does not leave.
    static constexpr const char* OwnEscape = "ownEscape";

    FocusKeeper(QWidget* window, QWidget* home);

    // Gives the focus to the home widget.
    void goHome();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inWindow(const QWidget* w) const;

    QWidget* m_window;
    QPointer<QWidget> m_home;
};
