#include "app/window/NoteEditor.h"

#include <QKeyEvent>

NoteEditor::NoteEditor(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("noteEditor"));
    setPlaceholderText(tr("Note text; Enter keeps it, Escape drops it"));
}

bool NoteEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        // Escape also clears the waveform's selection as a window key.
        if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        emit cancelled();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit accepted(text());
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
