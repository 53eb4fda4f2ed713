// How soon the player shows the call's whole length while the call is
// still arriving: from add() to the first playTime whose total is the
// whole call (within a second), five times each, min / median / max, for a
// local file and a loopback server that serves ranges at RATE bytes a
// second (PacedServer). Against a server without ranges, the total shown a
// second after add() (the decoded length, which grows until the end).
//
//   build/bench/call-length RECORDING [RATE=262144]
//
// The recording is any Ogg call, e.g. an hour of two-leg Speex:
//   build/tools/mkrec -o /tmp/hour.ogg --speex-complexity 1
//       --leg speex:noise:3600:8000 --leg speex:noise:3600:8000:2

#include "PacedServer.h"
#include "player/Player.h"
#include "reader/FileRangeSource.h"
#include "reader/OggSeeker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// "h:mm:ss.mmm" as seconds; -1 for anything else.
double seconds(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 3)
        return -1;
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

// Milliseconds from add() to a total within a second of `length`, or (when
// `length` is 0) the total shown after a second, in seconds.
double run(const QString& url, double length)
{
    auto player = std::make_unique<Player>();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    double result = -1;
    double lastTotal = 0;
    QEventLoop loop;
    QObject::connect(player.get(), &Player::playTime, [&](const QString&, const QString& total) {
        lastTotal = seconds(total);
        if (length > 0 && result < 0 && lastTotal >= length - 1) {
            result = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(length > 0 ? 30000 : 1000, &loop, &QEventLoop::quit);
    clock.start();
    player->add(url);
    loop.exec();
    player->disconnect();
    return length > 0 ? result : lastTotal;
}

void report(const char* what, std::vector<double> v, const char* unit)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-34s min %8.1f  median %8.1f  max %8.1f %s\n", what, v.front(), v[v.size() / 2], v.back(), unit);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: call-length RECORDING [RATE]\n");
        return 2;
    }
    const qint64 rate = argc > 2 ? std::atoll(argv[2]) : 256 * 1024;
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = f.readAll();

    // The length to wait for, as the file's last pages give it.
    double length = 0;
    {
        FileRangeSource source(f.fileName());
        OggSeeker seeker(&source);
        QEventLoop loop;
        QObject::connect(&seeker, &OggSeeker::lengthFound, [&](double s) {
            length = s;
            loop.quit();
        });
        QObject::connect(&seeker, &OggSeeker::failed, &loop, &QEventLoop::quit);
        seeker.probe();
        loop.exec();
    }
    if (!(length > 0)) {
        std::fprintf(stderr, "%s: no length found\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld bytes, %.1f s\n", argv[1], static_cast<long long>(bytes.size()), length);

    std::vector<double> local, ranged, plain;
    for (int i = 0; i < 5; ++i)
        local.push_back(run(f.fileName(), length));
    {
        PacedServer server(bytes, rate, true);
        for (int i = 0; i < 5; ++i)
            ranged.push_back(run(server.url(), length));
    }
    {
        PacedServer server(bytes, rate, false);
        for (int i = 0; i < 5; ++i)
            plain.push_back(run(server.url(), 0));
    }
    std::printf("from add() to the whole length in playTime's total:\n");
    report("local file", local, "ms");
    report("HTTP with ranges", ranged, "ms");
    std::printf("HTTP without ranges at %lld B/s, the total 1 s after add():\n", static_cast<long long>(rate));
    report("total shown", plain, "s");
    return 0;
}
