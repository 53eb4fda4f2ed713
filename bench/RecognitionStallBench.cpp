// How long the window's GUI thread is held while the local recogniser runs
// over a call: the desktop window over the real control (offscreen), the
// call loaded and paused, the words panel's "Recognise words" action
// triggered, and a 1 ms precise timer on the GUI thread beside it until the
// words are shown. A stall is the gap between two of its firings, less its
// 1 ms interval. Then the panel's search box finds a word over the whole
// transcript, its hits marked on the waveform, and steps to the next hit.
// Target: no stall above 30 ms while recognition runs.
//
//     recognition-stall CALL.ogg [WORD] [--transcript FILE]
//
// (bench/recognition-stall makes an hour of two-voice speech and runs it.)
// With --transcript the words come from FILE, loaded from the panel as a
// reviewer loads them, in place of the recogniser's: the stalls of the
// words' arrival, the search and the step, without the hours of
// recognising.
// Prints, for the run, the recognition's wall time and the words shown,
// and for each phase (recognising, until the control tells the words are
// there; the words arriving and shown, two seconds from then; the search;
// the step to the next hit) the worst stall and the stalls over 30 ms, on
// standard error (the control's library writes its own lines to standard
// output).

#include "app/host/ControlHost.h"
#include "app/window/PlayerWindow.h"
#include "app/window/TranscriptView.h"
#include "app/window/WordsPanel.h"
#include "control/SonatrixIds.h"

#include <QAction>
#include <QApplication>
#include <QStringList>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

struct Phase {
    qint64 worstNs = 0;
    int over30 = 0;
};

// A 1 ms precise timer on the GUI thread; each gap beyond its interval is a
// stall, counted to the phase in `current`.
class StallProbe {
public:
    explicit StallProbe(Phase** current)
        : m_current(current)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 stall = std::max<qint64>(0, now - m_last - 1000000);
            Phase& phase = **m_current;
            phase.worstNs = std::max(phase.worstNs, stall);
            if (stall > 30000000)
                ++phase.over30;
            m_last = now;
        });
        m_clock.start();
        m_timer.start(1);
    }

private:
    Phase** m_current;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QTimer m_timer;
};

// Runs the event loop until `done` holds or `seconds` pass.
bool runUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop to look at `done` and the clock while nothing happens.
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void print(const char* name, const Phase& p)
{
    std::fprintf(stderr, "  %-22s worst stall %7.1f ms, over 30 ms: %d\n", name, double(p.worstNs) / 1e6, p.over30);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QString transcript;
    if (const qsizetype at = args.indexOf(QStringLiteral("--transcript")); at >= 0 && at + 1 < args.size()) {
        transcript = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: recognition-stall CALL.ogg [WORD] [--transcript FILE]\n");
        return 2;
    }
    // The window keeps its settings and the player its cache: away from the
    // user's, in folders of this run.
    QTemporaryDir home;
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        setenv(variable, home.path().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);
    const QString path = args.at(0);
    const QString word = args.size() > 1 ? args.at(1) : QStringLiteral("cancel");

    ControlHost host;
    if (!host.load(QStringLiteral(SONATRIX_LIBRARY_PATH)) || !host.create(sonatrixClassId)) {
        std::fprintf(stderr, "recognition-stall: %s\n", qPrintable(host.errorString()));
        return 1;
    }
    bool complete = false;
    bool recognised = false;
    QString failure;
    Phase recognising, arriving, searching, stepping;
    Phase* current = &recognising;
    // Heard before the window hears it (connected first): the words'
    // arrival in the window is the next phase's.
    QObject::connect(&host, &ControlHost::controlEvent, [&](const QString& name, const QVariantList& args) {
        if (name == QLatin1String("downloading") && args.value(1).toString() == QLatin1String("complete")) {
            complete = true;
        } else if (name == QLatin1String("wordsRecognised")) {
            recognised = true;
            current = &arriving;
        }
        else if (name == QLatin1String("status")
                 && (args.value(0).toString().startsWith(QLatin1String("recognition "))
                     || args.value(0).toString().startsWith(QLatin1String("recogniseWords: "))))
            failure = args.value(0).toString();
    });
    {
        PlayerWindow window(host);
        window.resize(1280, 800);
        window.show();
        auto* panel = window.findChild<WordsPanel*>();
        auto* recognise = window.findChild<QAction*>(QStringLiteral("recogniseWords"));
        if (!panel || !recognise) {
            std::fprintf(stderr, "recognition-stall: the window has no words panel\n");
            return 1;
        }
        window.addRecordings({ path });
        if (!runUntil([&] { return complete && window.isPlaying(); }, 600)) {
            std::fprintf(stderr, "recognition-stall: %s did not load\n", qPrintable(path));
            return 1;
        }
        host.call(QStringLiteral("pause"));
        runUntil([] { return false; }, 0.5);

        StallProbe probe(&current);
        QElapsedTimer clock;
        clock.start();
        if (transcript.isEmpty()) {
            recognise->trigger();
            runUntil([&] { return recognised || !failure.isEmpty(); }, 4 * 3600);
        } else {
            current = &arriving;
            panel->loadTranscript(transcript);
        }
        const double seconds = double(clock.elapsed()) / 1000;
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "recognition-stall: %s\n", qPrintable(failure));
            return 1;
        }
        current = &arriving;
        runUntil([] { return false; }, 2);

        current = &searching;
        QLineEdit* box = panel->searchBox();
        box->setText(word);
        QTest::keyClick(box, Qt::Key_Return);
        runUntil([] { return false; }, 1);
        current = &stepping;
        QTest::keyClick(box, Qt::Key_Return);
        runUntil([] { return false; }, 1);

        std::fprintf(stderr, "%s: %s in %.1f s wall, %d words shown, %d hits of \"%s\"\n", qPrintable(path),
                     transcript.isEmpty() ? "recognised" : "transcript loaded", seconds, panel->view()->wordCount(),
                     std::max(0, panel->hitList()->count()), qPrintable(word));
        if (transcript.isEmpty())
            print("recognising", recognising);
        print("words arriving, shown", arriving);
        print("search", searching);
        print("next hit", stepping);
    }
    host.releaseControl();
    return 0;
}
