/*
 * Swaps in a Qt message handler that gathers warning lines in a list, with a static pointer
 * leading from the plain handler function to the live object.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Collects the lines written to Qt's warning channel while it exists.
class WarningLog {
public:
    WarningLog() { previous = qInstallMessageHandler(&WarningLog::handler); current() = this; }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    QStringList lines;

private:
    static WarningLog*& current()
    {
        static WarningLog* log = nullptr;
        return log;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        // Other message types are dropped, not passed to the previous handler.
        if (type == QtWarningMsg && current())
            current()->lines << msg;
    }
    QtMessageHandler previous;
};

} // namespace testsupport
