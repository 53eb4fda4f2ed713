#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a time to jump to: "1:02:03.5", "2:03", "75", or "-10" and
// "+30" from the play position (TimeText::parse). Says what is wrong with
// a text it cannot read instead of closing. GUI thread only.
class TimeJumpDialog : public QDialog {
    Q_OBJECT

public:
    TimeJumpDialog(double position, double length, QWidget* parent = nullptr);

    // The time typed, resolved against the position and clamped to the
    // call; valid once accepted.
    double target() const { return m_target; }
    QLineEdit* input() const { return m_input; }
    QString problem() const;

    void accept() override;

private:
    void check();

    double m_position;
    double m_length;
    double m_target = 0.0;
    QLineEdit* m_input = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_go = nullptr;
};
