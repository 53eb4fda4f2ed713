#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Random access to the bytes of one recording: a local file read by seek,
// or an HTTP resource read by range requests.
//
// One read at a time: read() asks for `length` bytes from `offset` (fewer at
// the end of the file) and its answer comes from the event loop, never
// inside the call, as exactly one of readDone() or failed(). A failure ends
// the read only; the source may be asked again. size() is known once the
// first read has been answered (at once for a file).
//
// Threads: the owner's thread, which runs an event loop.
class RangeSource : public QObject {
    Q_OBJECT
public:
    enum Failure {
        // The server sends only whole files (a 200 to a range request):
        // the caller reads from the start instead.
        NotSeekable,
        // The resource is not the one the first read saw.
        Changed,
        // The read failed (a connection cut short, a file that cannot be
        // read, an answer that does not match the question).
        ReadError,
    };
    Q_ENUM(Failure)

    using QObject::QObject;

    // The recording's size in bytes; -1 until known.
    virtual qint64 size() const = 0;
    virtual void read(qint64 offset, qint64 length) = 0;
    // Drops the read under way, if any, without a signal.
    virtual void cancel() = 0;

signals:
    void readDone(qint64 offset, const QByteArray& data);
    void failed(RangeSource::Failure failure, const QString& message);
};
