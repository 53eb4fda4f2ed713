/*
 * Keeps fields as a list in the order they were added and scans it ignoring case; both
 * Content-Length accessors rest on one parse of the joined value.
 */
#include "reader/HttpResponseHeader.h"

#include <QStringList>

HttpResponseHeader::HttpResponseHeader(int statusCode, const QString& reasonPhrase, int majorVersion,
                                       int minorVersion)
    : statusCode_(statusCode)
    , reasonPhrase_(reasonPhrase)
    , majorVersion_(majorVersion)
    , minorVersion_(minorVersion)
{
}

void HttpResponseHeader::addValue(const QString& key, const QString& value)
{
    // A repeated field stays a separate entry, which value() later joins.
    values_.append({key, value});
}

bool HttpResponseHeader::hasKey(const QString& key) const
{
    for (const auto& [k, v] : values_)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString HttpResponseHeader::value(const QString& key) const
{
    QStringList found;
    for (const auto& [k, v] : values_)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            found.append(v);
    return found.join(QStringLiteral(", "));
}

std::optional<qint64> HttpResponseHeader::parsedContentLength() const
{
    bool ok = false;
    // Two fields of 5 join to "5, 5", which fails to parse, so repeated lengths count as none even
    // when equal.
    const qint64 n = value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

bool HttpResponseHeader::hasContentLength() const
{
    return parsedContentLength().has_value();
}

qint64 HttpResponseHeader::contentLength() const
{
    // A real length of 0 also gives 0; hasContentLength() tells the two apart.
    return parsedContentLength().value_or(0);
}
