#pragma once

#include <QLineEdit>

// The one-line editor a note's text is written in: Enter keeps the text
// (accepted), Escape drops it (cancelled). While it has the focus, the
// window's single-key shortcuts and its Escape are typing, not commands.
//
// Owned by its parent widget; GUI thread only.
class NoteEditor : public QLineEdit {
    Q_OBJECT

public:
    explicit NoteEditor(QWidget* parent = nullptr);

signals:
    void accepted(const QString& text);
    void cancelled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
