/*
 * Rows carry their own state: the URL and the failure reason sit in item data, while the panel
 * itself holds only the current URL. Lookups go through entryOf, a linear search for an equal URL
 * string. addUrl, setCurrent and setFailure change that state and then call updateMarks, which
 * works out every row's font, icon and accessible text afresh.
 */
#include "app/window/PlaylistPanel.h"

#include "app/window/PaletteIcons.h"
#include "app/window/PlainText.h"

#include <QEvent>
#include <QFileInfo>
#include <QStyle>
#include <QUrl>

namespace {

constexpr int urlRole = Qt::UserRole;
constexpr int failureRole = Qt::UserRole + 1;

} // namespace

PlaylistPanel::PlaylistPanel(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("playlist"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(16, 16));
}

QString PlaylistPanel::displayName(const QString& url)
{
    const QUrl u(url);
    if (u.isLocalFile())
        return QFileInfo(u.toLocalFile()).fileName();
    return url;
}

bool PlaylistPanel::addUrl(const QString& url)
{
    if (entryOf(url))
        return false;
    auto* item = new QListWidgetItem(displayName(url));
    item->setData(urlRole, url);
    item->setToolTip(PlainText::toolTip(url));
    addItem(item);
    updateMarks();
    return true;
}

QStringList PlaylistPanel::urls() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out.append(urlOf(item(i)));
    return out;
}

QString PlaylistPanel::urlOf(const QListWidgetItem* item)
{
    return item ? item->data(urlRole).toString() : QString();
}

QStringList PlaylistPanel::takeSelected()
{
    QStringList out;
    // Deleting an item also takes it out of the widget, so the loop walks this separate list of
    // pointers and reads each URL before its item goes.
    const QList<QListWidgetItem*> selected = selectedItems();
    for (QListWidgetItem* item : selected) {
        out.append(urlOf(item));
        delete item;
    }
    return out;
}

void PlaylistPanel::setCurrent(const QString& url)
{
    // The URL need not be listed: no row is marked then, and a row added for it later gets its
    // mark from addUrl.
    m_current = url;
    updateMarks();
}

void PlaylistPanel::setFailure(const QString& url, const QString& reason)
{
    if (QListWidgetItem* item = entryOf(url)) {
        item->setData(failureRole, reason);
        // Built from the URL each time, so clearing a reason brings the plain URL back.
        item->setToolTip(PlainText::toolTip(reason.isEmpty() ? url : QStringLiteral("%1\n%2").arg(url, reason)));
    }
    updateMarks();
}

QString PlaylistPanel::failureOf(const QString& url) const
{
    const QListWidgetItem* item = entryOf(url);
    return item ? item->data(failureRole).toString() : QString();
}

QListWidgetItem* PlaylistPanel::entryOf(const QString& url) const
{
    for (int i = 0; i < count(); ++i)
        if (urlOf(item(i)) == url)
            return item(i);
    return nullptr;
}

void PlaylistPanel::updateMarks()
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* entry = item(i);
        const bool current = urlOf(entry) == m_current;
        QFont font = entry->font();
        font.setBold(current);
        entry->setFont(font);
        QIcon icon;
        const QString failure = entry->data(failureRole).toString();
        // A screen reader reads the row as its name and state.
        QString spoken = entry->text();
        // A failure wins over the play mark in icon and spoken text, but a failed current row
        // stays bold.
        if (!failure.isEmpty()) {
            icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
            spoken = tr("%1, failed: %2").arg(spoken, failure);
        } else if (current) {
            // In the palette's text colour: the style's own is black on any palette.
            icon = PaletteIcons::icon(PaletteIcons::Kind::Play, palette());
            spoken = tr("%1, playing").arg(spoken);
        }
        // Still a null icon for a row neither failed nor current, which clears an earlier mark.
        entry->setIcon(icon);
        entry->setData(Qt::AccessibleTextRole, spoken);
    }
}

void PlaylistPanel::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateMarks();
}
