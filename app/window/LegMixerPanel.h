#pragma once

#include <QWidget>

class ControlClient;
class QCheckBox;
class QLabel;
class QSlider;

// The volumes of a call: the master volume (0 to 100%), each leg's volume
// (0 to 200%) with mute and solo, and "both legs in both ears", each slider
// with its value in percent beside it; a double-click on a slider sets it
// back to 100%. Each change goes to the control through its dispatch
// interface.
//
// A child of the window; GUI thread only. The client must outlive it.
class LegMixerPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int MasterStep = 5;

    explicit LegMixerPanel(ControlClient& control, QWidget* parent = nullptr);

    QSlider* masterVolume() const { return m_master; }
    QSlider* legVolume(int leg) const { return m_leg[leg]; }
    QCheckBox* mute(int leg) const { return m_mute[leg]; }
    QCheckBox* solo(int leg) const { return m_solo[leg]; }
    QCheckBox* bothEars() const { return m_bothEars; }
    // The panel's controls in the order Tab visits them.
    QList<QWidget*> tabOrder() const;

    // The keys' ways in: the master volume by `steps` of MasterStep, and a
    // leg's mute turned over.
    void stepMaster(int steps);
    void toggleMute(int leg);
    // Shows the controls of the legs the recording has: a mono call has no
    // second leg to set (below 1, when not known yet, both show).
    void showLegs(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSlider* slider(int maximum, int value, const QString& name, const QString& tip);
    void soloChanged(int leg, bool on);

    ControlClient& m_control;
    QSlider* m_master = nullptr;
    QLabel* m_legName[2] = {};
    QSlider* m_leg[2] = {};
    QCheckBox* m_mute[2] = {};
    QCheckBox* m_solo[2] = {};
    QCheckBox* m_bothEars = nullptr;
};
