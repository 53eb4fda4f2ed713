/*
 * Turns a call's measures into JSON and CSV text and writes such text to a file; the rows of
 * measured and failed calls share one column order: URL, the figures, then the error.
 */
#include "app/stats/CallStats.h"

#include "app/export/OutputFile.h"

namespace {

QString joined(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted.append(csvField(f));
    return quoted.join(u',');
}

} // namespace

namespace CallStats {

QJsonObject json(const QString& url, const CallMeasures& measures)
{
    QJsonObject o = measures.toJson();
    o.insert(QStringLiteral("url"), url);
    return o;
}

QStringList csvHeader()
{
    return QStringList { QStringLiteral("url") } + CallMeasures::csvHeader() + QStringList { QStringLiteral("error") };
}

QString csvRow(const QString& url, const CallMeasures& measures)
{
    return joined(QStringList { url } + measures.csvRow() + QStringList { QString() });
}

QString failedRow(const QString& url, const QString& reason)
{
    QStringList fields { url };
    // One empty field for each figure keeps the reason under the "error" column.
    for (qsizetype i = 0; i < CallMeasures::csvHeader().size(); ++i)
        fields.append(QString());
    fields.append(reason);
    return joined(fields);
}

bool writeFile(const QString& path, const QByteArray& text, QString* error)
{
    OutputFile file(path);
    // The chain stops at the first step that fails, so a short write is not committed.
    if (!file.open() || file.device()->write(text) != text.size() || !file.commit()) {
        *error = file.errorString().isEmpty() ? file.device()->errorString() : file.errorString();
        return false;
    }
    return true;
}

} // namespace CallStats
