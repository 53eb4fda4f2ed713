#pragma once

// Readable Qt values in GoogleTest's failure messages. Every test file of
// the program includes it: one without it would instantiate the printers
// as containers of QChar, and the linker keeps one of the two.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{ " << ('"' + list.join(QStringLiteral("\", \"")) + '"').toStdString() << " }";
}
