#pragma once

// Runs the standard codec tools the codec tests compare with. A test that
// needs a tool that is not installed skips (scripts/install-deps peers
// installs them).

#include "RecordingDecoder.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace rectest {

// The tools of `tools` that are not installed, as a reason to skip; empty
// when all are there.
inline std::string missingPeers(const QStringList& tools)
{
    QStringList missing;
    for (const QString& t : tools)
        if (QStandardPaths::findExecutable(t).isEmpty())
            missing << t;
    if (missing.isEmpty())
        return {};
    return "needs " + missing.join(' ').toStdString() + " (scripts/install-deps peers)";
}

// Runs a tool to its end; false (with its error output as a test failure)
// unless it exits 0.
inline bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

inline std::vector<uint8_t> readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// A file's audio as 16-bit mono PCM at `rate` (first channel), by sox.
inline std::vector<int16_t> soxPcm(const QTemporaryDir& dir, const QString& in, int rate,
                                   const QStringList& inType = {})
{
    const QString out = dir.filePath("sox-out.raw");
    QStringList args = inType;
    args << in << "-t" << "raw" << "-e" << "signed" << "-b" << "16" << "-r" << QString::number(rate) << out
         << "remix" << "1";
    if (!runTool("sox", args))
        return {};
    const std::vector<uint8_t> b = readBytes(out);
    std::vector<int16_t> pcm(b.size() / 2);
    std::memcpy(pcm.data(), b.data(), pcm.size() * 2);
    return pcm;
}

// Signal to difference in dB over the common part, leaving out the ends
// where two resamplers' filters differ most.
inline double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& got, size_t margin = 400)
{
    const size_t n = std::min(reference.size(), got.size());
    double signal = 0, noise = 0;
    for (size_t i = margin; i + margin < n; ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (double(reference[i]) - got[i]) * (double(reference[i]) - got[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

// The recording decoded by the product's assembly.
inline std::shared_ptr<Recording> decodeFile(const std::vector<uint8_t>& file)
{
    RecordingDecoder d;
    d.run(file);
    return d.recording;
}

} // namespace rectest
