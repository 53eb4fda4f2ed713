/*
 * Saves, loads and removes a recording's notes in QSettings, one entry per URL under a hashed key.
 */
#include "app/window/NoteStore.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace {

// A settings key per URL: URLs hold characters QSettings treats as paths.
QString key(const QString& url)
{
    return QStringLiteral("notes/")
        + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool isEmptyList(const QString& json)
{
    // Text that does not parse is no array, so it is not taken for an empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    return doc.isArray() && doc.array().isEmpty();
}

} // namespace

QString NoteStore::load(const QString& url)
{
    // A missing entry reads as an empty string.
    return QSettings().value(key(url)).toString();
}

void NoteStore::save(const QString& url, const QString& json)
{
    if (url.isEmpty())
        return;
    QSettings settings;
    if (json.trimmed().isEmpty() || isEmptyList(json))
        settings.remove(key(url));
    else
        settings.setValue(key(url), json);
}
