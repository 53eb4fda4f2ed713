#include "PlayerAccessible.h"

#include "Player.h"

#include "plot/FormatTime.h"
#include "plot/TimeText.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

double lengthOf(const Player& player)
{
    const std::shared_ptr<Recording>& r = player.recording();
    return r ? r->duration() : 0.0;
}

double positionOf(const Player& player)
{
    return player.position() / 1000.0;
}

// A local recording goes by its file name; one fetched from a server by its
// URL, which is what tells two calls of the same name apart.
QString itemTitle(const QString& item)
{
    const QUrl url(item);
    if (url.isLocalFile() || url.scheme().isEmpty())
        return QFileInfo(url.isLocalFile() ? url.toLocalFile() : item).fileName();
    return item;
}

} // namespace

PlayerAccessible::PlayerAccessible(Player* player)
    : QAccessibleWidget(player, QAccessible::Slider)
{
}

void PlayerAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&PlayerAccessible::factory);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* PlayerAccessible::factory(const QString& className, QObject* object)
{
    // Qt asks for each class of the object's hierarchy in turn, so a
    // subclass of the player (the embeddable control's) lands here too.
    if (className != QLatin1String("Player"))
        return nullptr;
    auto* player = qobject_cast<Player*>(object);
    return player ? new PlayerAccessible(player) : nullptr;
}

Player* PlayerAccessible::player() const
{
    return static_cast<Player*>(widget());
}

QString PlayerAccessible::nameOf(const Player& player)
{
    const QString item = player.currentItem();
    if (item.isEmpty())
        return QStringLiteral("Waveform");
    const QString title = itemTitle(item);
    return QStringLiteral("Waveform, ") + (title.isEmpty() ? item : title);
}

QString PlayerAccessible::currentEventOf(const Player& player)
{
    const std::shared_ptr<Recording>& r = player.recording();
    if (!r)
        return {};
    // The events arrive in time order; the latest at or before the
    // position wins, the later of two at the same time.
    const double now = positionOf(player) + 0.0005;
    const EventData* current = nullptr;
    for (const EventData& e : r->events().events())
        if (e.time <= now && (!current || e.time >= current->time))
            current = &e;
    if (!current)
        return {};
    return QString(current->text).replace(u'\n', QStringLiteral(" / ")) + QStringLiteral(" @ ")
        + TimeText::eventTime(current->time);
}

QString PlayerAccessible::descriptionOf(const Player& player)
{
    QStringList parts;
    const QString event = currentEventOf(player);
    if (!event.isEmpty())
        parts << event;
    double from = 0, to = 0;
    // The widget's selection() only reads, though it is not const.
    const_cast<Player&>(player).selection(&from, &to);
    if (std::isfinite(from) && std::isfinite(to)) {
        if (from > to)
            std::swap(from, to);
        from = std::max(from, 0.0);
        const double length = lengthOf(player);
        if (length > 0)
            to = std::min(to, length);
        // The player takes less than a tenth of a second for a slip of
        // the mouse, not a selection.
        if (to - from >= 0.1)
            parts << QStringLiteral("selection ") + formatTime(from) + QStringLiteral(" to ") + formatTime(to);
    }
    return parts.join(QStringLiteral(", "));
}

QString PlayerAccessible::text(QAccessible::Text t) const
{
    const Player* p = player();
    if (!p)
        return {};
    switch (t) {
    case QAccessible::Name:
        return nameOf(*p);
    case QAccessible::Description:
        return descriptionOf(*p);
    case QAccessible::Value:
        return formatTime(positionOf(*p));
    default:
        return QAccessibleWidget::text(t);
    }
}

void* PlayerAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QVariant PlayerAccessible::currentValue() const
{
    const Player* p = player();
    return p ? positionOf(*p) : 0.0;
}

void PlayerAccessible::setCurrentValue(const QVariant& value)
{
    Player* p = player();
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!p || !ok || !std::isfinite(seconds) || !p->recording())
        return;
    p->seekMilliseconds(int(std::lround(std::clamp(seconds, 0.0, lengthOf(*p)) * 1000)));
}

QVariant PlayerAccessible::maximumValue() const
{
    const Player* p = player();
    return p ? lengthOf(*p) : 0.0;
}

QVariant PlayerAccessible::minimumValue() const
{
    return 0.0;
}

QVariant PlayerAccessible::minimumStepSize() const
{
    // Seeks go to the millisecond.
    return 0.001;
}
