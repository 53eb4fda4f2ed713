/*
 * Makes the speech the recogniser tests listen to, by running flite and sox as child processes on
 * files in a temporary directory and reading the last file back. A failing step leaves its reason
 * in *why and yields no samples, which callers take as a cause to skip. Samples can then be
 * wrapped into a finished recording of one leg.
 */
#include "SpeechMaterial.h"

#include "recording/PcmStore.h"
#include "recording/Recording.h"
#include "tools/WavReader.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <vector>

namespace {

// sox runs with -R: its dither is otherwise new noise each time, and the
// recogniser's words with it.
// posix_spawn rather than QProcess, whose way of starting a child a
// ThreadSanitizer build cannot follow: these tests are where the
// recogniser's worker meets the GUI thread.
bool run(const QString& program, const QStringList& arguments, QString* why)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *why = program + QStringLiteral(" is not installed");
        return false;
    }
    // These arrays own the bytes that argv points into, so they are filled completely before the
    // pointers are taken and must outlive the spawn.
    std::vector<QByteArray> texts { path.toLocal8Bit() };
    for (const QString& a : arguments)
        texts.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    // The spawned program finds the end of its arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is standard output, which is silenced; error messages still reach the test's
    // log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: after a failed spawn there is no child to wait for, and waitpid with a
    // pid of 0 would wait for some other child of the process group. A child ended by a signal
    // counts as failed, like one with a non-zero exit status.
    if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = program + QStringLiteral(" failed");
        return false;
    }
    return true;
}

} // namespace

namespace SpeechMaterial {

std::vector<int16_t> telephone(const QString& text, const QString& voice, QString* why)
{
    // Removed with its files on return, so the samples must be read before that.
    QTemporaryDir dir;
    const QString said = dir.filePath(QStringLiteral("said.wav"));
    const QString line = dir.filePath(QStringLiteral("line.wav"));
    const QString heard = dir.filePath(QStringLiteral("heard.wav"));
    // Each step needs the file of the one before, and the first failure stops the chain. The
    // second sox run only decodes the mu-law file to 16 bits; what the narrow band and the coding
    // lost stays lost.
    if (!run(QStringLiteral("flite"), { QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), said }, why)
        || !run(QStringLiteral("sox"), { QStringLiteral("-R"), said, QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-e"),
                                         QStringLiteral("mu-law"), line, QStringLiteral("sinc"), QStringLiteral("300-3400") },
                why)
        || !run(QStringLiteral("sox"), { QStringLiteral("-R"), line, QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"),
                                         QStringLiteral("16"), heard },
                why))
        return {};
    try {
        // The first channel. With no channel at all, at() throws and the handler below turns that
        // into a reason.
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
    // Without this the recogniser would refuse the recording as not fully arrived.
    recording->setEnded();
    return recording;
}

} // namespace SpeechMaterial
