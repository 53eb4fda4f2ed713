// How long a seek takes over a slow link that serves ranges, and how long
// the call's length takes: an OggSeeker over an HttpRangeSource against a
// loopback server at 256 kB/s (PacedServer), five times each, min / median
// / max; then the same against a local file.
//
//   build/bench/seek-by-range RECORDING [SECONDS=3000] [RATE=262144]
//
// Where ffmpeg is installed (scripts/install-deps bench), the same seek by
// libavformat (what ffplay seeks with) goes beside it: the wall time of
// `ffmpeg -ss SECONDS -i URL -t 0.1 -f null -`, from its start to 0.1 s
// decoded at the target, over the same server.
//
// The recording is any Ogg call, e.g. an hour of two-leg Speex:
//   build/tools/mkrec -o /tmp/hour.ogg --speex-complexity 1
//       --leg speex:noise:3600:8000 --leg speex:noise:3600:8000:2

#include "PacedServer.h"
#include "reader/FileRangeSource.h"
#include "reader/HttpRangeSource.h"
#include "reader/OggSeeker.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double lengthMs = -1, seekMs = -1, playableMs = -1;
    double length = 0;
    qint64 offset = -1;
    int reads = 0;
};

Run measure(RangeSource& source, double target)
{
    Run r;
    OggSeeker seeker(&source);
    QEventLoop loop;
    QElapsedTimer t;
    QObject::connect(&seeker, &OggSeeker::lengthFound, [&](double s) {
        r.lengthMs = t.nsecsElapsed() / 1e6;
        r.length = s;
    });
    bool fetching = false;
    QObject::connect(&seeker, &OggSeeker::seekFound, [&](double, qint64 at) {
        r.seekMs = t.nsecsElapsed() / 1e6;
        r.offset = at;
        // Then the bytes of ten seconds from there (the player's minlength
        // by default), at the call's mean byte rate: what the transfer from
        // the offset must bring before playback starts.
        const qint64 tenSeconds = qint64(10.0 * double(source.size()) / std::max(seeker.length(), 1.0));
        // After the read that found it has been told to everybody.
        QTimer::singleShot(0, &loop, [&, at, tenSeconds] {
            fetching = true;
            source.read(at, std::min(tenSeconds, source.size() - at));
        });
    });
    QObject::connect(&source, &RangeSource::readDone, [&](qint64, const QByteArray&) {
        if (!fetching)
            return;
        r.playableMs = t.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QObject::connect(&seeker, &OggSeeker::failed, [&](RangeSource::Failure, const QString& m) {
        std::printf("failed: %s\n", qPrintable(m));
        loop.quit();
    });
    t.start();
    seeker.seek(target); // probes first: the length comes on the way
    loop.exec();
    r.reads = seeker.reads();
    return r;
}

void report(const char* what, std::vector<Run> runs, double Run::*field)
{
    std::vector<double> v;
    for (const Run& r : runs)
        v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    std::printf("  %-28s min %8.1f  median %8.1f  max %8.1f ms\n", what, v.front(), v[v.size() / 2], v.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: seek-by-range RECORDING [SECONDS] [RATE]\n");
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

    std::vector<Run> http, local, ffmpeg;
    {
        PacedServer server(bytes, rate, true);
        for (int i = 0; i < 5; ++i) {
            HttpRangeSource source{QUrl(server.url())};
            http.push_back(measure(source, target));
        }
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        for (int i = 0; !tool.isEmpty() && i < 5; ++i) {
            QProcess p;
            QElapsedTimer t;
            t.start();
            p.start(tool, {"-v", "error", "-ss", QString::number(target), "-i", server.url(), "-t", "0.1", "-f", "null", "-"});
            p.waitForFinished(600000);
            Run r;
            r.seekMs = t.nsecsElapsed() / 1e6;
            if (p.exitCode() != 0)
                std::printf("ffmpeg failed: %s\n", p.readAllStandardError().constData());
            ffmpeg.push_back(r);
        }
    }
    for (int i = 0; i < 5; ++i) {
        FileRangeSource source(f.fileName());
        local.push_back(measure(source, target));
    }
    for (const Run* r : {&http.front(), &local.front()})
        std::printf("%s: %lld bytes, length %.3f s; seek to %.0f s -> byte %lld (%.1f %%), %d reads\n", argv[1],
                    static_cast<long long>(bytes.size()), r->length, target, static_cast<long long>(r->offset),
                    100.0 * double(r->offset) / double(bytes.size()), r->reads);
    std::printf("HTTP at %lld B/s, serving ranges:\n", static_cast<long long>(rate));
    report("length known", http, &Run::lengthMs);
    report("restart offset found", http, &Run::seekMs);
    report("and 10 s from it arrived", http, &Run::playableMs);
    if (!ffmpeg.empty()) {
        std::printf("ffmpeg -ss %.0f over the same server:\n", target);
        report("0.1 s decoded at the target", ffmpeg, &Run::seekMs);
    }
    std::printf("local file:\n");
    report("length known", local, &Run::lengthMs);
    report("restart offset found", local, &Run::seekMs);
    return 0;
}
