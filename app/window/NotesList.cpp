#include "app/window/NotesList.h"

#include "plot/TimeText.h"
#include "recording/NoteColours.h"

#include <QColor>
#include <QHash>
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
    header()->setSectionResizeMode(QHeaderView::Interactive);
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

void NotesList::write(QTreeWidgetItem* item, const Note& n)
{
    // An item writes only what differs, and tells the view only then.
    item->setData(TimeColumn, Qt::UserRole, n.id);
    item->setText(TimeColumn, spanText(n.from(), n.to()));
    item->setText(TagColumn, n.tag);
    item->setData(TagColumn, Qt::DecorationRole, QColor(NoteColours::of(n.tag, n.colour)));
    // One line in the list, the whole text in the tooltip.
    item->setText(TextColumn, QString(n.text).replace(u'\n', u' '));
    item->setToolTip(TextColumn, n.text);
}

void NotesList::fill()
{
    const int current = currentId();
    QTreeWidgetItem* stillCurrent = nullptr;
    const int had = topLevelItemCount();
    QList<Note> rows;
    rows.reserve(m_notes.size());
    // Rows past those there were are made apart and put in at once: one
    // insertion for the view to lay out, not one a note.
    QList<QTreeWidgetItem*> added;
    // The rows whose time and tag are the widest, for the columns' widths.
    const QTreeWidgetItem* longestTime = nullptr;
    qsizetype timeLength = 0;
    const QTreeWidgetItem* widestTag = nullptr;
    int tagWidth = 0;
    QHash<QString, int> tagWidths;
    for (const Note& n : m_notes) {
        if (!m_filter.isEmpty() && n.tag != m_filter)
            continue;
        const int row = int(rows.size());
        QTreeWidgetItem* item = row < had ? topLevelItem(row) : added.emplace_back(new QTreeWidgetItem);
        // A row showing this very note already is left as it is.
        if (row >= m_rows.size() || m_rows[row] != n)
            write(item, n);
        rows.append(n);
        if (n.id == current)
            stillCurrent = item;
        if (const qsizetype length = item->text(TimeColumn).size(); length > timeLength) {
            timeLength = length;
            longestTime = item;
        }
        if (!n.tag.isEmpty()) {
            auto width = tagWidths.find(n.tag);
            if (width == tagWidths.end())
                width = tagWidths.insert(n.tag, fontMetrics().horizontalAdvance(n.tag));
            if (*width > tagWidth) {
                tagWidth = *width;
                widestTag = item;
            }
        }
    }
    if (!added.isEmpty())
        addTopLevelItems(added);
    if (rows.isEmpty())
        clear();
    while (topLevelItemCount() > rows.size())
        delete takeTopLevelItem(topLevelItemCount() - 1);
    m_rows = std::move(rows);
    if (stillCurrent != currentItem())
        setCurrentItem(stillCurrent);
    fitColumn(TimeColumn, longestTime);
    fitColumn(TagColumn, widestTag);
}

void NotesList::fitColumn(int column, const QTreeWidgetItem* widest)
{
    // The view's own fit to contents measures every row again on each
    // change (milliseconds for a thousand notes): the widest row is known
    // here. A width dragged by hand stays until the widest row changes.
    int width = header()->sectionSizeHint(column);
    if (widest)
        width = std::max(width, sizeHintForIndex(indexFromItem(widest, column)).width());
    int& fitted = column == TimeColumn ? m_timeWidth : m_tagWidth;
    if (width != fitted) {
        fitted = width;
        header()->resizeSection(column, width);
    }
}
