#pragma once

#include <QList>
#include <QString>

class LinearPlot;

// Writes call legs as a PCM WAV file: 8000 Hz, 16-bit little-endian, one
// channel per leg (at most two: the first leg left, the second right). A
// shorter leg is padded with silence to the length of the longer one. The
// file appears complete or not at all.
namespace WavFile {

// False, with `error`, when the file cannot be written or the audio does
// not fit the format's 32-bit sizes.
bool write(const QString& path, const QList<const LinearPlot*>& legs, QString* error);

} // namespace WavFile
