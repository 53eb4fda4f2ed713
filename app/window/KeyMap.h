#pragma once

#include <QCoreApplication>
#include <QKeySequence>
#include <QAnyStringView>
#include <QList>
#include <QString>

class QAction;
class QIcon;
class QWidget;

// The player window's actions and their keys, in one table: the window,
// its event navigator and its listening tools make their actions from it,
// and the F1 help is written from it, so that a key changed here changes
// everywhere. The order of the table is the order of the help.
//
// The table is built once and only read. GUI thread only (the actions).
class KeyMap {
    Q_DECLARE_TR_FUNCTIONS(KeyMap)

public:
    struct Binding {
        const char* name; // the action's object name
        const char* text; // its menu text, untranslated
        QList<QKeySequence> keys;
        // The F1 line after the keys; null for an action not listed there.
        const char* help = nullptr;
        // How many of the keys, from the first, the F1 line names.
        int helpKeys = 1;
    };

    static const QList<Binding>& bindings();
    // Null for a name the table does not have.
    static const Binding* find(QAnyStringView name);

    // The action of that row, with its text, keys and tooltip, working
    // wherever the focus is in `window`, which owns it. Null for a name the
    // table does not have.
    static QAction* makeAction(QWidget* window, QAnyStringView name, const QIcon& icon);
    static QAction* makeAction(QWidget* window, QAnyStringView name);

    // The first key of that row as the platform writes it ("Space",
    // "Ctrl+O"); empty for a row without keys or a name the table lacks.
    static QString keyText(QAnyStringView name);

    // The F1 help: one line per listed action, "keys<TAB>what it does",
    // then what the mouse does.
    static QString helpText();
};
