/*
 * Holds one table of action names, menu texts, keys and help lines, and makes the window's actions
 * and the help text from it. find() looks a row up by name for makeAction() and keyText(), while
 * helpText() walks the whole table in its order. Texts are only marked for translation in the
 * table and are translated when an action or the help is made, so the table does not depend on the
 * language in use when it was built.
 */
#include "app/window/KeyMap.h"

#include <QAction>
#include <QIcon>
#include <QStringList>
#include <QWidget>

// The table is a function-local static, built at the first call and kept until the program ends,
// so the reference returned here and the pointers from find() stay valid.
const QList<KeyMap::Binding>& KeyMap::bindings()
{
    // The fields of a row are name, text, keys, help and helpKeys. A row that leaves out the last
    // two gets null and 1: "repeatNone" has no line in the help, and "zoomIn" has two keys of
    // which the help names one. A standard key such as QKeySequence::Find becomes the platform's
    // first binding for it, or an empty sequence where there is none. Names must be unique, since
    // find() stops at the first match.
    static const QList<Binding> table {
        { "playPause", QT_TR_NOOP("Play"), { Qt::Key_Space, Qt::Key_MediaTogglePlayPause }, QT_TR_NOOP("play / pause") },
        { "stop", QT_TR_NOOP("Stop"), { Qt::Key_S, Qt::Key_MediaStop }, QT_TR_NOOP("stop") },
        { "back", QT_TR_NOOP("Back 5 s"), { Qt::Key_Left }, QT_TR_NOOP("back by the back step (5 s; Playback, Skip steps)") },
        { "forward", QT_TR_NOOP("Forward 10 s"), { Qt::Key_Right }, QT_TR_NOOP("forward by the forward step (10 s; Playback, Skip steps)") },
        { "previous", QT_TR_NOOP("Previous"), { Qt::Key_PageUp, Qt::Key_MediaPrevious }, QT_TR_NOOP("previous recording") },
        { "next", QT_TR_NOOP("Next"), { Qt::Key_PageDown, Qt::Key_MediaNext }, QT_TR_NOOP("next recording") },
        { "zoomIn", QT_TR_NOOP("Zoom in"), { Qt::Key_Plus, QKeySequence::ZoomIn }, QT_TR_NOOP("zoom in around the cursor") },
        { "zoomOut", QT_TR_NOOP("Zoom out"), { Qt::Key_Minus, QKeySequence::ZoomOut },
          QT_TR_NOOP("zoom out around the cursor") },
        { "fit", QT_TR_NOOP("Fit the whole call"), { Qt::Key_0, Qt::Key_F }, QT_TR_NOOP("fit the whole call"), 2 },
        { "goToTime", QT_TR_NOOP("Go to time…"), { Qt::CTRL | Qt::Key_G, Qt::Key_T },
          QT_TR_NOOP("go to a time (1:02:03.5, 75, -10)"), 2 },
        { "nextEvent", QT_TR_NOOP("Next event"), { Qt::Key_N, Qt::CTRL | Qt::Key_Right }, QT_TR_NOOP("next event"), 2 },
        { "previousEvent", QT_TR_NOOP("Previous event"), { Qt::Key_P, Qt::CTRL | Qt::Key_Left },
          QT_TR_NOOP("previous event"), 2 },
        { "nextSilence", QT_TR_NOOP("Next silence"), { Qt::ALT | Qt::Key_Right }, QT_TR_NOOP("next silence") },
        { "previousSilence", QT_TR_NOOP("Previous silence"), { Qt::ALT | Qt::Key_Left }, QT_TR_NOOP("previous silence") },
        { "nextOvertalk", QT_TR_NOOP("Next overtalk"), { Qt::CTRL | Qt::ALT | Qt::Key_Right }, QT_TR_NOOP("next overtalk") },
        { "previousOvertalk", QT_TR_NOOP("Previous overtalk"), { Qt::CTRL | Qt::ALT | Qt::Key_Left },
          QT_TR_NOOP("previous overtalk") },
        { "showSpans", QT_TR_NOOP("Measured spans lane"), {} },
        { "copyPosition", QT_TR_NOOP("Copy position"), { Qt::CTRL | Qt::SHIFT | Qt::Key_C },
          QT_TR_NOOP("copy the play position") },
        { "repeatNone", QT_TR_NOOP("Stop at the end of the list"), {} },
        { "repeatList", QT_TR_NOOP("Repeat the list"), {} },
        { "repeatOne", QT_TR_NOOP("Repeat this recording"), {} },
        { "repeatCycle", QT_TR_NOOP("Next repeat mode"), { Qt::SHIFT | Qt::Key_R }, QT_TR_NOOP("next repeat mode") },
        { "slower", QT_TR_NOOP("Slower"), { Qt::Key_BracketLeft }, QT_TR_NOOP("slower") },
        { "faster", QT_TR_NOOP("Faster"), { Qt::Key_BracketRight }, QT_TR_NOOP("faster") },
        { "normalSpeed", QT_TR_NOOP("Normal speed"), { Qt::Key_Equal }, QT_TR_NOOP("normal speed") },
        { "skipSilence", QT_TR_NOOP("Skip silence"), { Qt::Key_K }, QT_TR_NOOP("skip silence on / off") },
        { "levelling", QT_TR_NOOP("Level the legs"), { Qt::Key_V }, QT_TR_NOOP("level the legs on / off") },
        { "loop", QT_TR_NOOP("Loop the selection"), { Qt::Key_L }, QT_TR_NOOP("loop the selection") },
        { "playSelection", QT_TR_NOOP("Play the selection"), { Qt::SHIFT | Qt::Key_P }, QT_TR_NOOP("play the selection") },
        { "clearSelection", QT_TR_NOOP("Clear the selection"), { Qt::Key_Escape }, QT_TR_NOOP("clear the selection") },
        { "replay", QT_TR_NOOP("Replay 3 s"), { Qt::Key_R }, QT_TR_NOOP("3 seconds back and play") },
        { "selectionStart", QT_TR_NOOP("Start the selection here"), { Qt::Key_I }, QT_TR_NOOP("start the selection at the play position") },
        { "selectionEnd", QT_TR_NOOP("End the selection here"), { Qt::Key_O }, QT_TR_NOOP("end the selection at the play position") },
        { "selectionEarlier", QT_TR_NOOP("Extend the selection 1 s earlier"), { Qt::SHIFT | Qt::Key_Left },
          QT_TR_NOOP("extend the selection 1 second earlier") },
        { "selectionLater", QT_TR_NOOP("Extend the selection 1 s later"), { Qt::SHIFT | Qt::Key_Right },
          QT_TR_NOOP("extend the selection 1 second later") },
        { "volumeUp", QT_TR_NOOP("Louder"), { Qt::CTRL | Qt::Key_Up }, QT_TR_NOOP("master volume up") },
        { "volumeDown", QT_TR_NOOP("Quieter"), { Qt::CTRL | Qt::Key_Down }, QT_TR_NOOP("master volume down") },
        { "muteLeg1", QT_TR_NOOP("Mute Leg 1"), { Qt::Key_1 }, QT_TR_NOOP("mute leg 1 on / off") },
        { "muteLeg2", QT_TR_NOOP("Mute Leg 2"), { Qt::Key_2 }, QT_TR_NOOP("mute leg 2 on / off") },
        { "resume", QT_TR_NOOP("Resume where it was left"), { Qt::CTRL | Qt::Key_R },
          QT_TR_NOOP("go on where this recording was left") },
        { "findWords", QT_TR_NOOP("Find words…"), { QKeySequence::Find }, QT_TR_NOOP("find words in the call") },
        { "nextHit", QT_TR_NOOP("Next hit"), { Qt::Key_F3 }, QT_TR_NOOP("next place the words were found") },
        { "previousHit", QT_TR_NOOP("Previous hit"), { Qt::SHIFT | Qt::Key_F3 },
          QT_TR_NOOP("previous place the words were found") },
        { "recogniseWords", QT_TR_NOOP("Recognise words"), {} },
        { "cancelRecognition", QT_TR_NOOP("Cancel recognition"), {} },
        { "loadTranscript", QT_TR_NOOP("Load transcript…"), {} },
        { "addNote", QT_TR_NOOP("Add a note"), { Qt::Key_M }, QT_TR_NOOP("note the play position, or the selection") },
        { "editNote", QT_TR_NOOP("Edit the note"), { Qt::Key_F2 }, QT_TR_NOOP("edit the note chosen in the notes list") },
        // Delete is the playlist's key; the notes list takes it while it has
        // the focus, so the row has none of its own.
        { "deleteNote", QT_TR_NOOP("Delete the note"), {} },
        { "undoNotes", QT_TR_NOOP("Undo the last change of notes"), { QKeySequence::Undo }, QT_TR_NOOP("undo the last change of notes") },
        { "exportNotes", QT_TR_NOOP("Export notes…"), {} },
        { "importNotes", QT_TR_NOOP("Import notes…"), {} },
        { "saveSelection", QT_TR_NOOP("Save selection as…"), {} },
        { "exportRedacted", QT_TR_NOOP("Export redacted copy…"), {} },
        { "addFiles", QT_TR_NOOP("Add files…"), { QKeySequence::Open }, QT_TR_NOOP("add files") },
        { "addUrl", QT_TR_NOOP("Add URL…"), { Qt::CTRL | Qt::Key_L }, QT_TR_NOOP("add a URL") },
        { "remove", QT_TR_NOOP("Remove"), { QKeySequence::Delete }, QT_TR_NOOP("remove the selected recordings (in the notes list: the note)") },
        { "quit", QT_TR_NOOP("Quit"), { QKeySequence::Quit }, QT_TR_NOOP("quit") },
        { "keys", QT_TR_NOOP("Keys…"), { QKeySequence::HelpContents }, QT_TR_NOOP("this list of keys") },
    };
    return table;
}

// Compares the names one by one and with case, so "playpause" does not find "playPause". The row
// returned belongs to the table and must not be deleted.
const KeyMap::Binding* KeyMap::find(QAnyStringView name)
{
    for (const Binding& b : bindings()) {
        if (QAnyStringView::compare(name, QLatin1String(b.name)) == 0)
            return &b;
    }
    return nullptr;
}

QAction* KeyMap::makeAction(QWidget* window, QAnyStringView name, const QIcon& icon)
{
    const Binding* b = find(name);
    // A name the table lacks gives null before anything is made, so nothing is added to the window
    // and the caller has to be ready for null.
    if (!b)
        return nullptr;
    // tr() looks the translation up by the same literal that QT_TR_NOOP marked in the table, in
    // the context of this class.
    const QString text = tr(b->text);
    auto* a = new QAction(icon, text, window);
    // The object name is the row's untranslated name, so an action can be found by it in whatever
    // language the window runs.
    a->setObjectName(QLatin1String(b->name));
    // The whole list is set, so each key of the row triggers the action, also those the help does
    // not name. An empty list leaves the action without a shortcut.
    a->setShortcuts(b->keys);
    // Keys work wherever the focus is in the window, the playlist included.
    a->setShortcutContext(Qt::WindowShortcut);
    // first() must not be called on an empty list, hence the check; a row without keys keeps the
    // tooltip Qt derives from the text. "Play" with Space becomes "Play (Space)".
    if (!b->keys.isEmpty())
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, b->keys.first().toString(QKeySequence::NativeText)));
    // Being the window's child gives the action an owner but not a working shortcut: Qt listens
    // for its keys only once it is added to a widget.
    window->addAction(a);
    return a;
}

QAction* KeyMap::makeAction(QWidget* window, QAnyStringView name)
{
    // The null icon leaves the action without a picture; all the wiring stays in the other
    // overload, so both kinds of action behave alike.
    return makeAction(window, name, QIcon());
}

QString KeyMap::keyText(QAnyStringView name)
{
    const Binding* b = find(name);
    // The order of the tests matters: b is checked before its keys are read, and the keys before
    // first() is called. "showSpans" is in the table but has no keys, so it gives the empty string
    // just as an unknown name does.
    return b && !b->keys.isEmpty() ? b->keys.first().toString(QKeySequence::NativeText) : QString();
}

QString KeyMap::helpText()
{
    QStringList lines;
    for (const Binding& b : bindings()) {
        // A null help text keeps a row out of the help, even though its action can be made like
        // the others.
        if (!b.help)
            continue;
        QStringList keys;
        // mid() stops at the end of the list, so a helpKeys larger than the number of keys does no
        // harm. For "fit", helpKeys is 2 and both 0 and F are taken; for "stop" it is 1 and the
        // media key is left out.
        for (const QKeySequence& k : b.keys.mid(0, b.helpKeys)) {
            if (!k.isEmpty())
                keys.append(k.toString(QKeySequence::NativeText));
        }
        // A standard key the platform does not define.
        if (keys.isEmpty())
            continue;
        // The tab parts the keys from their description, so "fit" gives "0, F", a tab and "fit the
        // whole call". A reader of this text can split each line there, which a tab inside a help
        // text would upset.
        lines.append(keys.join(QStringLiteral(", ")) + u'\t' + tr(b.help));
    }
    // The empty line sets the mouse text, which has no row in the table, apart from the list of
    // keys.
    return lines.join(u'\n') + QStringLiteral("\n\n")
        + tr("Click the waveform to jump there while playing or paused; the wheel zooms around the pointer; "
             "drag on it to select. Drop files on the window to add and play them.");
}
