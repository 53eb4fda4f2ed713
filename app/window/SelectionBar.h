#pragma once

#include <QWidget>

#include <optional>

class ControlClient;
class QLabel;
class QLineEdit;
class QTimer;

// The waveform's selection as numbers: its start and end as "h:mm:ss.mmm",
// to read and to type, and set from the play position (I and O). A start
// set alone waits for its end before the control's selection changes; an
// end typed before the start is refused with a word beside the fields and
// leaves the selection as it was.
//
// The control has no event for a selection dragged with the mouse: the
// bar reads it back a few times a second, except while a field is typed in.
//
// Owned by its parent widget; GUI thread only. The client must outlive it.
class SelectionBar : public QWidget {
    Q_OBJECT

public:
    explicit SelectionBar(ControlClient& control, QWidget* parent = nullptr);

    // Seconds of the control's selection; false when there is none.
    bool span(double* from, double* to) const;
    // The start or the end of the selection at `seconds`.
    void setStart(double seconds);
    void setEnd(double seconds);
    // Reads the control's selection now.
    void refresh();

    QLineEdit* fromField() const { return m_from; }
    QLineEdit* toField() const { return m_to; }
    QString problem() const;

private:
    void typed();
    void apply();
    void showBound(QLineEdit* field, const std::optional<double>& seconds);

    ControlClient& m_control;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLabel* m_problem = nullptr;
    QTimer* m_poll = nullptr;
    std::optional<double> m_start;
    std::optional<double> m_end;
    // What the control last said, to tell its own changes from ours.
    double m_seenFrom = 0.0;
    double m_seenTo = 0.0;
};
