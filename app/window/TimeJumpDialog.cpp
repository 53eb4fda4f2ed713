/*
 * Keeps Go enabled only while the typed text parses as a time. Each edit runs check(), which
 * parses the text, sets the message and the button, and stores the resolved time in m_target;
 * accept() runs it once more and closes only if the button is then enabled.
 */
#include "app/window/TimeJumpDialog.h"

#include "plot/TimeText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TimeJumpDialog::TimeJumpDialog(double position, double length, QWidget* parent)
    : QDialog(parent)
    , m_position(position)
    , m_length(length)
{
    setWindowTitle(tr("Go to time"));
    auto* column = new QVBoxLayout(this);
    auto* prompt = new QLabel(tr("Time (h:mm:ss.s, m:ss or seconds; -10 or +30 from %1):")
                                  .arg(TimeText::clock(position, 1)),
                              this);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("time"));
    m_input->setText(TimeText::clock(position, 1));
    m_input->selectAll();
    column->addWidget(m_input);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    column->addWidget(m_problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_go = buttons->button(QDialogButtonBox::Ok);
    m_go->setText(tr("Go"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TimeJumpDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    connect(m_input, &QLineEdit::textChanged, this, &TimeJumpDialog::check);
    // The text was filled in before textChanged was connected, so the first check has to be called
    // here, once m_problem and m_go exist.
    check();
}

QString TimeJumpDialog::problem() const
{
    return m_problem->text();
}

void TimeJumpDialog::check()
{
    TimeText::Typed typed;
    const bool ok = TimeText::parse(m_input->text(), &typed);
    m_problem->setText(ok || m_input->text().trimmed().isEmpty()
                           ? QString()
                           : tr("\"%1\" is not a time: type 1:02:03.5, 75 or -10").arg(m_input->text().trimmed()));
    m_go->setEnabled(ok);
    // A text that fails to parse leaves m_target at its last value. Relative times count from the
    // position given at construction, which does not follow playback.
    if (ok)
        m_target = TimeText::resolve(typed, m_position, m_length);
}

void TimeJumpDialog::accept()
{
    check();
    if (m_go->isEnabled())
        QDialog::accept();
}
