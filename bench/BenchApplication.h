#pragma once

class QApplication;

// The program's one application object, made on first use with the
// offscreen platform so that widgets paint without a display. Every
// benchmark that needs an event loop or a widget takes this one: Qt allows
// a single application object per process.
QApplication& benchApplication();
