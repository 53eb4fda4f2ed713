#include "app/window/FocusKeeper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

FocusKeeper::FocusKeeper(QWidget* window, QWidget* home)
    : QObject(window)
    , m_window(window)
    , m_home(home)
{
    if (m_home) {
        // Tab reaches it and a click on it takes the keyboard.
        m_home->setFocusPolicy(Qt::StrongFocus);
    }
    qApp->installEventFilter(this);
}

void FocusKeeper::goHome()
{
    if (m_home && m_home->isVisible())
        m_home->setFocus(Qt::OtherFocusReason);
}

bool FocusKeeper::inWindow(const QWidget* w) const
{
    return w && w->window() == m_window;
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!inWindow(widget))
        return false;

    if (type == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The window coming back to the front, or a menu closing, returns
        // the focus to where the reviewer left it (the window starts with
        // the waveform's, so that is where a first activation lands).
        const bool asked = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
            || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason
            || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        // Qt handing the focus to a text field for its own reasons: typing
        // there is not what was meant.
        if (!asked && qobject_cast<QLineEdit*>(widget) && m_home && widget != m_home.data())
            QTimer::singleShot(0, this, &FocusKeeper::goHome);
        return false;
    }

    auto* key = static_cast<QKeyEvent*>(event);
    if (qobject_cast<QLineEdit*>(widget)) {
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !widget->property(OwnEscape).toBool()) {
            goHome();
            event->accept();
            return true;
        }
        return false;
    }
    // A button reached with Tab is pressed with Space, as everywhere.
    if (qobject_cast<QAbstractButton*>(widget) && widget->hasFocus() && key->key() == Qt::Key_Space
        && key->modifiers() == Qt::NoModifier) {
        event->accept();
        return false;
    }
    return false;
}
