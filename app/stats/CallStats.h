#pragma once

#include "recording/CallMeasures.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What `sonatrix stats` writes for a call: the measures as one JSON
// document (every figure and span, under the call's URL) and as one CSV
// row (the figures only), and the row of a call that could not be
// measured (its URL, empty figures and the reason).
namespace CallStats {

QJsonObject json(const QString& url, const CallMeasures& measures);
QStringList csvHeader();
QString csvRow(const QString& url, const CallMeasures& measures);
QString failedRow(const QString& url, const QString& reason);

// Writes `text` to `path` complete or not at all (OutputFile).
bool writeFile(const QString& path, const QByteArray& text, QString* error);

} // namespace CallStats
