#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

#include <optional>

// The status line and header fields of one HTTP response, as received.
// A plain value; field names are looked up without regard to case.
class HttpResponseHeader {
public:
    HttpResponseHeader() = default;
    HttpResponseHeader(int statusCode, const QString& reasonPhrase, int majorVersion = 1, int minorVersion = 1);

    // False for a default-constructed header (no response yet).
    bool isValid() const { return statusCode_ > 0; }
    int statusCode() const { return statusCode_; }
    QString reasonPhrase() const { return reasonPhrase_; }
    int majorVersion() const { return majorVersion_; }
    int minorVersion() const { return minorVersion_; }
    // 1xx: an interim response that a final one follows.
    bool isInterim() const { return statusCode_ >= 100 && statusCode_ < 200; }

    void addValue(const QString& key, const QString& value);
    bool hasKey(const QString& key) const;
    // Every value of the field joined with ", "; empty when absent.
    QString value(const QString& key) const;
    const QList<QPair<QString, QString>>& values() const { return values_; }

    // Whether the response carries a valid Content-Length field, and its
    // value (0 when it has none).
    bool hasContentLength() const;
    qint64 contentLength() const;

private:
    // The field's value when it is one non-negative number; an absent
    // field reads as empty and is none.
    std::optional<qint64> parsedContentLength() const;

    int statusCode_ = 0;
    QString reasonPhrase_;
    int majorVersion_ = 1;
    int minorVersion_ = 1;
    QList<QPair<QString, QString>> values_;
};

Q_DECLARE_METATYPE(HttpResponseHeader)
