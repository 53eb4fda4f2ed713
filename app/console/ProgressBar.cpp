/*
 * Keeps one terminal line up to date by returning to its start and erasing it before each drawing.
 * m_drawn tells whether a line stands there, so finish() may run twice, as it does when the
 * destructor follows it.
 */
#include "app/console/ProgressBar.h"

#include "app/console/Console.h"
#include "plot/FormatTime.h"

#include <algorithm>

namespace {
constexpr int barWidth = 30;
constexpr qint64 redrawMs = 100;
} // namespace

ProgressBar::ProgressBar()
    : m_enabled(console::errorIsTerminal())
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(int percent, double decodedSeconds)
{
    if (!m_enabled)
        return;
    // The first drawing and 100 percent skip the wait, so the last state is not lost.
    if (m_drawn && m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < redrawMs && percent < 100)
        return;
    m_sinceDrawn.start();
    // Hours of audio read "1:02:03"; the milliseconds only flicker here.
    const QString decoded = formatTime(decodedSeconds).section(u'.', 0, 0);
    QString line;
    if (percent < 0) {
        line = QStringLiteral("downloading  %1 decoded").arg(decoded);
    } else {
        const int p = std::clamp(percent, 0, 100);
        // Rounds down: 50 gives 15 of 30, 99 gives 29, so only 100 fills the bar.
        const int filled = p * barWidth / 100;
        line = QStringLiteral("downloading [%1%2] %3%  %4 decoded")
                   .arg(QString(filled, u'#'), QString(barWidth - filled, u'.'))
                   .arg(p, 3)
                   .arg(decoded);
    }
    console::err(QStringLiteral("\r\033[K") + line);
    m_drawn = true;
}

void ProgressBar::finish()
{
    if (m_drawn)
        console::err(QStringLiteral("\r\033[K"));
    m_drawn = false;
}
