#pragma once

#include "control/com/Com.h"

namespace ax {

// The Qt application of a host that is no Qt program (a C host, or a
// script through its foreign-function interface), made, run and deleted at
// the host's call through the library's exports. Controls are widgets and
// need a QApplication on their thread; a Qt host brings its own, and these
// calls then work with that one.
//
// Process-wide; every call on the thread that made the application.
class HostApplication {
public:
    // S_OK when it made the application, S_FALSE when a QApplication is
    // there already on this thread. E_UNEXPECTED for an application that is
    // not a QApplication, RPC_E_WRONG_THREAD for one on another thread.
    // Without a display and with QT_QPA_PLATFORM unset it draws offscreen:
    // the platform Qt would pick otherwise ends the process.
    static HRESULT create();
    // Runs the event loop until quit() or for timeoutMs at most: S_OK when
    // quit, S_FALSE when the time ran out, E_INVALIDARG for a negative time,
    // E_UNEXPECTED without an application.
    static HRESULT run(int timeoutMs);
    // Ends the innermost run(); with none running, the next run() returns at
    // once, so that an event that arrived inside a call can end the wait
    // that follows it.
    static HRESULT quit();
    // Deletes the application create() made: S_OK, or S_FALSE when it made
    // none. E_UNEXPECTED while run() is going on or an object of the library
    // is alive, as deleting the application under it would end the process.
    static HRESULT destroy();
};

} // namespace ax
