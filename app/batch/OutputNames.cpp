/*
 * Derives file names from URLs or paths. baseName() reduces one input to a plain name, and
 * unique() adds a number where a name is already taken or reserved.
 */
#include "app/batch/OutputNames.h"

#include <QSet>
#include <QUrl>

namespace {
constexpr qsizetype longestName = 100;
} // namespace

namespace OutputNames {

QString baseName(const QString& input)
{
    QString path = input;
    // A scheme of one letter is taken for a drive, so C:\calls\a.wav is treated as a local path.
    const QUrl url(input);
    // A URL's path, decoded, without its query and fragment; a local path
    // as it is (a '#' or '?' may be part of a file's name).
    if (url.isValid() && url.scheme().size() > 1)
        path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/') || path.endsWith(u'\\'))
        path.chop(1);
    QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    // A dot in first place starts no extension: ".hidden" is not cut to nothing here but becomes
    // "hidden" below.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.'))
            c = u'_';
    }
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name.truncate(longestName);
    if (name.isEmpty())
        return QStringLiteral("call");
    return name;
}

QStringList unique(const QStringList& inputs, const QStringList& reserved)
{
    QSet<QString> taken;
    for (const QString& r : reserved)
        taken.insert(r.toCaseFolded());
    QStringList names;
    names.reserve(inputs.size());
    for (const QString& input : inputs) {
        const QString base = baseName(input);
        QString name = base;
        // Every candidate is checked against all names given so far, generated ones included: "a",
        // "a-2", "a" become "a", "a-2", "a-3". The suffix comes after the cut to longestName, so a
        // name can be slightly longer than that.
        for (int n = 2; taken.contains(name.toCaseFolded()); ++n)
            name = base + u'-' + QString::number(n);
        taken.insert(name.toCaseFolded());
        names.append(name);
    }
    return names;
}

} // namespace OutputNames
