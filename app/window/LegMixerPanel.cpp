#include "app/window/LegMixerPanel.h"

#include "app/host/ControlClient.h"
#include "sonatrix/SonatrixConstants.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

LegMixerPanel::LegMixerPanel(ControlClient& control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);

    row->addWidget(new QLabel(tr("Volume"), this));
    m_master = slider(SONATRIX_VOLUME_MAX, m_control.volume(), tr("Master volume"));
    m_master->setObjectName(QStringLiteral("masterVolume"));
    connect(m_master, &QSlider::valueChanged, this, [this](int v) { m_control.setVolume(v); });
    row->addWidget(m_master);

    const QString names[SONATRIX_LEG_COUNT] = {tr("Left leg (call)"), tr("Right leg (call2)")};
    const QString shortNames[SONATRIX_LEG_COUNT] = {tr("Left"), tr("Right")};
    for (int leg = 0; leg < SONATRIX_LEG_COUNT; ++leg) {
        row->addSpacing(8);
        row->addWidget(new QLabel(shortNames[leg], this));
        const int volume = m_control.legVolume(leg);
        m_leg[leg] = slider(SONATRIX_LEG_VOLUME_MAX, volume, tr("%1: volume, 0 to %2%").arg(names[leg]).arg(SONATRIX_LEG_VOLUME_MAX));
        m_leg[leg]->setObjectName(QStringLiteral("legVolume%1").arg(leg));
        connect(m_leg[leg], &QSlider::valueChanged, this,
                [this, leg](int v) { m_control.setLegVolume(leg, v); });
        row->addWidget(m_leg[leg]);

        m_mute[leg] = new QCheckBox(tr("Mute"), this);
        m_mute[leg]->setObjectName(QStringLiteral("mute%1").arg(leg));
        m_mute[leg]->setToolTip(tr("%1: mute").arg(names[leg]));
        connect(m_mute[leg], &QCheckBox::toggled, this,
                [this, leg](bool on) { m_control.setLegMuted(leg, on); });
        row->addWidget(m_mute[leg]);

        m_solo[leg] = new QCheckBox(tr("Solo"), this);
        m_solo[leg]->setObjectName(QStringLiteral("solo%1").arg(leg));
        m_solo[leg]->setToolTip(tr("%1: hear it alone").arg(names[leg]));
        connect(m_solo[leg], &QCheckBox::toggled, this, [this, leg](bool on) { soloChanged(leg, on); });
        row->addWidget(m_solo[leg]);
    }

    row->addSpacing(8);
    m_bothEars = new QCheckBox(tr("Both legs in both ears"), this);
    m_bothEars->setObjectName(QStringLiteral("bothEars"));
    m_bothEars->setToolTip(tr("Mix the two legs into both channels, for a one-ear headset"));
    connect(m_bothEars, &QCheckBox::toggled, this, [this](bool on) { m_control.setBothEars(on); });
    row->addWidget(m_bothEars);
    row->addStretch(1);
}

QSlider* LegMixerPanel::slider(int maximum, int value, const QString& tip)
{
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setRange(0, maximum);
    s->setValue(value);
    s->setPageStep(10);
    // Narrow windows squeeze the sliders before anything else.
    s->setMinimumWidth(40);
    s->setMaximumWidth(maximum > 100 ? 120 : 90);
    s->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    s->setToolTip(tip);
    s->setFocusPolicy(Qt::NoFocus);
    return s;
}

void LegMixerPanel::soloChanged(int leg, bool on)
{
    // One leg at a time is heard alone.
    if (on) {
        const QSignalBlocker block(m_solo[1 - leg]);
        m_solo[1 - leg]->setChecked(false);
    }
    m_control.setSoloLeg(on ? leg : SONATRIX_SOLO_NONE);
}
