#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;

// The editor a note is written in: its text, and beside it its tag, typed
// or picked from the tags offered. Enter in either field keeps the note
// (accepted), Escape drops it (cancelled); Tab goes from the text to the
// tag. While it has the focus, the window's single-key shortcuts and its
// Escape are typing, not commands.
//
// The tag field takes only what a note's tag may be (NoteList::checkTag):
// a key that would make it anything else is refused, and the spaces around
// a pasted tag are trimmed.
//
// Owned by its parent widget; GUI thread only.
class NoteEditor : public QWidget {
    Q_OBJECT

public:
    explicit NoteEditor(QWidget* parent = nullptr);

    // Shows `text` and `tag` to be edited, the text with the focus (for
    // typing, as though clicked), and `offered` in the tag field's list.
    void open(const QString& text, const QString& tag, const QStringList& offered);
    QString text() const;
    QString tag() const;
    // Whether the keyboard is in one of the fields.
    bool hasFocusWithin() const;

    QLineEdit* textField() const { return m_text; }
    QComboBox* tagField() const { return m_tag; }

signals:
    void accepted(const QString& text, const QString& tag);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_text = nullptr;
    QComboBox* m_tag = nullptr;
};
