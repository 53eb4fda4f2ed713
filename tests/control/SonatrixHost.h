#pragma once

// libsonatrix loaded as a host loads it, its control created and driven
// through ControlHost (dispatch, type information and events only), with
// recordings from the recording writer and a local server to fetch them.

#include "app/host/ControlHost.h"
#include "control/SonatrixIds.h"
#include "tests/reader/TestServer.h"
#include "tests/reader/Wait.h"
#include "tools/RecordingWriter.h"
#include "tools/SignalGenerator.h"
#include "tools/ULawStreamEncoder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace sonatrixtest {

// Event arguments as texts, which tests compare and failures show.
inline std::vector<std::string> texts(const QVariantList& args)
{
    std::vector<std::string> out;
    for (const QVariant& a : args)
        out.push_back(a.toString().toStdString());
    return out;
}

inline const QString libraryPath = QStringLiteral(SONATRIX_LIBRARY);

// An export ControlHost does not call, from the same loaded library.
template <class Entry>
Entry libraryEntry(const char* name)
{
    static void* const handle = dlopen(SONATRIX_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return handle ? reinterpret_cast<Entry>(dlsym(handle, name)) : nullptr;
}

inline QByteArray muLawRecording(double seconds)
{
    rec::RecordingWriter writer;
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, seconds)));
    const std::vector<uint8_t> bytes = writer.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Answers every request with `body`, sized, in pieces.
inline std::unique_ptr<TestServer> serve(const QByteArray& body)
{
    return std::make_unique<TestServer>([body](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        TestServer::drip(s, body, 8192);
    });
}

class SonatrixHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.load(libraryPath)) << host.errorString().toStdString();
        ASSERT_TRUE(host.create(sonatrixClassId)) << host.errorString().toStdString();
    }

    // The arguments of every event of that name heard so far.
    QList<QVariantList> heard(const QString& name) const
    {
        QList<QVariantList> out;
        for (const QList<QVariant>& e : events) {
            if (e[0].toString() == name)
                out.append(e[1].toList());
        }
        return out;
    }
    bool hears(const QString& name, int count = 1, int timeoutMs = 10000) const
    {
        return waitUntil([&] { return heard(name).size() >= count; }, timeoutMs);
    }

    ControlHost host;
    QSignalSpy events { &host, &ControlHost::controlEvent };
};

} // namespace sonatrixtest
