#include "app/window/NoteEditor.h"

#include "app/window/FocusKeeper.h"
#include "recording/NoteList.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

// A tag as a note's list takes one, or nothing; spaces around it trimmed.
class TagValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        const QString trimmed = input.trimmed();
        if (trimmed.size() != input.size()) {
            qsizetype leading = 0;
            while (leading < input.size() && input.at(leading).isSpace())
                ++leading;
            pos = int(std::clamp<qsizetype>(pos - leading, 0, trimmed.size()));
            input = trimmed;
        }
        return NoteList::checkTag(input).isEmpty() ? Acceptable : Invalid;
    }
};

} // namespace

NoteEditor::NoteEditor(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noteEditor"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("noteText"));
    m_text->setPlaceholderText(tr("Note text; Enter keeps it, Escape drops it"));
    m_text->setAccessibleName(tr("Note text"));
    m_text->setProperty(FocusKeeper::OwnEscape, true);
    row->addWidget(m_text, 1);

    m_tag = new QComboBox(this);
    m_tag->setObjectName(QStringLiteral("noteTag"));
    m_tag->setEditable(true);
    // Enter keeps the note; it adds no entry to the list offered.
    m_tag->setInsertPolicy(QComboBox::NoInsert);
    m_tag->setValidator(new TagValidator(m_tag));
    m_tag->lineEdit()->setPlaceholderText(tr("Tag"));
    // What is typed is the tag, never filled in unasked ("co" stays "co"),
    // and one Enter keeps the note: the tags offered are in the field's
    // list (Alt+Down), and Up and Down step through them.
    m_tag->setCompleter(nullptr);
    m_tag->setMinimumContentsLength(10);
    m_tag->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_tag->setAccessibleName(tr("Tag"));
    const QString rule = tr("One word of letters, digits, - and _, at most %1 characters; empty for none")
                             .arg(NoteList::MaxTag);
    m_tag->setToolTip(rule);
    m_tag->setAccessibleDescription(rule);
    row->addWidget(m_tag);

    setFocusProxy(m_text);
    setTabOrder(m_text, m_tag);
    for (QObject* field : { static_cast<QObject*>(m_text), static_cast<QObject*>(m_tag),
                            static_cast<QObject*>(m_tag->lineEdit()) })
        field->installEventFilter(this);
}

void NoteEditor::open(const QString& text, const QString& tag, const QStringList& offered)
{
    m_tag->clear();
    m_tag->addItems(offered);
    m_tag->setCurrentIndex(int(offered.indexOf(tag)));
    m_tag->setEditText(tag);
    m_text->setText(text);
    show();
    // Asked for (M, F2, a double-click): the window's focus keeper leaves
    // a text field alone only when its focus was.
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

QString NoteEditor::text() const
{
    return m_text->text();
}

QString NoteEditor::tag() const
{
    return m_tag->currentText().trimmed();
}

bool NoteEditor::hasFocusWithin() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool NoteEditor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    if (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    // Escape also clears the waveform's selection as a window key: here
    // it is the editor's.
    event->accept();
    if (type == QEvent::KeyPress) {
        if (k == Qt::Key_Escape)
            emit cancelled();
        else
            emit accepted(text(), tag());
    }
    return true;
}
