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

bool HttpResponseHeader::hasContentLength() const
{
    if (!hasKey(QStringLiteral("content-length")))
        return false;
    bool ok = false;
    const qint64 n = value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
    return ok && n >= 0;
}

qint64 HttpResponseHeader::contentLength() const
{
    return hasContentLength() ? value(QStringLiteral("content-length")).trimmed().toLongLong() : 0;
}
