// From add() and seek(SECONDS) right after it to audio at the target,
// through the player: a local file, and a loopback server at RATE bytes a
// second that serves ranges (PacedServer); five runs each, min / median /
// max. "Audio at the target" is the sound device playing with the
// position at or past SECONDS. Beside it, where they are installed, the
// same seek by ffplay (-ss, no window; until its first frame is shown) and
// mpv (--start).
//
//   build/bench/player-seek RECORDING [SECONDS=3000] [RATE=262144]
//
// The recording is any Ogg call, e.g. an hour of two-leg Speex:
//   build/tools/mkrec -o /tmp/hour.ogg --speex-complexity 1
//       --leg speex:noise:3600:8000 --leg speex:noise:3600:8000:2

#include "PacedServer.h"
#include "player/Player.h"
#include "player/PlaybackState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double run(const QString& url, double target)
{
    auto player = std::make_unique<Player>();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    double result = -1;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (player->state() == PlaybackState::Playing && player->position() >= target * 1000) {
            result = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    clock.start();
    player->add(url);
    player->seek(int(target));
    loop.exec();
    player->disconnect();
    return result;
}

double timed(const QString& tool, const QStringList& args)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(tool, args);
    p.waitForFinished(600000);
    return p.exitCode() == 0 ? t.nsecsElapsed() / 1e6 : -1;
}

void report(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-36s min %8.1f  median %8.1f  max %8.1f ms\n", what, v.front(), v[v.size() / 2], v.back());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: player-seek RECORDING [SECONDS] [RATE]\n");
        return 2;
    }
    const double target = argc > 2 ? std::atof(argv[2]) : 3000;
    const qint64 rate = argc > 3 ? std::atoll(argv[3]) : 256 * 1024;
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = f.readAll();
    std::printf("%s: %lld bytes; seek(%.0f) right after add()\n", argv[1], static_cast<long long>(bytes.size()), target);

    const QString ffplay = QStandardPaths::findExecutable(QStringLiteral("ffplay"));
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    const auto peers = [&](const QString& url, std::vector<double>& ff, std::vector<double>& mp) {
        if (!ffplay.isEmpty())
            ff.push_back(timed(ffplay, {"-v", "error", "-nodisp", "-autoexit", "-ss", QString::number(target), "-t", "0.1", url}));
        if (!mpv.isEmpty())
            mp.push_back(timed(mpv, {"--no-video", "--ao=null", "--start=" + QString::number(target), "--length=0.1", url}));
    };

    std::vector<double> local, ranged, ffLocal, mpvLocal, ffHttp, mpvHttp;
    for (int i = 0; i < 5; ++i) {
        local.push_back(run(f.fileName(), target));
        peers(f.fileName(), ffLocal, mpvLocal);
    }
    {
        PacedServer server(bytes, rate, true);
        for (int i = 0; i < 5; ++i) {
            ranged.push_back(run(server.url(), target));
            peers(server.url(), ffHttp, mpvHttp);
        }
    }
    std::printf("local file:\n");
    report("sonatrix: audio at the target", local);
    if (!ffLocal.empty())
        report("ffplay -ss (0.1 s played)", ffLocal);
    if (!mpvLocal.empty())
        report("mpv --start (0.1 s played)", mpvLocal);
    std::printf("HTTP at %lld B/s, serving ranges:\n", static_cast<long long>(rate));
    report("sonatrix: audio at the target", ranged);
    if (!ffHttp.empty())
        report("ffplay -ss (0.1 s played)", ffHttp);
    if (!mpvHttp.empty())
        report("mpv --start (0.1 s played)", mpvHttp);
    return 0;
}
