#pragma once

// A TestServer that serves one recording by range requests, or fails to in
// one of the ways servers do, for the range reader's and the seeker's tests.

#include "TestServer.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>

enum class RangeMode {
    Served,        // 206 with Content-Range, Accept-Ranges: bytes
    Refused,       // 200 with the whole file, no Accept-Ranges
    WholeAnswer,   // Accept-Ranges: bytes, yet a 200 to a range request
    ClosesMidRange,// 206 whose body stops halfway, then the close
    SizeChanges,   // the file grows after the first request
    EtagChanges,   // same size, another ETag after the first request
};

inline std::unique_ptr<TestServer> rangeServer(const QByteArray& file, RangeMode mode,
                                               const QSslConfiguration* tls = nullptr)
{
    return std::make_unique<TestServer>([file, mode, served = 0](QTcpSocket* s, const QByteArray& request) mutable {
        const bool later = served++ > 0;
        QByteArray body = file;
        if (mode == RangeMode::SizeChanges && later)
            body += QByteArray(4096, 'x');
        const QByteArray etag = mode == RangeMode::EtagChanges && later ? "\"v2\"" : "\"v1\"";
        static const QRegularExpression rangeField(QStringLiteral("\r\nRange: bytes=(\\d+)-(\\d*)\r\n"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const auto m = rangeField.match(QString::fromLatin1(request));
        if (mode == RangeMode::Refused || mode == RangeMode::WholeAnswer || !m.hasMatch()) {
            const QByteArray extra = "ETag: " + etag + (mode == RangeMode::Refused ? "" : "\r\nAccept-Ranges: bytes") + "\r\n";
            s->write(TestServer::response(200, "OK", body, extra));
            s->disconnectFromHost();
            return;
        }
        const qint64 first = m.captured(1).toLongLong();
        qint64 last = m.captured(2).isEmpty() ? body.size() - 1 : m.captured(2).toLongLong();
        last = std::min<qint64>(last, body.size() - 1);
        if (first >= body.size()) {
            s->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        const QByteArray part = body.mid(first, last - first + 1);
        s->write("HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\nETag: " + etag + "\r\nContent-Range: bytes "
                 + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(body.size())
                 + "\r\nContent-Length: " + QByteArray::number(part.size()) + "\r\n\r\n");
        s->write(mode == RangeMode::ClosesMidRange ? part.left(part.size() / 2) : part);
        s->disconnectFromHost();
    }, tls);
}
