/*
 * Builds the application once, from static argc and argv because QApplication keeps referring to
 * them, and never deletes it.
 */
#include "BenchApplication.h"

#include <QApplication>

QApplication& benchApplication()
{
    static int argc = 1;
    static char name[] = "sonatrix-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}
