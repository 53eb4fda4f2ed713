/*
 * Keeps two optional bounds in step with two text fields and the control's selection. Typing,
 * setStart and setEnd change the bounds and end in apply, which shows them and sends them on only
 * when both are set. In the other direction a timer calls refresh, which takes over the control's
 * selection when it differs from the pair last seen.
 */
#include "app/window/SelectionBar.h"

#include "app/host/ControlClient.h"
#include "plot/TimeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

constexpr int pollMs = 250;

} // namespace

SelectionBar::SelectionBar(ControlClient& control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const auto field = [this](const char* name, const QString& tip) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QLatin1String(name));
        f->setPlaceholderText(QStringLiteral("h:mm:ss.mmm"));
        f->setToolTip(tip);
        // Room for the whole time within the side column's narrowest.
        f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("0:00:00.000")) + 12);
        connect(f, &QLineEdit::editingFinished, this, &SelectionBar::typed);
        return f;
    };
    m_from = field("selectionFrom", tr("Start of the selection (I sets it at the play position)"));
    m_to = field("selectionTo", tr("End of the selection (O sets it at the play position)"));
    m_from->setAccessibleName(tr("Selection start"));
    m_from->setAccessibleDescription(m_from->toolTip());
    m_to->setAccessibleName(tr("Selection end"));
    m_to->setAccessibleDescription(m_to->toolTip());
    row->addWidget(m_from);
    row->addWidget(new QLabel(QStringLiteral("–"), this));
    row->addWidget(m_to);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("selectionProblem"));
    row->addWidget(m_problem, 1);
    m_poll = new QTimer(this);
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, &SelectionBar::refresh);
    m_poll->start();
}

QString SelectionBar::problem() const
{
    return m_problem->text();
}

bool SelectionBar::span(double* from, double* to) const
{
    double f = 0.0;
    double t = 0.0;
    // Written as a negation so that a NaN bound also counts as no selection; the outputs are left
    // untouched then.
    if (!m_control.selection(&f, &t) || !(f < t))
        return false;
    *from = f;
    *to = t;
    return true;
}

void SelectionBar::refresh()
{
    // Writing to the fields now would overwrite what is being typed.
    if (m_from->hasFocus() || m_to->hasFocus())
        return;
    double f = 0.0;
    double t = 0.0;
    // Compared with the last pair seen, not with the bounds: a lone start survives the polls as
    // long as the control's selection stays the same.
    if (!m_control.selection(&f, &t) || (f == m_seenFrom && t == m_seenTo))
        return;
    // Dragged, cleared or set by a note: the control's selection wins over
    // a start still waiting for its end.
    m_seenFrom = f;
    m_seenTo = t;
    m_start.reset();
    m_end.reset();
    if (f < t) {
        m_start = f;
        m_end = t;
    }
    m_problem->clear();
    showBound(m_from, m_start);
    showBound(m_to, m_end);
}

void SelectionBar::setStart(double seconds)
{
    // Catches up with a selection changed since the last poll, so the new start is paired with its
    // present end.
    refresh();
    m_start = seconds;
    // With 10 to 20 selected, a start at 25 drops the end; an end at 30 then selects 25 to 30.
    if (m_end && *m_end <= seconds)
        m_end.reset();
    apply();
}

void SelectionBar::setEnd(double seconds)
{
    refresh();
    m_end = seconds;
    if (m_start && *m_start >= seconds)
        m_start.reset();
    apply();
}

void SelectionBar::typed()
{
    const auto read = [this](QLineEdit* field, std::optional<double>* out) {
        const QString text = field->text().trimmed();
        if (text.isEmpty()) {
            out->reset();
            return true;
        }
        TimeText::Typed t;
        // A relative time is refused like unreadable text, while an empty field passes as an unset
        // bound.
        if (!TimeText::parse(text, &t) || t.relative)
            return false;
        *out = t.seconds;
        return true;
    };
    std::optional<double> start;
    std::optional<double> end;
    // A refusal leaves the bounds and the typed text as they are.
    if (!read(m_from, &start) || !read(m_to, &end)) {
        m_problem->setText(tr("not a time"));
        return;
    }
    if (start && end && *end <= *start) {
        m_problem->setText(tr("the end is not after the start"));
        return;
    }
    m_start = start;
    m_end = end;
    apply();
}

void SelectionBar::apply()
{
    m_problem->clear();
    showBound(m_from, m_start);
    showBound(m_to, m_end);
    if (!m_start || !m_end)
        return;
    if (!m_control.setSelection(*m_start, *m_end))
        return;
    // Read back so that the next refresh does not take this change for one made elsewhere.
    m_control.selection(&m_seenFrom, &m_seenTo);
    if (QWidget* w = m_control.widget())
        w->update();
}

void SelectionBar::showBound(QLineEdit* field, const std::optional<double>& seconds)
{
    field->setText(seconds ? TimeText::clock(*seconds, 3) : QString());
}
