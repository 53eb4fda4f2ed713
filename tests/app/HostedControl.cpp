/*
 * Answers calls with signals: status() fires inside add() and step(), before they return, while
 * downloading() and the text given to later() go through a timer and reach listeners from the
 * event loop.
 */
#include "tests/app/HostedControl.h"

#include <QTimer>

HostedControl::HostedControl(QWidget* parent)
    : QWidget(parent)
{
}

HostedControl::~HostedControl() = default;

void HostedControl::add(QString item)
{
    m_items.append(item);
    emit status(QStringLiteral("added ") + item);
    QTimer::singleShot(0, this, [this, item] { emit downloading(item, QStringLiteral("complete"), 100); });
}

void HostedControl::later(int ms, QString text)
{
    QTimer::singleShot(ms, this, [this, text] { emit status(text); });
}

void HostedControl::step(int steps, bool forward)
{
    emit status(QStringLiteral("step %1").arg(forward ? steps : -steps));
}
