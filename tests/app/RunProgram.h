#pragma once

// Runs the built sonatrix program as a user would, keeping this process's
// event loop going meanwhile so that a test server in it can answer.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

struct ProgramRun {
    int exitCode = -1; // -1 when it crashed or did not finish
    std::string out;
    std::string err;

    // Standard error is exactly one line starting "sonatrix".
    bool oneErrorLine() const { return err.rfind("sonatrix", 0) == 0 && err.find('\n') == err.size() - 1; }
};

// Offscreen, with SDL's dummy sound; `extra` adds to the environment, an
// empty value removing the variable. SONATRIX_TEST_PROGRAM, when set, names
// the program to run instead of the one of this build.
ProgramRun runProgram(const QStringList& args, const QProcessEnvironment& extra = {}, int timeoutMs = 60000);

// As runProgram, and sends the program `signal` as soon as ready() holds
// for what it wrote to standard output so far (asked every few
// milliseconds). A program that ends before it is ready is not signalled.
ProgramRun signalProgram(const QStringList& args, int signal, const std::function<bool(const std::string& out)>& ready,
                         const QProcessEnvironment& extra = {}, int timeoutMs = 60000);

// Every file under `dir`, in its subdirectories too (the cache keeps its
// copies in per-server directories), hidden ones included.
QStringList filesUnder(const QString& dir);
