#include "app/window/PlayerWindow.h"

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/host/ResultText.h"
#include "app/window/EventListPanel.h"
#include "app/window/EventNavigator.h"
#include "app/window/LegMixerPanel.h"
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
    statusBar()->showMessage(tr("Space plays and pauses, Left and Right seek, + and - zoom; F1 lists the keys"));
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

QAction* PlayerWindow::makeAction(const QString& name, const QString& text, const QIcon& icon,
                                  const QList<QKeySequence>& keys)
{
    auto* a = new QAction(icon, text, this);
    a->setObjectName(name);
    a->setShortcuts(keys);
    // Keys work wherever the focus is in the window, the playlist included.
    a->setShortcutContext(Qt::WindowShortcut);
    if (!keys.isEmpty())
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, keys.first().toString(QKeySequence::NativeText)));
    addAction(a);
    return a;
}

QAction* PlayerWindow::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void PlayerWindow::buildActions()
{
    QStyle* s = style();
    m_playPause = makeAction(QStringLiteral("playPause"), tr("Play"), s->standardIcon(QStyle::SP_MediaPlay),
                             { Qt::Key_Space, Qt::Key_MediaTogglePlayPause });
    connect(m_playPause, &QAction::triggered, this, &PlayerWindow::togglePlay);

    const struct {
        const char* name;
        QString text;
        QIcon icon;
        QList<QKeySequence> keys;
        bool (ControlClient::*method)();
    } transport[] = {
        { "stop", tr("Stop"), s->standardIcon(QStyle::SP_MediaStop), { Qt::Key_S, Qt::Key_MediaStop },
          &ControlClient::stop },
        { "previous", tr("Previous"), s->standardIcon(QStyle::SP_MediaSkipBackward),
          { Qt::Key_PageUp, Qt::Key_MediaPrevious }, &ControlClient::gotoPrevious },
        { "next", tr("Next"), s->standardIcon(QStyle::SP_MediaSkipForward), { Qt::Key_PageDown, Qt::Key_MediaNext },
          &ControlClient::gotoNext },
        { "zoomIn", tr("Zoom in"), QIcon::fromTheme(QStringLiteral("zoom-in")),
          { Qt::Key_Plus, QKeySequence::ZoomIn }, &ControlClient::zoomIn },
        { "zoomOut", tr("Zoom out"), QIcon::fromTheme(QStringLiteral("zoom-out")),
          { Qt::Key_Minus, QKeySequence::ZoomOut }, &ControlClient::zoomOut },
    };
    for (const auto& t : transport) {
        QAction* a = makeAction(QLatin1String(t.name), t.text, t.icon, t.keys);
        const auto method = t.method;
        connect(a, &QAction::triggered, this, [this, method] { (m_control.*method)(); });
    }

    // Each press counts; a burst of them is one seek by their sum.
    connect(makeAction(QStringLiteral("back"), tr("Back 5 s"), s->standardIcon(QStyle::SP_MediaSeekBackward),
                       { Qt::Key_Left }),
            &QAction::triggered, this, [this] { m_seeks->add(-5000); });
    connect(makeAction(QStringLiteral("forward"), tr("Forward 10 s"), s->standardIcon(QStyle::SP_MediaSeekForward),
                       { Qt::Key_Right }),
            &QAction::triggered, this, [this] { m_seeks->add(10000); });
    connect(makeAction(QStringLiteral("goToTime"), tr("Go to time…"), QIcon(), { Qt::CTRL | Qt::Key_G, Qt::Key_T }),
            &QAction::triggered, this, &PlayerWindow::goToTime);
    connect(makeAction(QStringLiteral("fit"), tr("Fit the whole call"), QIcon::fromTheme(QStringLiteral("zoom-fit-best")),
                       { Qt::Key_0, Qt::Key_F }),
            &QAction::triggered, this, [this] { m_control.inProcess().fitWholeCall(); });

    m_repeat = new QActionGroup(this);
    const struct {
        const char* name;
        QString text;
        InProcessControl::RepeatMode mode;
    } repeats[] = {
        { "repeatNone", tr("Stop at the end of the list"), InProcessControl::StopAtEnd },
        { "repeatList", tr("Repeat the list"), InProcessControl::RepeatList },
        { "repeatOne", tr("Repeat this recording"), InProcessControl::RepeatOne },
    };
    for (const auto& r : repeats) {
        QAction* a = makeAction(QLatin1String(r.name), r.text, QIcon(), {});
        a->setCheckable(true);
        a->setData(int(r.mode));
        m_repeat->addAction(a);
    }
    connect(m_repeat, &QActionGroup::triggered, this, &PlayerWindow::setRepeatMode);
    connect(makeAction(QStringLiteral("repeatCycle"), tr("Next repeat mode"), QIcon(), { Qt::SHIFT | Qt::Key_R }),
            &QAction::triggered, this, [this] {
                const QList<QAction*> modes = m_repeat->actions();
                const qsizetype at = modes.indexOf(m_repeat->checkedAction());
                setRepeatMode(modes.at((at + 1) % modes.size()));
            });

    connect(makeAction(QStringLiteral("addFiles"), tr("Add files…"), s->standardIcon(QStyle::SP_DialogOpenButton),
                       { QKeySequence::Open }),
            &QAction::triggered, this, &PlayerWindow::addFiles);
    connect(makeAction(QStringLiteral("addUrl"), tr("Add URL…"), QIcon(), { Qt::CTRL | Qt::Key_L }),
            &QAction::triggered, this, &PlayerWindow::addUrl);
    connect(makeAction(QStringLiteral("remove"), tr("Remove"), QIcon(), { QKeySequence::Delete }),
            &QAction::triggered, this, &PlayerWindow::removeSelected);
    connect(makeAction(QStringLiteral("quit"), tr("Quit"), QIcon(), { QKeySequence::Quit }), &QAction::triggered,
            this, &QWidget::close);
    connect(makeAction(QStringLiteral("keys"), tr("Keys…"), QIcon(), { QKeySequence::HelpContents }),
            &QAction::triggered, this, &PlayerWindow::showKeys);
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
    m_playPause->setToolTip(QStringLiteral("%1 (%2)").arg(m_playPause->text(), tr("Space")));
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
    QMessageBox::information(this, tr("Keys"),
                             tr("Space\tplay / pause\n"
                                "S\tstop\n"
                                "Left\t5 seconds back\n"
                                "Right\t10 seconds forward\n"
                                "Page Up\tprevious recording\n"
                                "Page Down\tnext recording\n"
                                "+ / -\tzoom in / out around the cursor\n"
                                "0\tfit the whole call\n"
                                "T, Ctrl+G\tgo to a time (1:02:03.5, 75, -10)\n"
                                "N / P\tnext / previous event (also Ctrl+Right / Ctrl+Left)\n"
                                "Ctrl+Shift+C\tcopy the play position\n"
                                "Shift+R\tnext repeat mode\n"
                                "[ / ] / =\tslower / faster / normal speed\n"
                                "K\tskip silence on / off\n"
                                "V\tlevel the legs on / off\n"
                                "L\tloop the selection\n"
                                "Shift+P\tplay the selection\n"
                                "Escape\tclear the selection\n"
                                "R\t3 seconds back and play\n"
                                "Ctrl+O\tadd files\n"
                                "Ctrl+L\tadd a URL\n"
                                "Delete\tremove the selected recordings\n\n"
                                "Click the waveform to jump there while playing or paused; the wheel "
                                "zooms around the pointer; drag on it to select. Drop files on "
                                "the window to add and play them."));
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
