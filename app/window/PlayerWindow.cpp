#include "app/window/PlayerWindow.h"

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/host/ResultText.h"
#include "app/window/EventListPanel.h"
#include "app/window/EventNavigator.h"
#include "app/window/KeyMap.h"
#include "app/window/LegMixerPanel.h"
#include "app/window/MeasuresPanel.h"
#include "app/window/NotesPanel.h"
#include "app/window/ListeningControls.h"
#include "app/window/PlayerStatusBar.h"
#include "app/window/PlaylistPanel.h"
#include "app/window/ResumePositions.h"
#include "app/window/SeekAccumulator.h"
#include "app/window/TimeJumpDialog.h"
#include "plot/PlotPalette.h"
#include "sonatrix/SonatrixConstants.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

PlayerWindow::PlayerWindow(ControlHost& control, QWidget* parent)
    : QMainWindow(parent)
    , m_control(control)
    , m_controlWidget(control.widget())
{
    setWindowTitle(QStringLiteral("Sonatrix"));
    setAcceptDrops(true);
    m_seeks = new SeekAccumulator(this);
    connect(m_seeks, &SeekAccumulator::seek, this, [this](int deltaMs) {
        if (!m_control.inProcess().seekBy(deltaMs))
            deltaMs > 0 ? m_control.bumpForward() : m_control.bumpBackward();
    });
    buildActions();
    m_events = new EventNavigator(this, m_control, [this](int ms) {
        // To the millisecond where the control is in this process.
        if (m_control.inProcess().seekMilliseconds(ms))
            return ms / 1000.0;
        m_control.seek(ms / 1000);
        return double(ms / 1000);
    });
    buildWindow();
    connect(&m_control, &ControlClient::callFailed, this, [this](const QString& method, HRESULT hr) {
        m_status->showMessage(tr("%1 failed: %2").arg(method, resultText(hr)));
    });
    // After the navigator's and the panels' own: the window's handlers
    // pass the events on to the status bar last.
    connect(&m_control, &ControlClient::downloading, this, &PlayerWindow::onDownloading);
    connect(&m_control, &ControlClient::nowPlaying, this, &PlayerWindow::onNowPlaying);
    connect(&m_control, &ControlClient::playing, this, &PlayerWindow::onPlaying);
    connect(&m_control, &ControlClient::paused, m_status, &PlayerStatusBar::paused);
    connect(&m_control, &ControlClient::stopped, m_status, &PlayerStatusBar::stopped);
    connect(&m_control, &ControlClient::playTimeText, m_status, &PlayerStatusBar::showPlayTime);
    connect(&m_control, &ControlClient::status, this, &PlayerWindow::onStatus);
    connect(m_status, &PlayerStatusBar::stateChanged, this, &PlayerWindow::updatePlayAction);
    // Beyond the control's own axis, cursor and scrollbar: a time axis,
    // the lanes' labels, and the text of an event marker under the pointer.
    m_control.setDrawFlags(SONATRIX_DRAW_AXIS | SONATRIX_DRAW_LEGEND | SONATRIX_DRAW_CURSOR
                           | SONATRIX_DRAW_DOMAIN_LABEL | SONATRIX_DRAW_SCROLLBAR | SONATRIX_DRAW_TOOLTIPS);
    m_control.setDomainLabel(tr("Time"));
    applyLook();
    // The wheel zooms, a drag selects.
    m_control.setControlFlags(SONATRIX_CONTROL_ZOOM | SONATRIX_CONTROL_HIGHLIGHT);
    setRepeatMode(action(QStringLiteral("repeatNone")));
    statusBar()->showMessage(tr("%1 plays and pauses, %2 and %3 seek, %4 and %5 zoom; %6 lists the keys")
                                 .arg(KeyMap::keyText(u"playPause"), KeyMap::keyText(u"back"),
                                      KeyMap::keyText(u"forward"), KeyMap::keyText(u"zoomIn"),
                                      KeyMap::keyText(u"zoomOut"), KeyMap::keyText(u"keys")));
    // Fits a small screen at a large scale (1280 x 800 at 150% is 853 x 533).
    QSize size(1000, 520);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
}

void PlayerWindow::applyLook()
{
    const PlotPalette look = PlotPalette::standard(palette());
    m_control.setWavformColor(look.firstLeg.name());
    m_control.setCanvasColor(look.canvas.name());
}

void PlayerWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

PlayerWindow::~PlayerWindow()
{
    giveBackControl();
}

void PlayerWindow::giveBackControl()
{
    // The control deletes its widget with its last reference; the window
    // must not delete it with its children.
    if (m_controlWidget && m_controlWidget->parent()) {
        m_controlWidget->hide();
        m_controlWidget->setParent(nullptr);
    }
}

QAction* PlayerWindow::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void PlayerWindow::buildActions()
{
    QStyle* s = style();
    m_playPause = KeyMap::makeAction(this, u"playPause", s->standardIcon(QStyle::SP_MediaPlay));
    connect(m_playPause, &QAction::triggered, this, &PlayerWindow::togglePlay);

    const struct {
        const char* name;
        QIcon icon;
        bool (ControlClient::*method)();
    } transport[] = {
        { "stop", s->standardIcon(QStyle::SP_MediaStop), &ControlClient::stop },
        { "previous", s->standardIcon(QStyle::SP_MediaSkipBackward), &ControlClient::gotoPrevious },
        { "next", s->standardIcon(QStyle::SP_MediaSkipForward), &ControlClient::gotoNext },
        { "zoomIn", QIcon::fromTheme(QStringLiteral("zoom-in")), &ControlClient::zoomIn },
        { "zoomOut", QIcon::fromTheme(QStringLiteral("zoom-out")), &ControlClient::zoomOut },
    };
    for (const auto& t : transport) {
        QAction* a = KeyMap::makeAction(this, QLatin1String(t.name), t.icon);
        const auto method = t.method;
        connect(a, &QAction::triggered, this, [this, method] { (m_control.*method)(); });
    }

    // Each press counts; a burst of them is one seek by their sum.
    connect(KeyMap::makeAction(this, u"back", s->standardIcon(QStyle::SP_MediaSeekBackward)), &QAction::triggered,
            this, [this] { m_seeks->add(-5000); });
    connect(KeyMap::makeAction(this, u"forward", s->standardIcon(QStyle::SP_MediaSeekForward)), &QAction::triggered,
            this, [this] { m_seeks->add(10000); });
    connect(KeyMap::makeAction(this, u"goToTime"), &QAction::triggered, this, &PlayerWindow::goToTime);
    connect(KeyMap::makeAction(this, u"fit", QIcon::fromTheme(QStringLiteral("zoom-fit-best"))), &QAction::triggered,
            this, [this] { m_control.inProcess().fitWholeCall(); });

    m_repeat = new QActionGroup(this);
    const struct {
        const char* name;
        InProcessControl::RepeatMode mode;
    } repeats[] = {
        { "repeatNone", InProcessControl::StopAtEnd },
        { "repeatList", InProcessControl::RepeatList },
        { "repeatOne", InProcessControl::RepeatOne },
    };
    for (const auto& r : repeats) {
        QAction* a = KeyMap::makeAction(this, QLatin1String(r.name));
        a->setCheckable(true);
        a->setData(int(r.mode));
        m_repeat->addAction(a);
    }
    connect(m_repeat, &QActionGroup::triggered, this, &PlayerWindow::setRepeatMode);
    connect(KeyMap::makeAction(this, u"repeatCycle"), &QAction::triggered, this, [this] {
        const QList<QAction*> modes = m_repeat->actions();
        const qsizetype at = modes.indexOf(m_repeat->checkedAction());
        setRepeatMode(modes.at((at + 1) % modes.size()));
    });

    connect(KeyMap::makeAction(this, u"addFiles", s->standardIcon(QStyle::SP_DialogOpenButton)), &QAction::triggered,
            this, &PlayerWindow::addFiles);
    connect(KeyMap::makeAction(this, u"addUrl"), &QAction::triggered, this, &PlayerWindow::addUrl);
    connect(KeyMap::makeAction(this, u"remove"), &QAction::triggered, this, &PlayerWindow::removeSelected);
    connect(KeyMap::makeAction(this, u"quit"), &QAction::triggered, this, &QWidget::close);
    connect(KeyMap::makeAction(this, u"keys"), &QAction::triggered, this, &PlayerWindow::showKeys);
}

void PlayerWindow::buildWindow()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(action(QStringLiteral("addFiles")));
    file->addAction(action(QStringLiteral("addUrl")));
    file->addAction(action(QStringLiteral("remove")));
    file->addSeparator();
    file->addAction(action(QStringLiteral("quit")));
    QMenu* playback = menuBar()->addMenu(tr("&Playback"));
    QMenu* view = menuBar()->addMenu(tr("&View"));
    QToolBar* bar = addToolBar(tr("Transport"));
    bar->setObjectName(QStringLiteral("transport"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char* name : { "previous", "playPause", "stop", "next", "back", "forward" }) {
        playback->addAction(action(QLatin1String(name)));
        bar->addAction(action(QLatin1String(name)));
    }
    playback->addAction(action(QStringLiteral("goToTime")));
    for (QAction* a : m_events->actions())
        playback->addAction(a);
    playback->addSeparator();
    playback->addActions(m_repeat->actions());
    bar->addSeparator();
    for (const char* name : { "zoomIn", "zoomOut", "fit" }) {
        view->addAction(action(QLatin1String(name)));
        bar->addAction(action(QLatin1String(name)));
    }
    new ListeningControls(m_control, this);
    auto* notes = new NotesPanel(m_control, this);
    menuBar()->addMenu(tr("&Notes"))->addActions(notes->noteActions() + notes->fileActions());
    menuBar()->addMenu(tr("&Help"))->addAction(action(QStringLiteral("keys")));
    QToolBar* mixer = new QToolBar(tr("Volumes"), this);
    mixer->setObjectName(QStringLiteral("volumes"));
    mixer->setMovable(false);
    mixer->addWidget(new LegMixerPanel(m_control, mixer));
    addToolBar(Qt::BottomToolBarArea, mixer);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    if (m_controlWidget) {
        m_controlWidget->setMinimumSize(320, 160);
        m_controlWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        splitter->addWidget(m_controlWidget);
        m_controlWidget->show();
    }

    auto* panel = new QWidget(splitter);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 0, 0, 0);
    auto* heading = new QLabel(tr("Playlist (double-click to play, drop files here)"), panel);
    heading->setWordWrap(true);
    column->addWidget(heading);
    m_playlist = new PlaylistPanel(panel);
    connect(m_playlist, &QListWidget::itemActivated, this, &PlayerWindow::playItem);
    column->addWidget(m_playlist, 1);
    auto* buttons = new QHBoxLayout;
    // Short labels: the panel may be narrow, and the action's own text and
    // key are in the tooltip.
    const struct {
        const char* name;
        QString label;
    } buttonActions[] = { { "addFiles", tr("Files…") }, { "addUrl", tr("URL…") }, { "remove", tr("Remove") } };
    for (const auto& [name, label] : buttonActions) {
        auto* b = new QPushButton(panel);
        QAction* a = action(QLatin1String(name));
        b->setText(label);
        b->setToolTip(a->toolTip());
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The side panels, one above the other; each can be hidden so that
    // the waveform has the width.
    auto* side = new QSplitter(Qt::Vertical, splitter);
    side->addWidget(panel);
    side->addWidget(m_events->panel());
    auto* measures = new MeasuresPanel(m_control, this, side);
    side->addWidget(measures);
    side->addWidget(notes);
    playback->addActions(measures->stepActions());
    view->addAction(measures->laneAction());
    side->setMinimumWidth(160);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    // The waveform takes three quarters; the side panels room for their
    // buttons.
    splitter->setSizes({ 750, 250 });
    setCentralWidget(splitter);
    view->addSeparator();
    const struct {
        const char* name;
        QString text;
        QWidget* panel;
    } panels[] = {
        { "showPlaylist", tr("Playlist panel"), panel },
        { "showEvents", tr("Event panel"), m_events->panel() },
        { "showMeasures", tr("Measures panel"), measures },
        { "showNotes", tr("Notes panel"), notes },
    };
    for (const auto& p : panels) {
        auto* a = new QAction(p.text, this);
        a->setObjectName(QLatin1String(p.name));
        a->setCheckable(true);
        a->setChecked(true);
        QWidget* target = p.panel;
        connect(a, &QAction::toggled, target, &QWidget::setVisible);
        connect(a, &QAction::toggled, side, [side] {
            // Both hidden, the side column goes too.
            bool any = false;
            for (int i = 0; i < side->count(); ++i)
                any = any || !side->widget(i)->isHidden();
            side->setVisible(any);
        });
        view->addAction(a);
    }

    m_status = new PlayerStatusBar(statusBar());
    new ResumePositions(m_control, statusBar(), this);
    statusBar()->addPermanentWidget(m_events->statusLabel());
}

QStringList PlayerWindow::playlistUrls() const
{
    return m_playlist->urls();
}

void PlayerWindow::addRecordings(const QStringList& recordings, bool playFirst)
{
    QString first;
    for (const QString& r : recordings) {
        const QString url = Locations::recordingUrl(r);
        if (first.isEmpty())
            first = url;
        // The control ignores a URL it has; so does its mirror.
        if (!m_playlist->addUrl(url))
            continue;
        // A local file is read to its end inside this call.
        m_control.add(url);
    }
    if (playFirst && !first.isEmpty() && first != m_current)
        m_control.gotoItem(first);
}

void PlayerWindow::addFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Add recordings"), QString(),
                                                            tr("Call recordings (*.ogg *.oga);;All files (*)"));
    addRecordings(files);
}

void PlayerWindow::addUrl()
{
    bool ok = false;
    const QString url = QInputDialog::getText(this, tr("Add URL"), tr("Recording URL (http://, https:// or a file):"),
                                              QLineEdit::Normal, QString(), &ok)
                            .trimmed();
    if (ok && !url.isEmpty())
        addRecordings({ url });
}

void PlayerWindow::removeSelected()
{
    for (const QString& url : m_playlist->takeSelected())
        m_control.remove(url);
    // Removing the current item leaves none.
    m_current = m_control.currentItem();
    if (m_current.isEmpty())
        m_status->startItem();
    markCurrent(m_current);
}

void PlayerWindow::playItem(QListWidgetItem* item)
{
    if (item)
        m_control.gotoItem(PlaylistPanel::urlOf(item));
}

bool PlayerWindow::isPlaying() const
{
    return m_status->state() == PlayerStatusBar::State::Playing;
}

QString PlayerWindow::statusText() const
{
    return m_status->message();
}

QString PlayerWindow::stateText() const
{
    return m_status->stateText();
}

QProgressBar* PlayerWindow::downloadProgress() const
{
    return m_status->downloadProgress();
}

QString PlayerWindow::timeText() const
{
    return m_status->timeText();
}

void PlayerWindow::togglePlay()
{
    isPlaying() ? m_control.pause() : m_control.play();
}

void PlayerWindow::updatePlayAction()
{
    const bool playing = isPlaying();
    m_playPause->setText(playing ? tr("Pause") : tr("Play"));
    m_playPause->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playPause->setToolTip(QStringLiteral("%1 (%2)").arg(m_playPause->text(),
                                                          m_playPause->shortcut().toString(QKeySequence::NativeText)));
}

void PlayerWindow::setRepeatMode(QAction* chosen)
{
    if (!chosen)
        return;
    chosen->setChecked(true);
    m_control.inProcess().setRepeatMode(InProcessControl::RepeatMode(chosen->data().toInt()));
}

void PlayerWindow::goToTime()
{
    // Relative times ("-10", "+30") count from the play position.
    TimeJumpDialog dialog(m_events->position(), m_events->length(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_events->jumpTo(dialog.target());
}

QString PlayerWindow::failureOf(const QString& url) const
{
    return m_playlist->failureOf(url);
}

void PlayerWindow::markFailure(const QString& url, const QString& reason)
{
    m_playlist->setFailure(url, reason);
    updateTitle();
}

void PlayerWindow::markCurrent(const QString& url)
{
    if (!url.isEmpty())
        m_current = url;
    m_playlist->setCurrent(m_current);
    updateTitle();
}

void PlayerWindow::updateTitle()
{
    if (m_current.isEmpty()) {
        setWindowTitle(QStringLiteral("Sonatrix"));
        return;
    }
    const QString failure = failureOf(m_current);
    const QString name = PlaylistPanel::displayName(m_current);
    setWindowTitle(failure.isEmpty() ? QStringLiteral("%1 — Sonatrix").arg(name)
                                     : QStringLiteral("%1 — %2 — Sonatrix").arg(name, failure));
}

void PlayerWindow::onDownloading(const QString& item, ControlClient::DownloadStatus status, int percent)
{
    // Late news of an item taken off the list.
    if (!m_playlist->contains(item))
        return;
    // The control downloads only its current item: a new one, or the same
    // one anew, starts clean.
    if (item != m_downloading) {
        m_downloading = item;
        if (item != m_current)
            m_status->startItem();
        markFailure(item, QString());
        markCurrent(item);
    }
    m_status->downloading(status, percent);
    if (status != ControlClient::DownloadStatus::Complete)
        return;
    m_downloading.clear();
    // Events arrive from the event loop: the control may be past this item
    // by now, so it is asked about this one by name.
    const QString failure = m_control.inProcess().failureOf(item);
    if (!failure.isEmpty()) {
        markFailure(item, failure);
        if (item == m_current)
            m_status->setFailure(failure);
    }
}

void PlayerWindow::onNowPlaying(const QString& url)
{
    if (!url.isEmpty() && !m_playlist->contains(url))
        return;
    if (!url.isEmpty() && url != m_current)
        m_status->startItem();
    markCurrent(url);
    m_status->nowPlaying(url);
}

void PlayerWindow::onPlaying()
{
    // An error of an earlier item is no news while this one plays.
    if (!m_status->message().isEmpty() && failureOf(m_current).isEmpty())
        m_status->showMessage(QString());
    m_status->playing();
}

void PlayerWindow::onStatus(const QString& text)
{
    m_status->status(text);
    if (text == u"Failed to start sound device")
        updatePlayAction();
}

void PlayerWindow::showKeys()
{
    QMessageBox::information(this, tr("Keys"), KeyMap::helpText());
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event)
{
    QStringList recordings;
    for (const QUrl& url : event->mimeData()->urls())
        recordings.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (recordings.isEmpty())
        return;
    event->acceptProposedAction();
    addRecordings(recordings, true);
}

void PlayerWindow::closeEvent(QCloseEvent* event)
{
    m_control.stop();
    QMainWindow::closeEvent(event);
}
