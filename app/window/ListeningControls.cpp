/*
 * Builds the listening menu and the speed label, and turns each menu action into a call on the
 * control. The control holds the real state: after a speed change or a loop request the code reads
 * back what the control took and shows that, not what was asked. Its signals come the other way,
 * to untick the loop entry when looping has ended and to report skipped silence. The constructor
 * does the wiring, and the loop entry has to exist before followLoop is connected, as that slot
 * uses it without a null test.
 */
#include "app/window/ListeningControls.h"

#include "app/host/ControlClient.h"
#include "app/window/KeyMap.h"
#include "sonatrix/SonatrixConstants.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int skipMessageMs = 4000;
} // namespace

ListeningControls::ListeningControls(ControlClient& control, QMainWindow* window)
    : QObject(window)
    , m_control(control)
    , m_window(window)
{
    m_menu = window->menuBar()->addMenu(tr("&Listen"));

    connect(addAction("slower"), &QAction::triggered, this, [this] { stepRate(-1); });
    connect(addAction("faster"), &QAction::triggered, this, [this] { stepRate(1); });
    connect(addAction("normalSpeed"), &QAction::triggered, this, [this] { setRate(1.0); });
    m_menu->addSeparator();

    QAction* skip = addAction("skipSilence", true);
    connect(skip, &QAction::toggled, this, [this](bool on) { m_control.setSkipSilence(on); });
    QAction* levelling = addAction("levelling", true);
    connect(levelling, &QAction::toggled, this, [this](bool on) { m_control.setLevelling(on); });
    m_menu->addSeparator();

    QAction* loop = m_loop = addAction("loop", true);
    connect(loop, &QAction::toggled, this, [this, loop](bool on) {
        m_control.setLooping(on);
        // Without a selection there is nothing to loop.
        const bool looping = m_control.looping();
        if (looping != on) {
            // Blocked, or putting the tick back would emit toggled again and send the control a
            // second setLooping.
            const QSignalBlocker block(loop);
            loop->setChecked(looping);
            m_window->statusBar()->showMessage(tr("Drag on the waveform to select what to loop"), skipMessageMs);
        }
    });
    connect(addAction("playSelection"), &QAction::triggered, this,
            [this] { m_control.playSelection(); });
    connect(addAction("clearSelection"), &QAction::triggered, this,
            [this, loop] {
                m_control.setSelection(0.0, 0.0);
                // If the entry was ticked, this runs the toggled handler above, which sends
                // setLooping(false) as well.
                loop->setChecked(false);
                if (QWidget* w = m_control.widget())
                    w->update();
            });
    connect(addAction("replay"), &QAction::triggered, this,
            [this] { m_control.replay(); });

    m_speed = new QLabel(window);
    m_speed->setObjectName(QStringLiteral("speed"));
    m_speed->setToolTip(tr("Playback speed: [ slower, ] faster, = normal"));
    m_speed->setAccessibleDescription(tr("Playback speed"));
    m_speed->setTextFormat(Qt::PlainText);
    window->statusBar()->addPermanentWidget(m_speed);
    showRate();

    // A click on the waveform or another recording ends the loop in the
    // control.
    connect(&m_control, &ControlClient::playTime, this, &ListeningControls::followLoop);
    connect(&m_control, &ControlClient::nowPlaying, this, &ListeningControls::followLoop);
    // A skip from 12.0 to 15.26 is reported as 3.3 s.
    connect(&m_control, &ControlClient::silenceSkipped, this, [this](double from, double to) {
        m_window->statusBar()->showMessage(tr("Skipped %1 s of silence").arg(to - from, 0, 'f', 1), skipMessageMs);
    });
}

QAction* ListeningControls::addAction(const char* name, bool checkable)
{
    QAction* a = KeyMap::makeAction(m_window, QLatin1String(name));
    a->setCheckable(checkable);
    m_menu->addAction(a);
    return a;
}

void ListeningControls::stepRate(int steps)
{
    // From 1.23, one step up gives 1.33, which rounds to 13 steps, so 1.3; one step down gives
    // 1.13, so 1.1.
    const double now = m_control.playbackRate();
    // On the grid of steps, so that repeated steps do not drift.
    setRate(std::round((now + steps * RateStep) / RateStep) * RateStep);
}

void ListeningControls::setRate(double rate)
{
    // A step past either limit lands on the limit itself.
    m_control.setPlaybackRate(std::clamp(rate, SONATRIX_PLAYBACK_RATE_MIN, SONATRIX_PLAYBACK_RATE_MAX));
    showRate();
}

double ListeningControls::rate() const
{
    return m_control.playbackRate();
}

void ListeningControls::showRate()
{
    const double rate = m_control.playbackRate();
    // A script may set any speed; the keys keep to tenths.
    const bool tenths = std::abs(rate * 10 - std::round(rate * 10)) < 1e-6;
    // 1.3 shows one decimal; 1.25 is 12.5 tenths, half off a whole number, so it shows two. The
    // tolerance absorbs the rounding error of multiplied tenths.
    m_speed->setText(tr("Speed %1×").arg(rate, 0, 'f', tenths ? 1 : 2));
}

void ListeningControls::followLoop()
{
    // Only the menu starts a loop.
    if (!m_loop->isChecked())
        return;
    if (!m_control.looping()) {
        // The control has already stopped looping, so only the tick changes; unblocked, it would
        // send setLooping(false) back.
        const QSignalBlocker block(m_loop);
        m_loop->setChecked(false);
    }
}
