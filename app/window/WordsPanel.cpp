/*
 * Builds the panel and joins its widgets and actions to the control. New words go through
 * reload(), which refills the view and drops the hits. Enter and the next and previous actions
 * call step(), which runs search() if the hits are not for the present text, then go() to select,
 * seek and mark. m_hits, the rows of m_hitList and the marks share one order, so an index means
 * the same hit in each. m_position, set by playTime and go(), is where a fresh search starts from.
 */
#include "app/window/WordsPanel.h"

#include "app/host/ControlClient.h"
#include "app/window/KeyMap.h"
#include "app/window/TranscriptView.h"
#include "recording/EventData.h"
#include "recording/Transcript.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString emptyText()
{
    // A free function has no tr() of its own; the class's keeps the text in the panel's
    // translation context.
    return WordsPanel::tr("No words yet: Words ▸ Recognise words, or load a transcript");
}

} // namespace

WordsPanel::WordsPanel(ControlClient& control, QWidget* window, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
    , m_window(window)
{
    setObjectName(QStringLiteral("wordsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 0, 0);
    column->addWidget(new QLabel(tr("Words"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("wordsSearch"));
    m_search->setPlaceholderText(tr("Find words (Enter: next, Shift+Enter: previous)"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Find words"));
    m_search->setAccessibleDescription(tr("Finds words in the call's transcript, its events and notes; Enter goes to the next hit, Shift+Enter to the previous one"));
    m_search->installEventFilter(this);
    column->addWidget(m_search);
    m_hitList = new QListWidget(this);
    m_hitList->setObjectName(QStringLiteral("wordsHits"));
    m_hitList->setMaximumHeight(90);
    m_hitList->setAccessibleName(tr("Words found"));
    m_hitList->hide();
    column->addWidget(m_hitList);
    m_state = new QLabel(emptyText(), this);
    m_state->setObjectName(QStringLiteral("wordsState"));
    m_state->setWordWrap(true);
    column->addWidget(m_state);
    m_view = new TranscriptView(this);
    m_view->setObjectName(QStringLiteral("transcriptView"));
    m_view->setAccessibleName(tr("Transcript"));
    column->addWidget(m_view, 1);

    connect(m_view, &TranscriptView::wordClicked, this,
            [this](double start) { m_control.inProcess().seekMilliseconds(int(std::lround(start * 1000))); });
    connect(m_hitList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { go(m_hitList->row(item)); });
    connect(m_hitList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { go(m_hitList->row(item)); });
    connect(m_search, &QLineEdit::textChanged, this, &WordsPanel::clearHits);

    QAction* recognise = KeyMap::makeAction(window, u"recogniseWords");
    connect(recognise, &QAction::triggered, this, [this] {
        // Set before the call: should the control report a refusal while still inside it, the
        // status handler's recognising(false) must come last, or Cancel would stay enabled.
        recognising(true);
        m_control.recogniseWords();
    });
    m_cancel = KeyMap::makeAction(window, u"cancelRecognition");
    m_cancel->setEnabled(false);
    connect(m_cancel, &QAction::triggered, this, [this] { m_control.cancelRecognition(); });
    QAction* load = KeyMap::makeAction(window, u"loadTranscript");
    connect(load, &QAction::triggered, this, &WordsPanel::chooseTranscript);
    QAction* find = KeyMap::makeAction(window, u"findWords");
    connect(find, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    QAction* next = KeyMap::makeAction(window, u"nextHit");
    connect(next, &QAction::triggered, this, [this] { step(true); });
    QAction* previous = KeyMap::makeAction(window, u"previousHit");
    connect(previous, &QAction::triggered, this, [this] { step(false); });
    m_actions = { recognise, m_cancel, load, find, next, previous };

    connect(&m_control, &ControlClient::nowPlaying, this, &WordsPanel::reload);
    connect(&m_control, &ControlClient::wordsRecognised, this, [this] {
        recognising(false);
        reload();
    });
    // The progress prefix is 18 characters long with its last space, so mid(18) keeps what follows
    // it; the two numbers change together.
    connect(&m_control, &ControlClient::status, this, [this](const QString& text) {
        // The recogniser's end, as the control tells it: its failure, a
        // cancel, or a refusal to start.
        if (text.startsWith(QLatin1String("recognition ")) || text.startsWith(QLatin1String("recogniseWords: ")))
            recognising(false);
        else if (text.startsWith(QLatin1String("recognising words ")))
            m_state->setText(tr("Recognising words: %1").arg(text.mid(18)));
    });
    connect(&m_control, &ControlClient::playTime, this, [this](double now, double) {
        // A negative time is no position: the last one is kept for the highlight and for the next
        // search.
        if (now < 0)
            return;
        m_position = now;
        m_view->setPosition(now);
    });
}

bool WordsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            step(!(key->modifiers() & Qt::ShiftModifier));
            // Taken here, so that the line edit does not handle the key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WordsPanel::reload()
{
    // In-process, the words come without their JSON: an hour's took a
    // tenth of a second to write and read back.
    Transcript words;
    if (!m_control.inProcess().words(&words)) {
        QString error;
        words = Transcript::fromJson(m_control.transcript().toUtf8(), &error).value_or(Transcript());
    }
    // Comes before recognising(false) below, which reads the view's word count for the label.
    m_view->setTranscript(words);
    m_view->setPosition(m_position);
    // While the recogniser runs, the label shows its progress and is left alone.
    if (!m_cancel->isEnabled())
        recognising(false);
    // The hits were of the words before.
    clearHits();
}

void WordsPanel::clearHits()
{
    // Read before the hits go: with none there are no marks to take away, and typing does not call
    // the control at each key.
    const bool marked = !m_hits.empty();
    // A null query makes the next step() search again even when the text is the same, as after new
    // words.
    m_searched = QString();
    m_hits.clear();
    m_hit = -1;
    m_hitList->clear();
    m_hitList->hide();
    if (marked)
        mark();
}

void WordsPanel::mark()
{
    QList<InProcessControl::HitMark> marks;
    marks.reserve(qsizetype(m_hits.size()));
    for (const Hit& h : m_hits)
        marks.append({ h.leg, h.from, h.to });
    m_control.inProcess().setHitMarks(marks, m_hit);
}

void WordsPanel::search()
{
    const QString query = m_search->text().trimmed();
    m_searched = query;
    m_hits.clear();
    m_hit = -1;
    const QJsonArray words = QJsonDocument::fromJson(m_control.searchWords(query).toUtf8()).array();
    for (const QJsonValue& v : words) {
        const QJsonObject o = v.toObject();
        // Legs count from 0 in the JSON and from 1 in the label; the plain number goes along for
        // the mark.
        m_hits.push_back({ o.value(QStringLiteral("from")).toDouble(), o.value(QStringLiteral("to")).toDouble(),
                           tr("Leg %1").arg(o.value(QStringLiteral("leg")).toInt() + 1),
                           o.value(QStringLiteral("text")).toString(), o.value(QStringLiteral("leg")).toInt() });
    }
    // Events and notes hold the query anywhere in their text, as a reviewer
    // types part of a word they remember.
    QList<EventData> events;
    // An empty query is contained in any text and would list all events, and below all notes.
    if (!query.isEmpty() && m_control.inProcess().statusEvents(&events)) {
        for (const EventData& e : std::as_const(events))
            if (e.text.contains(query, Qt::CaseInsensitive))
                m_hits.push_back({ e.time, e.time, tr("Event"), e.text });
    }
    // Notes that do not parse as a JSON array give an empty one, and so no hits.
    const QJsonArray notes = QJsonDocument::fromJson(m_control.host().get(QStringLiteral("notes")).value.toString().toUtf8()).array();
    for (const QJsonValue& v : notes) {
        const QJsonObject o = v.toObject();
        const QString text = o.value(QStringLiteral("text")).toString();
        if (!query.isEmpty() && text.contains(query, Qt::CaseInsensitive))
            m_hits.push_back({ o.value(QStringLiteral("from")).toDouble(), o.value(QStringLiteral("to")).toDouble(),
                               tr("Note"), text });
    }
    // Stable, so that hits with the same start stay in the order added: words, events, notes.
    std::stable_sort(m_hits.begin(), m_hits.end(), [](const Hit& a, const Hit& b) { return a.from < b.from; });

    m_hitList->clear();
    for (const Hit& h : m_hits)
        m_hitList->addItem(QStringLiteral("%1  %2  %3").arg(TranscriptView::timeText(h.from), h.label, h.text.simplified()));
    // This row stands for no hit; go() ignores a click on it because m_hits is empty.
    if (m_hits.empty() && !query.isEmpty())
        m_hitList->addItem(tr("No hits for \"%1\"").arg(query));
    m_hitList->setVisible(!query.isEmpty());
    mark();
}

void WordsPanel::step(bool forward)
{
    // Clearing or editing the text resets m_searched, so stepping on through the same hits does
    // not search again.
    if (m_searched.isNull() || m_searched != m_search->text().trimmed()) {
        search();
        if (m_hits.empty())
            return;
        // The first from where playback is, either way.
        const auto at = std::find_if(m_hits.begin(), m_hits.end(), [this](const Hit& h) { return h.from >= m_position - 0.05; });
        // The index of the first hit at or after the position, with 0.05 s of slack, or the number
        // of hits when all lie before it.
        const int next = int(at - m_hits.begin());
        // With hits at 2, 5 and 9 s and playback at 6 s, next is 2: forward goes to 9 s, back to 5
        // s. At 10 s next is 3, and forward wraps to the hit at 2 s. Adding the size before the
        // remainder keeps a step back from index 0 from going negative.
        go(forward ? next % int(m_hits.size()) : (next - 1 + int(m_hits.size())) % int(m_hits.size()));
        return;
    }
    if (m_hits.empty())
        return;
    const int n = int(m_hits.size());
    // Going back adds n - 1 instead of taking 1 away, for the same reason: of three hits, 0 leads
    // to 2.
    go(m_hit < 0 ? (forward ? 0 : n - 1) : (m_hit + (forward ? 1 : n - 1)) % n);
}

void WordsPanel::go(int hit)
{
    // Rows come straight from the list's clicks, so the range is checked here for all callers.
    if (hit < 0 || size_t(hit) >= m_hits.size())
        return;
    m_hit = hit;
    m_hitList->setCurrentRow(hit);
    mark();
    const double from = m_hits[size_t(hit)].from;
    // An event or a point note has no length to select; the selection is then left as it is.
    if (m_hits[size_t(hit)].to > from)
        m_control.setSelection(from, m_hits[size_t(hit)].to);
    m_control.inProcess().seekMilliseconds(int(std::lround(from * 1000)));
    // Set at once, without waiting for the next playTime, so that a new search starts from this
    // hit and the highlight moves with it.
    m_position = from;
    m_view->setPosition(from);
}

void WordsPanel::recognising(bool on)
{
    // Cancel being enabled is also the panel's only record that the recogniser runs; reload()
    // reads it.
    m_cancel->setEnabled(on);
    if (on)
        m_state->setText(tr("Recognising words…"));
    else
        m_state->setText(m_view->wordCount() == 0 ? emptyText() : tr("%n word(s)", nullptr, m_view->wordCount()));
}

void WordsPanel::chooseTranscript()
{
    const QString path = QFileDialog::getOpenFileName(m_window, tr("Load transcript"), QString(),
                                                      tr("Transcripts (*.json);;All files (*)"));
    // The path is empty when the file dialog is cancelled.
    if (!path.isEmpty())
        loadTranscript(path);
}

void WordsPanel::loadTranscript(const QString& path)
{
    // A transcript of hours is a few megabytes; anything far larger is not one.
    constexpr qint64 maxBytes = 64 << 20;
    QFile f(path);
    // The size is tested before anything is read, so a huge file never gets into memory; one of
    // exactly 64 MiB still passes. A failed open skips this test and is caught by the next.
    if (f.open(QIODevice::ReadOnly) && f.size() > maxBytes) {
        m_state->setText(tr("%1 is too large for a transcript").arg(path));
        return;
    }
    if (!f.isOpen()) {
        m_state->setText(tr("Cannot read %1: %2").arg(path, f.errorString()));
        return;
    }
    // The control refuses a text that is not a transcript and says why in
    // its status.
    m_control.setTranscript(QString::fromUtf8(f.readAll()));
    // Shows the words the control now holds, not the file's own text.
    reload();
}
