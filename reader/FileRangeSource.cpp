/*
 * Serves byte ranges of a local file: read() only takes a ticket and posts a zero timer, and
 * answer() does the file work from the event loop, ending in readDone() or failed() unless a later
 * read() or cancel() has moved the ticket on.
 */
#include "FileRangeSource.h"

#include <QTimer>

#include <algorithm>

FileRangeSource::FileRangeSource(const QString& path, QObject* parent)
    : RangeSource(parent)
    , file_(path)
{
    if (file_.open(QIODevice::ReadOnly))
        size_ = file_.size();
}

void FileRangeSource::read(qint64 offset, qint64 length)
{
    const quint64 ticket = ++ticket_;
    QTimer::singleShot(0, this, [this, ticket, offset, length] { answer(ticket, offset, length); });
}

void FileRangeSource::cancel()
{
    ++ticket_;
}

void FileRangeSource::answer(quint64 ticket, qint64 offset, qint64 length)
{
    if (ticket != ticket_)
        return;
    if (!file_.isOpen()) {
        emit failed(ReadError, tr("Cannot open %1: %2").arg(file_.fileName(), file_.errorString()));
        return;
    }
    if (offset < 0 || length < 0 || offset > size_) {
        emit failed(ReadError, tr("Bytes %1 to %2 lie outside the recording").arg(offset).arg(offset + length));
        return;
    }
    // A range that runs past the end is cut to it: with a size of 100, 50 bytes from 80 become 20,
    // and a read at 100 succeeds with none.
    length = std::min(length, size_ - offset);
    QByteArray data;
    if (file_.seek(offset))
        data = file_.read(length);
    if (data.size() != length) {
        if (file_.size() < size_)
            emit failed(Changed, tr("The recording changed on disk: it shrank from %1 to %2 bytes").arg(size_).arg(file_.size()));
        else
            emit failed(ReadError, tr("Cannot read %1: %2").arg(file_.fileName(), file_.errorString()));
        return;
    }
    emit readDone(offset, data);
}
