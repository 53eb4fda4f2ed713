#pragma once

#include "reader/RangeSource.h"

#include <QFile>

// A local recording read by seek. The size is taken when the file is
// opened; a file that shrinks below a read fails that read as Changed.
// Threads and ownership: as RangeSource.
class FileRangeSource : public RangeSource {
    Q_OBJECT
public:
    explicit FileRangeSource(const QString& path, QObject* parent = nullptr);

    // False, with errorString(), when the file cannot be opened.
    bool isOpen() const { return file_.isOpen(); }
    QString errorString() const { return file_.errorString(); }

    qint64 size() const override { return size_; }
    void read(qint64 offset, qint64 length) override;
    void cancel() override;

private:
    void answer(quint64 ticket, qint64 offset, qint64 length);

    QFile file_;
    qint64 size_ = -1;
    quint64 ticket_ = 0; // a cancelled read's answer is not delivered
};
