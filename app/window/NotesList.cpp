#include "app/window/NotesList.h"

#include "plot/TimeText.h"
#include "recording/NoteColours.h"

#include <QColor>
#include <QHeaderView>

#include <algorithm>

NotesList::NotesList(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("notesList"));
    setHeaderLabels({ tr("Time"), tr("Tag"), tr("Text") });
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(TimeColumn, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(TagColumn, QHeaderView::ResizeToContents);
    // The text is cut to the column, its whole in the tooltip: no
    // scrollbar taking a row of a short list.
    header()->setStretchLastSection(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The side column is short on a small screen: the header and two notes
    // at least, less than a list's usual minimum.
    setMinimumHeight(fontMetrics().height() * 3);
    setAccessibleName(tr("Notes"));
    setAccessibleDescription(
        tr("The call's notes in time order; a click selects one and goes to it, F2 edits it, Delete removes it"));
}

QString NotesList::spanText(double from, double to)
{
    return from == to ? TimeText::eventTime(from)
                      : QStringLiteral("%1 – %2").arg(TimeText::eventTime(from), TimeText::eventTime(to));
}

int NotesList::idOf(const QTreeWidgetItem* item)
{
    return item ? item->data(TimeColumn, Qt::UserRole).toInt() : 0;
}

QStringList NotesList::tags() const
{
    QStringList out;
    for (const Note& n : m_notes) {
        if (!n.tag.isEmpty())
            out.append(n.tag);
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void NotesList::setNotes(const QList<Note>& notes)
{
    m_notes = notes;
    fill();
}

void NotesList::setTagFilter(const QString& tag)
{
    if (tag == m_filter)
        return;
    m_filter = tag;
    fill();
}

void NotesList::fill()
{
    const int current = currentId();
    QTreeWidgetItem* stillCurrent = nullptr;
    int row = 0;
    for (const Note& n : m_notes) {
        if (!m_filter.isEmpty() && n.tag != m_filter)
            continue;
        QTreeWidgetItem* item = row < topLevelItemCount() ? topLevelItem(row) : new QTreeWidgetItem(this);
        ++row;
        // An item writes only what differs, and tells the view only then.
        item->setData(TimeColumn, Qt::UserRole, n.id);
        item->setText(TimeColumn, spanText(n.from(), n.to()));
        item->setText(TagColumn, n.tag);
        item->setData(TagColumn, Qt::DecorationRole, QColor(NoteColours::of(n.tag, n.colour)));
        // One line in the list, the whole text in the tooltip.
        item->setText(TextColumn, QString(n.text).replace(u'\n', u' '));
        item->setToolTip(TextColumn, n.text);
        if (n.id == current)
            stillCurrent = item;
    }
    while (topLevelItemCount() > row)
        delete takeTopLevelItem(topLevelItemCount() - 1);
    if (stillCurrent != currentItem())
        setCurrentItem(stillCurrent);
}
