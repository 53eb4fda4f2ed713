/*
 * Shows the control's call measures as text and offers actions that step through silences and
 * overtalk. Data takes one path: a signal from the control, or the end of the constructor, runs
 * reload, which parses the measures property and sets the label to the lines describe builds.
 * describe is static and works on the JSON object alone, so nothing carries over from one call to
 * the next.
 */
#include "app/window/MeasuresPanel.h"

#include "app/host/ControlClient.h"
#include "app/window/KeyMap.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Free functions have no tr of their own; borrowing the panel's keeps these strings in its
// translation context.
QString seconds(double s)
{
    return MeasuresPanel::tr("%1 s").arg(s, 0, 'f', 1);
}

// The share is a fraction: 0.456 gives 46 %.
QString percent(double share)
{
    return MeasuresPanel::tr("%1 %").arg(share * 100, 0, 'f', 0);
}

// Legs count from 0 in the JSON array and from 1 on screen.
QString legLabel(int index)
{
    return MeasuresPanel::tr("Leg %1").arg(index + 1);
}

} // namespace

MeasuresPanel::MeasuresPanel(ControlClient& control, QWidget* window, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 0, 0);
    auto* heading = new QLabel(tr("Measures"), this);
    column->addWidget(heading);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("measuresText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(m_text, 1);

    const struct {
        const char* name;
        bool (ControlClient::*step)();
    } steps[] = {
        { "nextSilence", &ControlClient::gotoNextSilence },
        { "previousSilence", &ControlClient::gotoPreviousSilence },
        { "nextOvertalk", &ControlClient::gotoNextOvertalk },
        { "previousOvertalk", &ControlClient::gotoPreviousOvertalk },
    };
    for (const auto& s : steps) {
        QAction* a = KeyMap::makeAction(window, QLatin1String(s.name));
        // The member pointer is copied into the lambda, since the table is gone once the
        // constructor returns.
        connect(a, &QAction::triggered, this, [this, step = s.step] { (m_control.*step)(); });
        m_steps.append(a);
    }
    m_lane = KeyMap::makeAction(window, QLatin1String("showSpans"));
    m_lane->setCheckable(true);
    connect(m_lane, &QAction::toggled, this, [this](bool on) { m_control.inProcess().setSpansLane(on); });

    connect(&m_control, &ControlClient::measured, this, &MeasuresPanel::reload);
    // Without this the last call's figures would stay up until the next measured.
    connect(&m_control, &ControlClient::nowPlaying, this, &MeasuresPanel::reload);
    reload();
}

void MeasuresPanel::reload()
{
    // An empty or malformed string parses to an empty object, which describe shows as not
    // measured.
    const QJsonObject measures = QJsonDocument::fromJson(m_control.measures().toUtf8()).object();
    m_text->setText(describe(measures).join(u'\n'));
}

QStringList MeasuresPanel::describe(const QJsonObject& m)
{
    if (m.isEmpty())
        return { tr("Not measured yet") };
    QStringList lines;
    // Missing keys read as an empty array, an empty object or 0, so a partial document gives zeros
    // and "none" lines, not an error.
    const QJsonArray legs = m.value(u"legs").toArray();
    QStringList talk;
    QStringList interruptions;
    for (int i = 0; i < legs.size(); ++i) {
        const QJsonObject leg = legs.at(i).toObject();
        talk.append(tr("%1 %2").arg(legLabel(i), percent(leg.value(u"talkShare").toDouble())));
        interruptions.append(tr("%1 %2").arg(legLabel(i)).arg(leg.value(u"interruptions").toInt()));
    }
    lines.append(tr("Talk: %1").arg(talk.join(QStringLiteral(", "))));

    const QJsonObject silence = m.value(u"silence").toObject();
    const int silences = silence.value(u"count").toInt();
    // arg(silences) fills %1, then the two-string arg fills %2 and %3 in one pass.
    lines.append(silences == 0 ? tr("Silences: none")
                               : tr("Silences: %1, %2 in all, longest %3")
                                     .arg(silences)
                                     .arg(seconds(silence.value(u"total").toDouble()),
                                          seconds(silence.value(u"longest").toDouble())));

    const QJsonObject overtalk = m.value(u"overtalk").toObject();
    const int overtalks = overtalk.value(u"count").toInt();
    lines.append(overtalks == 0 ? tr("Overtalk: none")
                                : tr("Overtalk: %1, %2 in all (%3)")
                                      .arg(overtalks)
                                      .arg(seconds(overtalk.value(u"total").toDouble()), percent(overtalk.value(u"share").toDouble())));
    // With one leg or no overtalk there is nobody to interrupt, so the line is left out.
    if (overtalks > 0 && legs.size() > 1)
        lines.append(tr("Interruptions: %1").arg(interruptions.join(QStringLiteral(", "))));

    const QJsonObject hold = m.value(u"hold").toObject();
    QString holdLine = hold.value(u"count").toInt() == 0 ? tr("Hold: none")
                                                         : tr("Hold: %1 in %2").arg(seconds(hold.value(u"total").toDouble())).arg(hold.value(u"count").toInt());
    // Counted apart from the holds, so a call can read "Hold: none (1 unmatched)".
    const int unmatched = int(hold.value(u"unmatched").toArray().size());
    if (unmatched > 0)
        holdLine += tr(" (%n unmatched)", nullptr, unmatched);
    lines.append(holdLine);
    return lines;
}
