/*
 * Brings values a host sets within fixed limits before they are used. Integers are clamped, while
 * a style sheet is either rewritten as text or refused. A setter slot's argument goes through the
 * rule of the property it sets, so both routes give the same result.
 */
#include "control/HostValueBounds.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// A value that doesn't convert to a number counts as 0, as toInt() gives; for a side, -5 becomes 0
// and 9000 becomes 4096.
void clampInt(QVariant* value, int largest)
{
    *value = QVariant(std::clamp(value->toInt(), 0, largest));
}

} // namespace

HRESULT HostValueBounds::boundProperty(QByteArrayView name, QVariant* value)
{
    if (name == "minimumWidth" || name == "minimumHeight")
        clampInt(value, LargestSide);
    else if (name == "scrollbarHeight")
        clampInt(value, LargestScrollbarHeight);
    else if (name == "styleSheet") {
        // Works on a copy, so a refused sheet leaves the caller's variant as it was.
        QString sheet = value->toString();
        if (const HRESULT hr = safeStyleSheet(&sheet); FAILED(hr))
            return hr;
        *value = QVariant(sheet);
    }
    return S_OK;
}

HRESULT HostValueBounds::boundArguments(QByteArrayView method, QVariant* arguments, qsizetype count)
{
    // The rules below read the first argument, so there must be one.
    if (count < 1)
        return S_OK;
    if (method == "setScrollbarHeight")
        return boundProperty("scrollbarHeight", arguments);
    if (method == "setStyleSheet")
        return boundProperty("styleSheet", arguments);
    return S_OK;
}

HRESULT HostValueBounds::safeStyleSheet(QString* sheet)
{
    if (sheet->contains(u'\\') || sheet->contains(QLatin1String("qproperty-"), Qt::CaseInsensitive))
        return E_INVALIDARG;
    // Up to the first closing parenthesis: what a quoted name leaves
    // behind is text the parser skips, never a url.
    static const QRegularExpression url(QStringLiteral(R"(url\s*\([^)]*\)?)"),
                                        QRegularExpression::CaseInsensitiveOption);
    sheet->replace(url, QStringLiteral("none"));
    // Lengths the widget takes as its own size.
    static const QRegularExpression length(QStringLiteral(R"(((?:min-|max-)?(?:width|height)\s*:\s*)(\d+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString bounded;
    qsizetype from = 0;
    // Match offsets refer to the unmodified sheet, so the result is built apart from it, copying
    // the text between numbers as it stands.
    for (auto it = length.globalMatch(*sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const qlonglong pixels = m.captured(2).toLongLong(&ok);
        bounded += QStringView(*sheet).mid(from, m.capturedStart(2) - from);
        // Digits too long for a qlonglong clear ok and count as too large. "min-width: 99999px"
        // becomes "min-width: 4096px", its unit kept.
        bounded += ok && pixels <= LargestSide ? m.captured(2) : QString::number(LargestSide);
        from = m.capturedEnd(2);
    }
    bounded += QStringView(*sheet).mid(from);
    *sheet = bounded;
    return S_OK;
}
