#pragma once

#include <QString>

class ControlHost;

// Opens the control library the program uses (Locations::controlLibrary)
// and creates its control `sonatrix` through the library's factory. Each
// returns console::ExitDone, or prints the one-line failure and returns
// console::ExitFailed.
namespace ControlSession {

int load(ControlHost& host, const QString& command);
int create(ControlHost& host, const QString& command);

} // namespace ControlSession
