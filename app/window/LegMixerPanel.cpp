/*
 * Lays out the sliders and boxes for the master volume, each leg and the both-ears mix in one row,
 * and passes their changes to the control client. The widgets hold the state: stepMaster(),
 * toggleMute() and a double-click only change a widget, whose signal then makes the call to the
 * client. The volumes are read from the client once, while the panel is built. Solo goes by way of
 * soloChanged(), because its two boxes exclude each other.
 */
#include "app/window/LegMixerPanel.h"

#include "app/host/ControlClient.h"
#include "sonatrix/SonatrixConstants.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace {

constexpr int resetPercent = 100;

} // namespace

LegMixerPanel::LegMixerPanel(ControlClient& control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);

    row->addWidget(new QLabel(tr("Volume"), this));
    // slider() sets the starting value before valueChanged is connected to the client below, so
    // building the panel sends no volume back.
    m_master = slider(SONATRIX_VOLUME_MAX, m_control.volume(), tr("Master volume"),
                      tr("Master volume, 0 to %1% (Ctrl+Up, Ctrl+Down; double-click for 100%)").arg(SONATRIX_VOLUME_MAX));
    m_master->setObjectName(QStringLiteral("masterVolume"));
    connect(m_master, &QSlider::valueChanged, this, [this](int v) { m_control.setVolume(v); });
    row->addWidget(m_master);
    // slider() returns only the slider and leaves its label in the "readout" property; showLegs()
    // fetches it from there too.
    row->addWidget(m_master->property("readout").value<QLabel*>());

    const QString sides[SONATRIX_LEG_COUNT] = { tr("left, call"), tr("right, call2") };
    for (int leg = 0; leg < SONATRIX_LEG_COUNT; ++leg) {
        // Legs count from 0 in the code and from 1 on screen: leg 0 is "Leg 1" and its mute key is
        // 1.
        const QString name = tr("Leg %1").arg(leg + 1);
        row->addSpacing(8);
        m_legName[leg] = new QLabel(name, this);
        row->addWidget(m_legName[leg]);
        m_leg[leg] = slider(SONATRIX_LEG_VOLUME_MAX, m_control.legVolume(leg), tr("Volume %1").arg(name),
                            tr("%1 (%2): volume, 0 to %3% (double-click for 100%)")
                                .arg(name, sides[leg])
                                .arg(SONATRIX_LEG_VOLUME_MAX));
        m_leg[leg]->setObjectName(QStringLiteral("legVolume%1").arg(leg));
        // The lambda keeps its own copy of leg, since the loop variable is gone when the signal
        // comes.
        connect(m_leg[leg], &QSlider::valueChanged, this, [this, leg](int v) { m_control.setLegVolume(leg, v); });
        row->addWidget(m_leg[leg]);
        row->addWidget(m_leg[leg]->property("readout").value<QLabel*>());

        m_mute[leg] = new QCheckBox(tr("Mute"), this);
        m_mute[leg]->setObjectName(QStringLiteral("mute%1").arg(leg));
        m_mute[leg]->setAccessibleName(tr("Mute %1").arg(name));
        m_mute[leg]->setToolTip(tr("%1 (%2): mute (key %3)").arg(name, sides[leg]).arg(leg + 1));
        connect(m_mute[leg], &QCheckBox::toggled, this, [this, leg](bool on) { m_control.setLegMuted(leg, on); });
        row->addWidget(m_mute[leg]);

        m_solo[leg] = new QCheckBox(tr("Solo"), this);
        m_solo[leg]->setObjectName(QStringLiteral("solo%1").arg(leg));
        m_solo[leg]->setAccessibleName(tr("Solo %1").arg(name));
        m_solo[leg]->setToolTip(tr("%1 (%2): hear it alone").arg(name, sides[leg]));
        connect(m_solo[leg], &QCheckBox::toggled, this, [this, leg](bool on) { soloChanged(leg, on); });
        row->addWidget(m_solo[leg]);
    }

    row->addSpacing(8);
    // A short label: the bar must fit a small window.
    m_bothEars = new QCheckBox(tr("Both ears"), this);
    m_bothEars->setAccessibleName(tr("Both legs in both ears"));
    m_bothEars->setObjectName(QStringLiteral("bothEars"));
    m_bothEars->setToolTip(tr("Mix the two legs into both channels, for a one-ear headset"));
    m_bothEars->setAccessibleDescription(m_bothEars->toolTip());
    connect(m_bothEars, &QCheckBox::toggled, this, [this](bool on) { m_control.setBothEars(on); });
    row->addWidget(m_bothEars);
    row->addStretch(1);
    // Tab reaches them; a click leaves the keyboard where it was, so that
    // Space still plays.
    for (QWidget* w : tabOrder())
        w->setFocusPolicy(Qt::TabFocus);
}

// The constructor also sets the focus policy through this list, so it can be called only after the
// widgets are made, and a new control has to be added here.
QList<QWidget*> LegMixerPanel::tabOrder() const
{
    QList<QWidget*> out { m_master };
    for (int leg = 0; leg < SONATRIX_LEG_COUNT; ++leg)
        out << m_leg[leg] << m_mute[leg] << m_solo[leg];
    out << m_bothEars;
    return out;
}

QSlider* LegMixerPanel::slider(int maximum, int value, const QString& name, const QString& tip)
{
    auto* s = new QSlider(Qt::Horizontal, this);
    // The range comes before the value: a new slider ends at 99, so a value of 100 set first would
    // be cut to 99.
    s->setRange(0, maximum);
    s->setValue(value);
    s->setSingleStep(MasterStep);
    s->setPageStep(10);
    // Narrow windows squeeze the sliders before anything else.
    s->setMinimumWidth(40);
    s->setMaximumWidth(maximum > 100 ? 120 : 90);
    s->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    s->setToolTip(tip);
    s->setAccessibleName(name);
    s->setAccessibleDescription(tip);
    s->installEventFilter(this);

    auto* readout = new QLabel(this);
    readout->setObjectName(name + QStringLiteral(" readout"));
    // Room for the widest value, so that the row does not shift.
    readout->setMinimumWidth(readout->fontMetrics().horizontalAdvance(tr("%1%").arg(maximum)));
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto show = [readout](int v) { readout->setText(tr("%1%").arg(v)); };
    // The slider got its value before the connection below exists, so the first text is set by
    // hand.
    show(value);
    connect(s, &QSlider::valueChanged, readout, show);
    s->setProperty("readout", QVariant::fromValue(readout));
    return s;
}

bool LegMixerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto* s = qobject_cast<QSlider*>(watched)) {
            // setValue() emits valueChanged, which updates the readout and the control as a drag
            // would.
            s->setValue(resetPercent);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LegMixerPanel::stepMaster(int steps)
{
    // The slider clamps to its range: with a maximum of 100, one step up from 98 asks for 103 and
    // gives 100.
    m_master->setValue(m_master->value() + steps * MasterStep);
}

void LegMixerPanel::toggleMute(int leg)
{
    if (leg >= 0 && leg < SONATRIX_LEG_COUNT)
        m_mute[leg]->toggle();
}

void LegMixerPanel::soloChanged(int leg, bool on)
{
    // One leg at a time is heard alone.
    if (on) {
        // Without the blocker, clearing the other box would call soloChanged() again and send
        // SONATRIX_SOLO_NONE before the new leg. With leg 0 alone and leg 1 now ticked, only
        // setSoloLeg(1) is sent. 1 - leg names the other leg only while there are two.
        const QSignalBlocker block(m_solo[1 - leg]);
        m_solo[1 - leg]->setChecked(false);
    }
    m_control.setSoloLeg(on ? leg : SONATRIX_SOLO_NONE);
}

void LegMixerPanel::showLegs(int count)
{
    for (int leg = 0; leg < SONATRIX_LEG_COUNT; ++leg) {
        // With a count of 1, leg 0 shows and leg 1 hides; with 0 both show. Hiding changes no
        // value, so a hidden leg keeps its volume, mute and solo.
        const bool shown = count < 1 || leg < count;
        for (QWidget* w : std::initializer_list<QWidget*> { m_legName[leg], m_leg[leg],
                                                            m_leg[leg]->property("readout").value<QLabel*>(),
                                                            m_mute[leg], m_solo[leg] })
            w->setVisible(shown);
    }
    // Both ears mixes two legs: of one there is nothing to mix.
    m_bothEars->setVisible(count < 1 || count > 1);
}
