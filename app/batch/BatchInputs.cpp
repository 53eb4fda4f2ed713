/*
 * Collects the inputs of a batch from the arguments and a list file, and picks the share of one
 * process. read() numbers and names the whole list first; selected() then filters it by position,
 * which keeps names and positions the same in every shard. setShard() can come before or after
 * read(), as the shard is applied only in selected().
 */
#include "app/batch/BatchInputs.h"

#include "app/batch/OutputNames.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace {
constexpr qint64 largestList = qint64(256) << 20;
} // namespace

bool BatchInputs::read(const QStringList& arguments, const QString& listFile, const QStringList& reservedNames)
{
    QStringList inputs = arguments;
    if (!listFile.isEmpty()) {
        QFile file;
        const bool opened = listFile == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                             : (file.setFileName(listFile), file.open(QIODevice::ReadOnly));
        if (!opened) {
            m_error = file.errorString();
            return false;
        }
        // Reads one byte past the limit, so that a list of exactly the limit passes and a longer
        // one is noticed without reading all of it, even from a pipe that never ends.
        const QByteArray text = file.read(largestList + 1);
        if (text.size() > largestList) {
            m_error = QStringLiteral("longer than %1 MiB").arg(largestList >> 20);
            return false;
        }
        for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
            const QString input = line.trimmed();
            if (!input.isEmpty() && !input.startsWith(u'#'))
                inputs.append(input);
        }
    }
    const QStringList names = OutputNames::unique(inputs, reservedNames);
    m_all.clear();
    for (int i = 0; i < inputs.size(); ++i)
        m_all.append({ i, inputs[i], names[i] });
    return true;
}

bool BatchInputs::setShard(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,6})/([0-9]{1,6})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    const int k = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int n = m.hasMatch() ? m.captured(2).toInt() : 0;
    // Text that does not match leaves k at 0 and is refused here, as are 0/3 and 4/3. N is
    // therefore at least 1, and selected() never divides by zero.
    if (k < 1 || k > n) {
        m_error = QStringLiteral("--shard '%1' is not K/N with 1 <= K <= N").arg(text);
        return false;
    }
    m_shard = k;
    m_shards = n;
    return true;
}

QList<BatchInputs::Item> BatchInputs::selected() const
{
    QList<Item> items;
    for (const Item& item : m_all) {
        // Positions count from 0 and shards from 1. Shard 2/3 takes the positions whose remainder
        // is 1: 1, 4, 7 and so on.
        if (item.position % m_shards == m_shard - 1)
            items.append(item);
    }
    return items;
}

QString BatchInputs::shardText() const
{
    return QStringLiteral("%1/%2").arg(m_shard).arg(m_shards);
}
