/*
 * Decides whether a server's answer to a byte-range request can be used, and whether the resource
 * is still the one seen before. judgeRangeAnswer() goes by the status first, checks a 206 against
 * the range asked for, and only then compares the answer's ResourceVersion with the known one, so
 * a mismatched or refused range is reported as Invalid rather than Changed. Nothing here keeps
 * state: the caller holds the known version and passes it in.
 */
#include "HttpRange.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("HttpRange", text);
}
} // namespace

std::optional<ContentRange> ContentRange::parse(const QString& value)
{
    // Eighteen digits fit in a qint64, so the conversions below cannot overflow. "bytes 0-99/100"
    // passes, while "bytes 0-100/100" matches the form but fails the check on last, which must
    // stay below the total.
    static const QRegularExpression form(QStringLiteral(R"(^\s*bytes\s+(\d{1,18})-(\d{1,18})/(\d{1,18}|\*)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    ContentRange r;
    r.first = m.captured(1).toLongLong();
    r.last = m.captured(2).toLongLong();
    r.total = m.captured(3) == u"*" ? -1 : m.captured(3).toLongLong();
    if (r.last < r.first || (r.total >= 0 && r.last >= r.total))
        return std::nullopt;
    return r;
}

ResourceVersion ResourceVersion::of(const HttpResponseHeader& response)
{
    ResourceVersion v;
    v.etag = response.value(QStringLiteral("ETag")).trimmed();
    v.lastModified = response.value(QStringLiteral("Last-Modified")).trimmed();
    v.acceptsRanges = response.value(QStringLiteral("Accept-Ranges")).trimmed().compare(u"bytes", Qt::CaseInsensitive) == 0;
    // The Content-Length of a 206 counts only the part sent, so the full size has to come from
    // Content-Range; a total of "*" leaves it at -1.
    if (response.statusCode() == 206) {
        if (auto r = ContentRange::parse(response.value(QStringLiteral("Content-Range"))))
            v.size = r->total;
    } else if (response.statusCode() == 200 && response.hasContentLength()) {
        v.size = response.contentLength();
    }
    return v;
}

QString ResourceVersion::differenceFrom(const ResourceVersion& later) const
{
    if (size >= 0 && later.size >= 0 && size != later.size)
        return tr("The recording changed on the server: its size went from %1 to %2 bytes").arg(size).arg(later.size);
    // A validator that vanishes says nothing; one that changes says it all.
    if (!etag.isEmpty() && !later.etag.isEmpty() && etag != later.etag)
        return tr("The recording changed on the server: its ETag went from %1 to %2").arg(etag, later.etag);
    if (!lastModified.isEmpty() && !later.lastModified.isEmpty() && lastModified != later.lastModified)
        return tr("The recording changed on the server: modified at %1, earlier %2").arg(later.lastModified, lastModified);
    return {};
}

RangeAnswer judgeRangeAnswer(const HttpResponseHeader& response, qint64 first, qint64 last, const ResourceVersion* known)
{
    RangeAnswer a;
    a.version = ResourceVersion::of(response);
    const int status = response.statusCode();
    if (status == 200) {
        a.kind = RangeAnswer::Whole;
    } else if (status == 206) {
        const auto r = ContentRange::parse(response.value(QStringLiteral("Content-Range")));
        // A server may shorten a range that runs past the end, never move
        // its start or lengthen it.
        if (!r || r->first != first || (last >= 0 && r->last > last)
            || (last >= 0 && r->last < last && (r->total < 0 || r->last != r->total - 1))) {
            a.kind = RangeAnswer::Invalid;
            a.message = tr("The server answered a range request with other bytes than asked for");
            return a;
        }
        if (response.hasContentLength() && response.contentLength() != r->length()) {
            a.kind = RangeAnswer::Invalid;
            a.message = tr("The server's Content-Length does not match its Content-Range");
            return a;
        }
        a.kind = RangeAnswer::Partial;
        a.range = *r;
    } else if (status == 416) {
        a.kind = RangeAnswer::Invalid;
        a.message = tr("The server refused the byte range %1-%2").arg(first).arg(last);
        return a;
    } else {
        a.kind = RangeAnswer::Invalid;
        a.message = tr("The server answered %1 %2").arg(status).arg(response.reasonPhrase());
        return a;
    }
    // Reached only for a 200 or an accepted 206, and a difference overrides either kind.
    if (known) {
        const QString diff = known->differenceFrom(a.version);
        if (!diff.isEmpty()) {
            a.kind = RangeAnswer::Changed;
            a.message = diff;
        }
    }
    return a;
}
