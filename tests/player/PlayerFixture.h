#pragma once

// Recordings written by the recording writer, files and a test server to
// fetch them from, and a player with spies on the signals that tests of
// the player read.

#include "fgraph/Graph.h"
#include "player/Player.h"
#include "audio/PlayerDataDelegate.h"
#include "audio/WavDevice.h"
#include "plot/LinearPlot.h"
#include "recording/PcmStore.h"
#include "reader/QUrlReader.h"
#include "tests/WarningLog.h"
#include "tests/reader/TestServer.h"
#include "tests/recording/RecordingDecoder.h"
#include "tests/reader/Wait.h"
#include "tools/EventStreamEncoder.h"
#include "tools/FlacStreamEncoder.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/SpeexStreamEncoder.h"
#include "tools/ULawStreamEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace playertest {

inline std::vector<int16_t> muLawDecoded(const rec::EncodedStream& s)
{
    std::vector<int16_t> out;
    for (size_t i = s.headerPackets; i < s.packets.size(); ++i)
        for (uint8_t b : s.packets[i].data)
            out.push_back(rec::ULawStreamEncoder::decodeSample(b));
    return out;
}

inline rec::EncodedStream muLaw(double seconds, double frequency = 440)
{
    return rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(frequency, seconds));
}

// A recording of one mu-law leg.
inline std::vector<uint8_t> muLawRecording(double seconds)
{
    rec::RecordingWriter w;
    w.add(muLaw(seconds));
    return w.bytes();
}

inline QByteArray toByteArray(const std::vector<uint8_t>& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// One signal's arguments per emission, as texts: "downloading" gives
// "status percent" (the URL left out), the others their arguments joined.
// Serves `body` as a recording archive does: a plain GET as 200, dripped
// `piece` bytes a millisecond. With `ranges` the server says it serves
// them, and answers a range request as 206, at once or (`dripRanges`)
// dripped as well; without, it says nothing of ranges and answers every
// request whole.
inline std::unique_ptr<TestServer> archiveServer(const QByteArray& body, bool ranges, int piece, bool dripRanges)
{
    return std::make_unique<TestServer>([body, ranges, piece, dripRanges](QTcpSocket* s, const QByteArray& request) {
        static const QRegularExpression rangeField(QStringLiteral("\r\nRange: bytes=(\\d+)-(\\d*)\r\n"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const auto m = rangeField.match(QString::fromLatin1(request));
        if (ranges && m.hasMatch()) {
            const qint64 first = m.captured(1).toLongLong();
            const qint64 last = m.captured(2).isEmpty() ? body.size() - 1
                                                        : std::min<qint64>(m.captured(2).toLongLong(), body.size() - 1);
            const QByteArray part = body.mid(first, last - first + 1);
            s->write("HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\nContent-Range: bytes "
                     + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                     + QByteArray::number(body.size()) + "\r\nContent-Length: " + QByteArray::number(part.size())
                     + "\r\n\r\n");
            if (dripRanges) {
                TestServer::drip(s, part, piece);
            } else {
                s->write(part);
                s->disconnectFromHost();
            }
            return;
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
                 + (ranges ? "Accept-Ranges: bytes\r\n" : "") + "\r\n");
        TestServer::drip(s, body, piece);
    });
}

class SignalLog {
public:
    explicit SignalLog(Player* p)
        : downloading(p, &Player::downloading)
        , status(p, &Player::status)
        , nowPlaying(p, &Player::nowPlaying)
        , paused(p, &Player::paused)
        , playTime(p, &Player::playTime)
    {
    }
    QStringList downloads() const
    {
        QStringList out;
        for (const QList<QVariant>& a : downloading)
            out << a[1].toString() + u' ' + a[2].toString();
        return out;
    }
    QStringList downloadsWith(const QString& kind) const { return downloads().filter(QRegularExpression(u'^' + kind + u' ')); }
    QStringList playing() const
    {
        QStringList out;
        for (const QList<QVariant>& a : nowPlaying)
            out << a[0].toString();
        return out;
    }

    QSignalSpy downloading;
    QSignalSpy status;
    QSignalSpy nowPlaying;
    QSignalSpy paused;
    QSignalSpy playTime;
};

class PlayerFixture : public ::testing::Test {
protected:
    QString write(const QString& name, const std::vector<uint8_t>& bytes) const
    {
        const QString path = tmp.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toByteArray(bytes));
        return path;
    }
    QString writeMuLaw(const QString& name, double seconds) const { return write(name, muLawRecording(seconds)); }

    // Runs the event loop until the running download, if any, has ended:
    // even a local file is read from the event loop.
    bool waitForDownload() const
    {
        return waitUntil([this] { return player->downloadingItem().isEmpty(); });
    }

    LinearPlot* plot(const char* name) const { return dynamic_cast<LinearPlot*>(player->findPlot(QString::fromLatin1(name))); }
    double decoded() const { return player->recording() ? player->recording()->duration() : 0.0; }
    PlayerDataDelegate* delegate() const { return player->dataDelegate(); }
    // The sound device reports a position, as its timer does while playing.
    void report(int ms) const { emit player->wavDevice()->positionChanged(ms); }
    const PlaylistItem& item(int i) const { return *std::next(player->playlist().begin(), i); }

    // Streams `body` with a Content-Length, or without one (closing the
    // connection at the end) when `sized` is false, a piece per millisecond.
    std::unique_ptr<TestServer> serve(const QByteArray& body, bool sized = true, int piece = 8192)
    {
        return std::make_unique<TestServer>([body, sized, piece](QTcpSocket* s, const QByteArray&) {
            QByteArray head = "HTTP/1.1 200 OK\r\n";
            if (sized)
                head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            head += "\r\n";
            s->write(head);
            TestServer::drip(s, body, piece);
        });
    }

    ~PlayerFixture() override { dropPlayer(); }

    // The player's last signals (it stops as it goes) reach no test code.
    void dropPlayer()
    {
        if (player)
            player->disconnect();
        player.reset();
    }
    void renew()
    {
        dropPlayer();
        player = newPlayer();
    }
    // A new player says "init" from the event loop; the tests listen later.
    static std::unique_ptr<Player> newPlayer()
    {
        auto p = std::make_unique<Player>();
        QCoreApplication::sendPostedEvents(p.get(), QEvent::MetaCall);
        return p;
    }

    QTemporaryDir tmp {QDir::tempPath() + QStringLiteral("/sonatrix_player_XXXXXX")};
    std::unique_ptr<Player> player = newPlayer();
};

} // namespace playertest
