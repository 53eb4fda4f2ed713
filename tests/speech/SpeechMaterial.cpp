#include "SpeechMaterial.h"

#include "recording/PcmStore.h"
#include "recording/Recording.h"
#include "tools/WavReader.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

bool run(const QString& program, const QStringList& arguments, QString* why)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        *why = program + QStringLiteral(" is not installed");
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

namespace SpeechMaterial {

std::vector<int16_t> telephone(const QString& text, const QString& voice, QString* why)
{
    QTemporaryDir dir;
    const QString said = dir.filePath(QStringLiteral("said.wav"));
    const QString line = dir.filePath(QStringLiteral("line.wav"));
    const QString heard = dir.filePath(QStringLiteral("heard.wav"));
    if (!run(QStringLiteral("flite"), { QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), said }, why)
        || !run(QStringLiteral("sox"), { said, QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-e"),
                                         QStringLiteral("mu-law"), line, QStringLiteral("sinc"), QStringLiteral("300-3400") },
                why)
        || !run(QStringLiteral("sox"), { line, QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"),
                                         QStringLiteral("16"), heard },
                why))
        return {};
    try {
        return rec::WavReader::read(heard.toStdString()).at(0);
    } catch (const std::exception& e) {
        *why = QString::fromUtf8(e.what());
        return {};
    }
}

std::shared_ptr<Recording> recordingOf(const std::vector<int16_t>& samples)
{
    auto recording = std::make_shared<Recording>();
    recording->addLeg()->append(samples.data(), unsigned(samples.size()));
    recording->setEnded();
    return recording;
}

} // namespace SpeechMaterial
