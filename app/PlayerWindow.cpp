/*
 * Turns clicks, keys and dropped files into calls on the control by method name, and the control's
 * events back into what the window shows. Commands go through call(), which puts a failure in the
 * status bar. Sending play or pause changes nothing in the window by itself: the button and
 * m_playing follow when onControlEvent() hears of it. Playlist rows carry the URLs by which the
 * control knows its recordings. Construction order matters, because buildWindow() looks up by name
 * the actions that buildActions() made, and the event handler needs the finished widgets.
 */
#include "app/PlayerWindow.h"

#include "app/ControlHost.h"
#include "app/EventListPanel.h"
#include "app/EventNavigator.h"
#include "app/Locations.h"
#include "app/ResultText.h"
#include "plot/PlotPalette.h"

#include <QAction>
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

namespace {

// The item data that holds a row's full URL. The visible text may be only a file name, so code
// that needs the URL must read this role.
constexpr int urlRole = Qt::UserRole;

// The control's drawFlags, as its interface definition lists them.
constexpr int drawAxis = 0x1;
constexpr int drawLegend = 0x8;
constexpr int drawCursor = 0x10;
constexpr int drawDomainLabel = 0x40;
constexpr int drawScrollBar = 0x80;
constexpr int drawTooltips = 0x100;

// What a person reads in the playlist: a file's name, or the URL.
QString displayName(const QString& url)
{
    const QUrl u(url);
    if (u.isLocalFile())
        return QFileInfo(u.toLocalFile()).fileName();
    return url;
}

} // namespace

PlayerWindow::PlayerWindow(ControlHost& control, QWidget* parent)
    : QMainWindow(parent)
    , m_control(control)
    , m_controlWidget(control.widget())
{
    setWindowTitle(QStringLiteral("Sonatrix"));
    setAcceptDrops(true);
    buildActions();
    // The navigator sends its commands through the same call(), so their failures reach the status
    // bar too. It must exist before buildWindow(), which takes its actions, panel and label.
    m_events = new EventNavigator(this, [this](const QString& method, const QVariantList& args) { call(method, args); });
    buildWindow();
    // Connected only after buildWindow(): the handler writes to the time label, the progress bar
    // and the playlist, which are null until then.
    connect(&m_control, &ControlHost::controlEvent, this, &PlayerWindow::onControlEvent);
    // Beyond the control's own axis, cursor and scrollbar: a time axis,
    // the lanes' labels, and the text of an event marker under the pointer.
    call(QStringLiteral("setDrawFlags"), { drawAxis | drawLegend | drawCursor | drawDomainLabel | drawScrollBar | drawTooltips });
    m_control.put(QStringLiteral("domainLabel"), tr("Time"));
    applyLook();
    statusBar()->showMessage(tr("Space plays and pauses, Left and Right seek, + and - zoom; F1 lists the keys"));
    // Fits a small screen at a large scale (1280 x 800 at 150% is 853 x 533).
    QSize size(1000, 520);
    // Width and height are limited separately. An available area of 853 x 533 gives 768 x 480,
    // while 1280 x 720 allows 1152 x 648 and leaves 1000 x 520 as it is.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
}

void PlayerWindow::applyLook()
{
    // The control does not take its colours from the window here, so they are sent as colour
    // names, once at construction and again after each palette change.
    const PlotPalette look = PlotPalette::standard(palette());
    m_control.put(QStringLiteral("wavformColor"), look.firstLeg.name());
    m_control.put(QStringLiteral("canvasColor"), look.canvas.name());
}

void PlayerWindow::changeEvent(QEvent* event)
{
    // The base class handles the change first, then the colours are derived from the new palette.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

PlayerWindow::~PlayerWindow()
{
    // This must happen in the destructor's body: the base class destructor deletes the child
    // widgets, and by then the control's widget must no longer be one of them.
    giveBackControl();
}

void PlayerWindow::giveBackControl()
{
    // The control deletes its widget with its last reference; the window
    // must not delete it with its children.
    if (m_controlWidget && m_controlWidget->parent()) {
        // The QPointer is null if the control's widget has already gone, and the parent is null
        // once it was given back, so a second call does nothing.
        m_controlWidget->hide();
        m_controlWidget->setParent(nullptr);
    }
}

QAction* PlayerWindow::makeAction(const QString& name, const QString& text, const QIcon& icon,
                                  const QList<QKeySequence>& keys)
{
    auto* a = new QAction(icon, text, this);
    // The object name is the key by which action() finds it again; buildWindow() depends on these
    // names, so renaming one means changing both places.
    a->setObjectName(name);
    a->setShortcuts(keys);
    // Keys work wherever the focus is in the window, the playlist included.
    a->setShortcutContext(Qt::WindowShortcut);
    // The tooltip names only the first key of the list, so the key to advertise goes first: Stop
    // with S and the media key reads "Stop (S)".
    if (!keys.isEmpty())
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, keys.first().toString(QKeySequence::NativeText)));
    // A shortcut works only while its action belongs to a widget, so the window itself holds each
    // action, whether or not a menu or button shows it too.
    addAction(a);
    return a;
}

QAction* PlayerWindow::action(const QString& objectName) const
{
    // Null for an unknown name. It also finds the actions buildWindow() makes for the panels,
    // since those are children of the window as well.
    return findChild<QAction*>(objectName);
}

void PlayerWindow::buildActions()
{
    QStyle* s = style();
    // Kept apart from the table below because its method depends on the state: togglePlay()
    // chooses between play and pause.
    m_playPause = makeAction(QStringLiteral("playPause"), tr("Play"), s->standardIcon(QStyle::SP_MediaPlay),
                             { Qt::Key_Space, Qt::Key_MediaTogglePlayPause });
    connect(m_playPause, &QAction::triggered, this, &PlayerWindow::togglePlay);

    // Actions that call one control method without arguments. The first string is the name for
    // action(), the last the method sent to the control; they may differ, as "back" and
    // "bumpBackward" do.
    const struct {
        const char* name;
        QString text;
        QIcon icon;
        QList<QKeySequence> keys;
        const char* method;
    } transport[] = {
        { "stop", tr("Stop"), s->standardIcon(QStyle::SP_MediaStop), { Qt::Key_S, Qt::Key_MediaStop }, "stop" },
        { "previous", tr("Previous"), s->standardIcon(QStyle::SP_MediaSkipBackward),
          { Qt::Key_PageUp, Qt::Key_MediaPrevious }, "gotoPrevious" },
        { "next", tr("Next"), s->standardIcon(QStyle::SP_MediaSkipForward), { Qt::Key_PageDown, Qt::Key_MediaNext },
          "gotoNext" },
        { "back", tr("Back 5 s"), s->standardIcon(QStyle::SP_MediaSeekBackward), { Qt::Key_Left }, "bumpBackward" },
        { "forward", tr("Forward 10 s"), s->standardIcon(QStyle::SP_MediaSeekForward), { Qt::Key_Right },
          "bumpForward" },
        { "zoomIn", tr("Zoom in"), QIcon::fromTheme(QStringLiteral("zoom-in")),
          { Qt::Key_Plus, Qt::Key_Equal, QKeySequence::ZoomIn }, "zoomIn" },
        { "zoomOut", tr("Zoom out"), QIcon::fromTheme(QStringLiteral("zoom-out")),
          { Qt::Key_Minus, QKeySequence::ZoomOut }, "zoomOut" },
    };
    for (const auto& t : transport) {
        QAction* a = makeAction(QLatin1String(t.name), t.text, t.icon, t.keys);
        // Captured by value, because the lambda outlives this table.
        const QString method = QLatin1String(t.method);
        connect(a, &QAction::triggered, this, [this, method] { call(method); });
    }

    connect(makeAction(QStringLiteral("addFiles"), tr("Add files…"), s->standardIcon(QStyle::SP_DialogOpenButton),
                       { QKeySequence::Open }),
            &QAction::triggered, this, &PlayerWindow::addFiles);
    connect(makeAction(QStringLiteral("addUrl"), tr("Add URL…"), QIcon(), { Qt::CTRL | Qt::Key_L }),
            &QAction::triggered, this, &PlayerWindow::addUrl);
    connect(makeAction(QStringLiteral("remove"), tr("Remove"), QIcon(), { QKeySequence::Delete }),
            &QAction::triggered, this, &PlayerWindow::removeSelected);
    // Quitting closes the window, so it passes through closeEvent() and stops the control like any
    // other way of closing.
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
    // The order here is the order in both the menu and the toolbar. Each name must be one given in
    // buildActions().
    for (const char* name : { "previous", "playPause", "stop", "next", "back", "forward" }) {
        playback->addAction(action(QLatin1String(name)));
        bar->addAction(action(QLatin1String(name)));
    }
    bar->addSeparator();
    for (const char* name : { "zoomIn", "zoomOut" }) {
        view->addAction(action(QLatin1String(name)));
        bar->addAction(action(QLatin1String(name)));
    }
    playback->addSeparator();
    for (QAction* a : m_events->actions())
        playback->addAction(a);
    menuBar()->addMenu(tr("&Help"))->addAction(action(QStringLiteral("keys")));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // Without a widget from the control the window is still built, with the side panels alone.
    if (m_controlWidget) {
        m_controlWidget->setMinimumSize(320, 160);
        m_controlWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The splitter becomes the widget's parent, which is why giveBackControl() has to detach
        // it before the window's children are deleted.
        splitter->addWidget(m_controlWidget);
        m_controlWidget->show();
    }

    auto* panel = new QWidget(splitter);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 0, 0, 0);
    auto* heading = new QLabel(tr("Playlist (double-click to play, drop files here)"), panel);
    heading->setWordWrap(true);
    column->addWidget(heading);
    m_playlist = new QListWidget(panel);
    m_playlist->setObjectName(QStringLiteral("playlist"));
    // Several rows can be selected, and removeSelected() handles them all at once.
    m_playlist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_playlist, &QListWidget::itemActivated, this, &PlayerWindow::playItem);
    column->addWidget(m_playlist, 1);
    auto* buttons = new QHBoxLayout;
    for (const char* name : { "addFiles", "addUrl", "remove" }) {
        auto* b = new QPushButton(panel);
        QAction* a = action(QLatin1String(name));
        b->setText(a->text());
        b->setToolTip(a->toolTip());
        // A click leaves the keyboard focus where it was, for instance in the playlist.
        b->setFocusPolicy(Qt::NoFocus);
        // The button triggers the action instead of calling the slot, so menu, key and button
        // share one path.
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The side panels, one above the other; each can be hidden so that
    // the waveform has the width.
    auto* side = new QSplitter(Qt::Vertical, splitter);
    // This moves the panel from the outer splitter, its first parent, into the side column.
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
        // Connected before the lambda below, and Qt runs slots in the order of connection: the
        // panel has already changed when the lambda looks at it.
        connect(a, &QAction::toggled, target, &QWidget::setVisible);
        connect(a, &QAction::toggled, side, [side] {
            // Both hidden, the side column goes too.
            bool any = false;
            // isHidden() tells whether the panel itself was hidden. isVisible() would also be
            // false while the column around it is hidden, so showing a panel again could never
            // bring the column back.
            for (int i = 0; i < side->count(); ++i)
                any = any || !side->widget(i)->isHidden();
            // With only the playlist hidden, the event panel keeps the column up. With both hidden
            // it goes, and switching either on again brings it back.
            side->setVisible(any);
        });
        view->addAction(a);
    }

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setText(QStringLiteral("0:00:00.000 / 0:00:00.000"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("download"));
    m_progress->setMaximumWidth(220);
    m_progress->setTextVisible(true);
    // Stays out of sight until onDownloading() has a transfer to show.
    m_progress->hide();
    // Permanent widgets keep their place on the right while showMessage() changes the text on the
    // left.
    statusBar()->addPermanentWidget(m_events->statusLabel());
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_time);
}

void PlayerWindow::call(const QString& method, const QVariantList& args)
{
    // The caller does not learn of a failure; only the status bar does. The message leaves
    // m_lastStatus alone, so statusText() still gives the control's own last text.
    const ControlHost::Result r = m_control.call(method, args);
    if (!r.ok())
        statusBar()->showMessage(tr("%1 failed: %2").arg(method, resultText(r.hr)));
}

QStringList PlayerWindow::playlistUrls() const
{
    QStringList urls;
    // Read from the stored URLs in row order, not from the shortened names on display.
    for (int i = 0; i < m_playlist->count(); ++i)
        urls.append(m_playlist->item(i)->data(urlRole).toString());
    return urls;
}

void PlayerWindow::addRecordings(const QStringList& recordings, bool playFirst)
{
    QString first;
    for (const QString& r : recordings) {
        // Converted before the comparison and the call, so that the rows, the duplicate check and
        // the control all use one form of the URL.
        const QString url = Locations::recordingUrl(r);
        // Taken before the duplicate check: with playFirst, a recording that is already in the
        // list is still the one to be played.
        if (first.isEmpty())
            first = url;
        // The control ignores a URL it has; so does its mirror.
        if (playlistUrls().contains(url))
            continue;
        auto* item = new QListWidgetItem(displayName(url));
        item->setData(urlRole, url);
        item->setToolTip(url);
        // The list takes ownership of the item. The row is added before the control is called, so
        // that events raised during the call find it and markCurrent() can set it in bold.
        m_playlist->addItem(item);
        // A local file is read to its end inside this call.
        call(QStringLiteral("add"), { url });
    }
    // Adding to an empty list may already have started the first recording and set m_current, and
    // then no second request is needed. If c.ogg is current and a.ogg and b.ogg are dropped, a.ogg
    // differs from it and is requested.
    if (playFirst && !first.isEmpty() && first != m_current)
        call(QStringLiteral("gotoItem"), { first });
}

void PlayerWindow::addFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Add recordings"), QString(),
                                                            tr("Call recordings (*.ogg *.oga);;All files (*)"));
    // A cancelled dialog gives an empty list, which adds nothing. Unlike a drop, this does not ask
    // for the first file to be played.
    addRecordings(files);
}

void PlayerWindow::addUrl()
{
    bool ok = false;
    const QString url = QInputDialog::getText(this, tr("Add URL"), tr("Recording URL (http://, https:// or a file):"),
                                              QLineEdit::Normal, QString(), &ok)
                            .trimmed();
    // Cancelling and entering only spaces both end here without a change; the text was trimmed
    // above.
    if (ok && !url.isEmpty())
        addRecordings({ url });
}

void PlayerWindow::removeSelected()
{
    // A list of pointers of its own, so deleting rows in the loop does not disturb the iteration.
    const QList<QListWidgetItem*> selected = m_playlist->selectedItems();
    for (QListWidgetItem* item : selected) {
        // Copied out first, because the item is gone by the time the control is told. Deleting an
        // item also takes its row out of the list.
        const QString url = item->data(urlRole).toString();
        delete item;
        call(QStringLiteral("remove"), { url });
    }
    // Removing may have changed the control's current item, so it is asked for and the marks are
    // drawn again.
    markCurrent(m_control.get(QStringLiteral("currentItem")).value.toString());
}

void PlayerWindow::playItem(QListWidgetItem* item)
{
    if (item)
        call(QStringLiteral("gotoItem"), { item->data(urlRole).toString() });
}

void PlayerWindow::togglePlay()
{
    // m_playing is not flipped here. It changes when the control reports nowPlaying or paused, so
    // a command that fails leaves the button as it was.
    call(m_playing ? QStringLiteral("pause") : QStringLiteral("play"));
}

void PlayerWindow::setPlaying(bool playing)
{
    // The one place that changes m_playing, so that text, icon and tooltip of the button stay in
    // step with it.
    m_playing = playing;
    m_playPause->setText(playing ? tr("Pause") : tr("Play"));
    m_playPause->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    // makeAction() set a fixed tooltip that does not follow the text, so it is built anew: "Pause
    // (Space)" while playing.
    m_playPause->setToolTip(QStringLiteral("%1 (%2)").arg(m_playPause->text(), tr("Space")));
}

void PlayerWindow::markCurrent(const QString& url)
{
    // An empty URL keeps the previous current item, so a stopped recording stays marked and in the
    // title.
    if (!url.isEmpty())
        m_current = url;
    // Every row is set again, which also takes the bold font and icon off the row that was current
    // before.
    for (int i = 0; i < m_playlist->count(); ++i) {
        QListWidgetItem* item = m_playlist->item(i);
        const bool current = item->data(urlRole).toString() == m_current;
        QFont font = item->font();
        font.setBold(current);
        item->setFont(font);
        item->setIcon(current ? style()->standardIcon(QStyle::SP_MediaPlay) : QIcon());
    }
    // The title uses the short name, as in "a.ogg — Sonatrix".
    setWindowTitle(m_current.isEmpty() ? QStringLiteral("Sonatrix")
                                       : QStringLiteral("%1 — Sonatrix").arg(displayName(m_current)));
}

QString PlayerWindow::timeText() const
{
    return m_time->text();
}

void PlayerWindow::onControlEvent(const QString& name, const QVariantList& args)
{
    // The navigator gets every event first, before the early return for "init" below. Missing
    // arguments are harmless in this function, since value() then gives an invalid QVariant that
    // reads as an empty string or 0.
    m_events->onControlEvent(name, args);
    if (name == u"nowPlaying") {
        const QString url = args.value(0).toString();
        // An empty item is the control stopping; it keeps its current item.
        setPlaying(!url.isEmpty());
        markCurrent(url);
        // Once sound plays, the share of audio needed to start no longer matters; -1 means there
        // is none to show.
        if (m_playing)
            m_buffering = -1;
    } else if (name == u"paused") {
        setPlaying(false);
    } else if (name == u"playTime") {
        m_time->setText(QStringLiteral("%1 / %2").arg(args.value(0).toString(), args.value(1).toString()));
    } else if (name == u"downloading") {
        onDownloading(args.value(0).toString(), args.value(1).toString(), args.value(2).toInt());
    } else if (name == u"status") {
        // The control saying it is ready would only cover the key hint.
        if (args.value(0).toString() == u"init")
            return;
        m_lastStatus = args.value(0).toString();
        statusBar()->showMessage(m_lastStatus);
        // Playback did not start, so the button must offer Play again. The comparison is with the
        // control's exact text and breaks if that is reworded.
        if (m_lastStatus == u"Failed to start sound device")
            setPlaying(false);
    }
}

void PlayerWindow::onDownloading(const QString& item, const QString& status, int percent)
{
    Q_UNUSED(item);
    if (status == u"complete") {
        // The range is left as it was; the next "downloading" or "streaming" report sets it again.
        m_progress->hide();
        m_buffering = -1;
        return;
    }
    // The bar is the transfer's; how much of the audio needed to start is
    // there rides along in its text, rather than making the bar jump.
    if (status == u"buffering")
        m_buffering = percent;
    else if (status == u"streaming")
        m_progress->setRange(0, 0); // no size known: a busy bar
    else if (status == u"downloading") {
        m_progress->setRange(0, 100);
        // QProgressBar ignores a value outside its range, so a percent of 104 would leave the bar
        // where it was; clamped, it shows 100.
        m_progress->setValue(std::clamp(percent, 0, 100));
    }
    // The bar's range remembers the kind of transfer. A "buffering" report does not touch the
    // range, so the text keeps the kind set by the last report that did.
    const bool streaming = m_progress->maximum() == 0;
    // The progress bar fills in %p itself. At 25 percent with 40 percent buffered, the download
    // text reads "Downloading 25%, buffering 40%".
    QString text = streaming ? tr("Streaming") : tr("Downloading %p%");
    if (m_buffering >= 0 && !m_playing)
        text += tr(", buffering %1%").arg(std::min(m_buffering, 100));
    m_progress->setFormat(text);
    m_progress->show();
}

void PlayerWindow::showKeys()
{
    // This text is written by hand, not taken from the actions: a shortcut changed in
    // buildActions() or in the event navigator must be changed here too.
    QMessageBox::information(this, tr("Keys"),
                             tr("Space\tplay / pause\n"
                                "S\tstop\n"
                                "Left\t5 seconds back\n"
                                "Right\t10 seconds forward\n"
                                "Page Up\tprevious recording\n"
                                "Page Down\tnext recording\n"
                                "+ / -\tzoom in / out\n"
                                "N / P\tnext / previous event (also Ctrl+Right / Ctrl+Left)\n"
                                "Ctrl+G\tgo to a time (1:02:03.5, 75, -10)\n"
                                "Ctrl+Shift+C\tcopy the play position\n"
                                "Ctrl+O\tadd files\n"
                                "Ctrl+L\tadd a URL\n"
                                "Delete\tremove the selected recordings\n\n"
                                "Click the waveform to jump there while playing; drop files on "
                                "the window to add and play them."));
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers no drop to a widget that refused the drag. Only the presence of URLs is checked,
    // not whether they lead to recordings.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event)
{
    QStringList recordings;
    // Local files go on as plain paths and everything else as URL text; addRecordings() accepts
    // both and converts them.
    for (const QUrl& url : event->mimeData()->urls())
        recordings.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (recordings.isEmpty())
        return;
    event->acceptProposedAction();
    // A drop means play now: the first dropped recording is requested even while another one is
    // playing.
    addRecordings(recordings, true);
}

void PlayerWindow::closeEvent(QCloseEvent* event)
{
    // The control outlives the window and could play on after it has closed, so it is stopped
    // first.
    call(QStringLiteral("stop"));
    QMainWindow::closeEvent(event);
}
