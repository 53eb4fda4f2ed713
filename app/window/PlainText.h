#pragma once

#include <QString>

// Texts from recordings and servers (event texts, URLs, failure reasons)
// are shown as they are: a tooltip takes rich text whenever its text looks
// like markup, so such a text goes into one already escaped.
namespace PlainText {

// A tooltip that shows `text` literally, its lines kept.
inline QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

} // namespace PlainText
