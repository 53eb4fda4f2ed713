/*
 * Compares the player's current name, description and position with the values last said, and
 * sends an event for each that differs, storing the new value first.
 */
#include "WaveformAnnouncer.h"

#include "Player.h"
#include "PlayerAccessible.h"

#include <QAccessible>

WaveformAnnouncer::WaveformAnnouncer(Player& player)
    : m_player(player)
{
}

bool WaveformAnnouncer::listening() const
{
    // An outlet counts as a listener even while Qt's accessibility is inactive.
    return m_outlet || QAccessible::isActive();
}

void WaveformAnnouncer::send(QAccessibleEvent& event)
{
    if (m_outlet)
        m_outlet(&event);
    else
        QAccessible::updateAccessibility(&event);
}

void WaveformAnnouncer::refresh()
{
    if (!listening()) {
        // Forces a fresh silent snapshot when listening resumes, so changes made in between are
        // not said.
        m_synced = false;
        return;
    }
    if (!m_synced) {
        // An assistive technology that arrives now reads what is there:
        // nothing it was not there for is news to it.
        m_synced = true;
        m_name = PlayerAccessible::nameOf(m_player);
        m_description = PlayerAccessible::descriptionOf(m_player);
        m_positionMs = m_player.position();
        return;
    }
    const QString name = PlayerAccessible::nameOf(m_player);
    if (name != m_name) {
        m_name = name;
        QAccessibleEvent event(&m_player, QAccessible::NameChanged);
        send(event);
    }
    const QString description = PlayerAccessible::descriptionOf(m_player);
    if (description != m_description) {
        m_description = description;
        QAccessibleEvent event(&m_player, QAccessible::DescriptionChanged);
        send(event);
    }
    const int ms = m_player.position();
    const bool playedOn = m_player.state() == PlaybackState::Playing && ms > m_positionMs && ms - m_positionMs < 1000;
    // A silent move leaves m_positionMs at the last said position, so small steps add up: while
    // playing after 2100 was said, 2900 is silent and 3050 is said.
    if (ms == m_positionMs || (playedOn && ms / 1000 == m_positionMs / 1000))
        return;
    m_positionMs = ms;
    QAccessibleValueChangeEvent event(&m_player, ms / 1000.0);
    send(event);
}
