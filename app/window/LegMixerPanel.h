#pragma once

#include <QWidget>

class ControlClient;
class QCheckBox;
class QSlider;

// The volumes of a call: the master volume, each leg's volume (0 to 200%)
// with mute and solo, and "both legs in both ears". Each change goes to the
// control through its dispatch interface.
//
// A child of the window; GUI thread only. The client must outlive it.
class LegMixerPanel : public QWidget {
    Q_OBJECT

public:
    explicit LegMixerPanel(ControlClient& control, QWidget* parent = nullptr);

    QSlider* masterVolume() const { return m_master; }
    QSlider* legVolume(int leg) const { return m_leg[leg]; }
    QCheckBox* mute(int leg) const { return m_mute[leg]; }
    QCheckBox* solo(int leg) const { return m_solo[leg]; }
    QCheckBox* bothEars() const { return m_bothEars; }

private:
    QSlider* slider(int maximum, int value, const QString& tip);
    void soloChanged(int leg, bool on);

    ControlClient& m_control;
    QSlider* m_master = nullptr;
    QSlider* m_leg[2] = {};
    QCheckBox* m_mute[2] = {};
    QCheckBox* m_solo[2] = {};
    QCheckBox* m_bothEars = nullptr;
};
