/*
 * Builds the player's main window around a control it does not own, and keeps menus, toolbars,
 * panels and status bar in step with that control. Commands go from a key, menu or button through
 * a QAction to the control. What happened comes back as the control's signals, which the handlers
 * near the end pass on to the playlist, the title, the mixer and the status bar. Two URLs decide
 * what such an event may change: m_current, the item shown as current, and m_downloading, the one
 * whose transfer is being followed. Construction runs in a fixed order, because later steps look
 * up or connect what earlier ones made.
 */
#include "app/window/PlayerWindow.h"

#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "app/host/ResultText.h"
#include "app/window/EventListPanel.h"
#include "app/window/EventNavigator.h"
#include "app/window/FocusKeeper.h"
#include "app/window/KeyMap.h"
#include "app/window/LegMixerPanel.h"
#include "app/window/MeasuresPanel.h"
#include "app/window/TranscriptView.h"
#include "app/window/WordsPanel.h"
#include "app/window/NoteEditor.h"
#include "app/window/NotesList.h"
#include "app/window/NotesPanel.h"
#include "app/window/SelectionBar.h"
#include "app/window/ListeningControls.h"
#include "app/window/PaletteIcons.h"
#include "app/window/PlayerStatusBar.h"
#include "app/window/PlaylistPanel.h"
#include "app/window/ResumePositions.h"
#include "app/window/SeekAccumulator.h"
#include "app/window/TimeJumpDialog.h"
#include "app/window/WindowSettings.h"
#include "plot/PlotPalette.h"
#include "plot/TimeText.h"
#include "sonatrix/SonatrixConstants.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// Which drawn icon an action wears, kept on the action for a palette change.
constexpr char iconProperty[] = "paletteIcon";

// Notes the kind only and leaves the visible icon as it is. The drawing is done by applyIcons, or
// by the caller itself, as in updatePlayAction.
void setIconKind(QAction* a, PaletteIcons::Kind kind)
{
    a->setProperty(iconProperty, int(kind));
}

} // namespace

PlayerWindow::PlayerWindow(ControlHost& control, QWidget* parent)
    : QMainWindow(parent)
    , m_control(control)
    , m_controlWidget(control.widget())
{
    setWindowTitle(QStringLiteral("Sonatrix"));
    setAcceptDrops(true);
    m_seeks = new SeekAccumulator(this);
    // The in-process seek takes the whole sum in milliseconds. If it reports failure, the control
    // is bumped once in the direction of the sum; the size of that jump is then the control's own
    // and not deltaMs.
    connect(m_seeks, &SeekAccumulator::seek, this, [this](int deltaMs) {
        if (!m_control.inProcess().seekBy(deltaMs))
            deltaMs > 0 ? m_control.bumpForward() : m_control.bumpBackward();
    });
    // Must come before buildWindow, which fetches these actions by object name and uses the
    // pointers at once.
    buildActions();
    // The callback returns the position in seconds that was really asked for. With 12345 ms the
    // in-process seek gives 12.345; the control's own seek takes whole seconds, so the integer
    // division makes it 12 and 12.0 is returned.
    m_events = new EventNavigator(this, m_control, [this](int ms) {
        // To the millisecond where the control is in this process.
        if (m_control.inProcess().seekMilliseconds(ms))
            return ms / 1000.0;
        m_control.seek(ms / 1000);
        return double(ms / 1000);
    });
    // Takes the panel, the actions and the status label from m_events, and creates m_status and
    // m_mixer, which the connections and handlers below need.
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
    // The play button follows the state that the status bar derives from the control's events, not
    // the click that asked for it.
    connect(m_status, &PlayerStatusBar::stateChanged, this, &PlayerWindow::updatePlayAction);
    // Beyond the control's own axis, cursor and scrollbar: a time axis,
    // the lanes' labels, and the text of an event marker under the pointer.
    m_control.setDrawFlags(SONATRIX_DRAW_AXIS | SONATRIX_DRAW_LEGEND | SONATRIX_DRAW_CURSOR
                           | SONATRIX_DRAW_DOMAIN_LABEL | SONATRIX_DRAW_SCROLLBAR | SONATRIX_DRAW_TOOLTIPS);
    m_control.setDomainLabel(tr("Time"));
    applyLook();
    // The wheel zooms, a drag selects.
    m_control.setControlFlags(SONATRIX_CONTROL_ZOOM | SONATRIX_CONTROL_HIGHLIGHT);
    // Checks the action and puts the control into the same mode, without the notice that goes with
    // a choice made by the user.
    setRepeatMode(action(QStringLiteral("repeatNone")), false);
    // A recording that cannot be played is marked and passed over: the
    // queue goes on to the next one in every repeat mode.
    m_control.inProcess().setSkipFailedItems(true);
    statusBar()->showMessage(tr("%1 plays and pauses, %2 and %3 seek, %4 and %5 zoom; %6 lists the keys")
                                 .arg(KeyMap::keyText(u"playPause"), KeyMap::keyText(u"back"),
                                      KeyMap::keyText(u"forward"), KeyMap::keyText(u"zoomIn"),
                                      KeyMap::keyText(u"zoomOut"), KeyMap::keyText(u"keys")));
    // Fits a small screen at a large scale (1280 x 800 at 150% is 853 x 533).
    QSize size(1000, 520);
    // boundedTo takes the smaller value in each direction. With 853 x 533 available, nine tenths
    // are 768 x 480, so 1000 x 520 becomes 768 x 480; a large screen leaves the default as it is.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
    // Comes after resize, so that the default size cannot overwrite what is restored here.
    WindowSettings::restore({ this, m_splitter, m_side, m_listening, m_mixer });
    // A bar too long for the window hides its end behind a button of its own.
    for (QToolBar* bar : { m_transport, m_mixer->parentWidget() ? qobject_cast<QToolBar*>(m_mixer->parentWidget()) : nullptr }) {
        // This is the object name Qt gives a toolbar's extension button internally. It is not a
        // documented interface, so a bar without such a child is passed over.
        if (auto* more = bar ? bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")) : nullptr) {
            more->setAccessibleName(tr("More of %1").arg(bar->windowTitle()));
            more->setFocusPolicy(Qt::TabFocus);
            // The transport bar is visited before the volumes bar, and tabOrder counts on that: it
            // places the first entry after the transport's buttons and the others at the very end.
            m_overflow.append(more);
        }
    }
    m_focus = new FocusKeeper(this, m_controlWidget);
    // Asked for only now, because the list takes in m_overflow as well as the panels' widgets. Qt
    // links the chain pair by pair: for A, B, C the loop sets A to B and then B to C, and another
    // sequence could undo a link already made.
    const QList<QWidget*> order = tabOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Lists the widgets in the order Tab visits them. The control's widget, m_notes and m_words are
// tested for null; the other members are used as they are, so this can run only after buildWindow.
QList<QWidget*> PlayerWindow::tabOrder() const
{
    // The transport first, then the waveform it drives, the panels beside
    // it, and the volumes below.
    QList<QWidget*> order;
    for (QAction* a : m_transport->actions()) {
        // A toolbar separator has a widget too, so testing for null is not enough to leave it out.
        if (QWidget* w = m_transport->widgetForAction(a); w && !a->isSeparator())
            order.append(w);
    }
    if (!m_overflow.isEmpty())
        order.append(m_overflow.first());
    if (m_controlWidget)
        order.append(m_controlWidget);
    order.append(m_playlist);
    order.append(m_playlistButtons);
    order.append(m_events->panel()->filterBox());
    order.append(m_events->panel()->list());
    if (m_notes)
        order << m_notes->selectionBar()->fromField() << m_notes->selectionBar()->toField()
              << m_notes->editor()->textField() << m_notes->editor()->tagField() << m_notes->tagFilter()
              << m_notes->list();
    if (m_words)
        order << m_words->searchBox() << m_words->hitList() << static_cast<QWidget*>(m_words->view());
    order.append(m_resume->offer());
    order.append(m_mixer->tabOrder());
    // The extension buttons after the first; mid(1) gives an empty list when there are fewer than
    // two.
    order.append(m_overflow.mid(1));
    return order;
}

void PlayerWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns. Sizes
    // and focus then stay as the user left them.
    if (event->spontaneous())
        return;
    // Only the first show restores the panels. Doing it at a later one would throw away sizes the
    // user has changed since; the focus, in contrast, goes home at each show the program makes.
    if (!m_shown) {
        m_shown = true;
        // Laid out at its size by now: the panels' sizes read as they were.
        WindowSettings::restorePanels({ this, m_splitter, m_side, m_listening, m_mixer });
    }
    // The keys work from the first second: the waveform has them.
    if (m_focus)
        m_focus->goHome();
}

// Redraws each action below the window that carries a kind. An action without the property yields
// an invalid QVariant and keeps the icon it has. The kind has to be kept up to date on the action,
// or a palette change would bring back an old picture.
void PlayerWindow::applyIcons()
{
    for (QAction* a : findChildren<QAction*>()) {
        const QVariant kind = a->property(iconProperty);
        if (kind.isValid())
            a->setIcon(PaletteIcons::icon(PaletteIcons::Kind(kind.toInt()), palette()));
    }
}

// The control receives its colours as fixed names, so they have to be handed over again whenever
// the palette changes, not just at construction.
void PlayerWindow::applyLook()
{
    const PlotPalette look = PlotPalette::standard(palette());
    m_control.setWavformColor(look.firstLeg.name());
    m_control.setCanvasColor(look.canvas.name());
}

void PlayerWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyLook();
        applyIcons();
    }
}

// Both steps need the child widgets alive, so they are done here and not left to the base class,
// whose destructor deletes the children. After a normal close the settings are already stored and
// only the control's widget remains to be given back.
PlayerWindow::~PlayerWindow()
{
    saveSettings();
    giveBackControl();
}

// Both closeEvent and the destructor come here. The flag lets the first call win, so what was
// stored while the control was still running is not replaced by its state after stop.
void PlayerWindow::saveSettings()
{
    if (m_settingsSaved)
        return;
    m_settingsSaved = true;
    WindowSettings::save({ this, m_splitter, m_side, m_listening, m_mixer });
    m_resume->save();
}

void PlayerWindow::giveBackControl()
{
    // The control deletes its widget with its last reference; the window
    // must not delete it with its children.
    if (m_controlWidget && m_controlWidget->parent()) {
        // A widget without a parent is a window of its own, so it is hidden before it is detached.
        // Once the parent is gone, another call finds nothing to do.
        m_controlWidget->hide();
        m_controlWidget->setParent(nullptr);
    }
}

// Gives null for a name that no action carries. buildWindow and setSkipStep use the result
// untested, so the names they ask for have to match those made through KeyMap::makeAction.
QAction* PlayerWindow::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

// Makes and connects the actions; menus and toolbars get them later. The lambdas may name members
// such as m_events and m_status that do not exist yet, because they read them only when an action
// is triggered.
void PlayerWindow::buildActions()
{
    using Icon = PaletteIcons::Kind;
    m_playPause = KeyMap::makeAction(this, u"playPause");
    setIconKind(m_playPause, Icon::Play);
    connect(m_playPause, &QAction::triggered, this, &PlayerWindow::togglePlay);

    const struct {
        const char* name;
        Icon icon;
        bool (ControlClient::*method)();
    } transport[] = {
        { "stop", Icon::Stop, &ControlClient::stop },
        { "previous", Icon::Previous, &ControlClient::gotoPrevious },
        { "next", Icon::Next, &ControlClient::gotoNext },
        { "zoomIn", Icon::ZoomIn, &ControlClient::zoomIn },
        { "zoomOut", Icon::ZoomOut, &ControlClient::zoomOut },
    };
    for (const auto& t : transport) {
        QAction* a = KeyMap::makeAction(this, QLatin1String(t.name));
        setIconKind(a, t.icon);
        // Copied because t refers to a local table that is gone by the time the action fires.
        const auto method = t.method;
        connect(a, &QAction::triggered, this, [this, method] { (m_control.*method)(); });
    }

    // Each press counts; a burst of them is one seek by their sum.
    QAction* back = KeyMap::makeAction(this, u"back");
    setIconKind(back, Icon::Back);
    // The step is read at the press, not captured here, so a new choice under Skip steps counts
    // from the next press on: with 5 s each press adds -5000 ms, and three quick ones can become a
    // single seek of -15000.
    connect(back, &QAction::triggered, this, [this] { m_seeks->add(-m_backStep * 1000); });
    QAction* forward = KeyMap::makeAction(this, u"forward");
    setIconKind(forward, Icon::Forward);
    connect(forward, &QAction::triggered, this, [this] { m_seeks->add(m_forwardStep * 1000); });
    connect(KeyMap::makeAction(this, u"goToTime"), &QAction::triggered, this, &PlayerWindow::goToTime);
    QAction* fit = KeyMap::makeAction(this, u"fit");
    setIconKind(fit, Icon::Fit);
    connect(fit, &QAction::triggered, this, [this] { m_control.inProcess().fitWholeCall(); });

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
        // The mode travels with the action; setRepeatMode reads it back from there and casts it to
        // the enum.
        a->setData(int(r.mode));
        m_repeat->addAction(a);
    }
    // triggered reports a user's choice and not a setChecked from code, so setRepeatMode can check
    // the action itself without being called a second time.
    connect(m_repeat, &QActionGroup::triggered, this, [this](QAction* a) { setRepeatMode(a); });
    connect(KeyMap::makeAction(this, u"repeatCycle"), &QAction::triggered, this, [this] {
        const QList<QAction*> modes = m_repeat->actions();
        const qsizetype at = modes.indexOf(m_repeat->checkedAction());
        // Wraps around: from the last of the three modes, (2 + 1) % 3 is 0, the first. If none
        // were checked, indexOf would give -1, which also leads to the first.
        setRepeatMode(modes.at((at + 1) % modes.size()));
    });

    QAction* addFiles = KeyMap::makeAction(this, u"addFiles");
    setIconKind(addFiles, Icon::Open);
    connect(addFiles, &QAction::triggered, this, &PlayerWindow::addFiles);
    connect(KeyMap::makeAction(this, u"addUrl"), &QAction::triggered, this, &PlayerWindow::addUrl);
    connect(KeyMap::makeAction(this, u"remove"), &QAction::triggered, this, &PlayerWindow::removeSelected);
    connect(KeyMap::makeAction(this, u"quit"), &QAction::triggered, this, &QWidget::close);
    connect(KeyMap::makeAction(this, u"keys"), &QAction::triggered, this, &PlayerWindow::showKeys);

    connect(KeyMap::makeAction(this, u"selectionStart"), &QAction::triggered, this, [this] { setSelectionEnd(true); });
    connect(KeyMap::makeAction(this, u"selectionEnd"), &QAction::triggered, this, [this] { setSelectionEnd(false); });
    // The sign picks the end that moves: -1.0 takes the start one second earlier, and 1.0 on the
    // next line takes the end one second later.
    connect(KeyMap::makeAction(this, u"selectionEarlier"), &QAction::triggered, this, [this] { moveSelectionEnd(-1.0); });
    connect(KeyMap::makeAction(this, u"selectionLater"), &QAction::triggered, this, [this] { moveSelectionEnd(1.0); });
    // Up to here the kinds have only been noted; this draws them all in one go.
    applyIcons();
}

// Puts menus, toolbars, splitters and panels together from the actions made before. The sequence
// of the addMenu calls is the sequence on the menu bar, apart from Words, which is inserted
// further down.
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
    QToolBar* bar = m_transport = addToolBar(tr("Transport"));
    // QMainWindow::saveState tells toolbars apart by object name, so a stored layout fits only as
    // long as the name stays the same.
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
    playback->addSeparator();
    // Placed after Back and Forward are on the toolbar, so that setSkipStep finds their buttons,
    // and before the loop below, which copies the finished texts and tooltips, amounts included,
    // for screen readers.
    buildSkipSteps(playback->addMenu(tr("Skip steps")));
    bar->addSeparator();
    for (const char* name : { "zoomIn", "zoomOut", "fit" }) {
        view->addAction(action(QLatin1String(name)));
        bar->addAction(action(QLatin1String(name)));
    }
    // Tab reaches the buttons; a click leaves the keyboard where it was.
    for (QAction* a : bar->actions()) {
        if (QWidget* w = bar->widgetForAction(a)) {
            w->setFocusPolicy(Qt::TabFocus);
            w->setAccessibleName(a->text());
            w->setAccessibleDescription(a->toolTip());
        }
    }
    m_listening = new ListeningControls(m_control, this);
    auto* notes = new NotesPanel(m_control, this);
    m_notes = notes;
    menuBar()->addMenu(tr("&Notes"))->addActions(notes->noteActions() + notes->fileActions());
    QToolBar* mixer = new QToolBar(tr("Volumes"), this);
    mixer->setObjectName(QStringLiteral("volumes"));
    mixer->setMovable(false);
    // The panel has to stay a direct child of the toolbar: the constructor gets from m_mixer back
    // to its bar through parentWidget.
    m_mixer = new LegMixerPanel(m_control, mixer);
    mixer->addWidget(m_mixer);
    addToolBar(Qt::BottomToolBarArea, mixer);
    QMenu* volumes = menuBar()->addMenu(tr("&Volumes"));
    // Each entry makes its change first and then builds the notice from what the control or the
    // mixer says afterwards. The message thus tells the resulting state, not the key pressed. Legs
    // count from 0 in the code and from 1 in the texts.
    const struct {
        const char* name;
        std::function<QString()> act;
    } volumeKeys[] = {
        { "volumeUp", [this] { m_mixer->stepMaster(1); return tr("Volume %1%").arg(m_control.volume()); } },
        { "volumeDown", [this] { m_mixer->stepMaster(-1); return tr("Volume %1%").arg(m_control.volume()); } },
        { "muteLeg1", [this] { m_mixer->toggleMute(0); return m_mixer->mute(0)->isChecked() ? tr("Leg 1 muted") : tr("Leg 1 heard"); } },
        { "muteLeg2", [this] { m_mixer->toggleMute(1); return m_mixer->mute(1)->isChecked() ? tr("Leg 2 muted") : tr("Leg 2 heard"); } },
    };
    for (const auto& v : volumeKeys) {
        QAction* a = KeyMap::makeAction(this, QLatin1String(v.name));
        volumes->addAction(a);
        // act is copied into the lambda because the table is local. m_status is created further
        // down and is read only when the key is used.
        connect(a, &QAction::triggered, this, [this, act = v.act] { m_status->notify(act()); });
    }
    menuBar()->addMenu(tr("&Help"))->addAction(action(QStringLiteral("keys")));

    auto* splitter = m_splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("panels"));
    if (m_controlWidget) {
        m_controlWidget->setMinimumSize(320, 160);
        m_controlWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Adding it to the splitter makes the control's widget a child of this window, which would
        // then delete it along with the others; giveBackControl undoes this in time.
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
    m_playlist->setAccessibleName(tr("Playlist"));
    m_playlist->setAccessibleDescription(tr("The recordings to review; Enter or a double-click plays one, Delete removes the selected ones"));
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
        b->setAccessibleName(a->text());
        // Tab reaches them; a click leaves the keyboard where it was.
        b->setFocusPolicy(Qt::TabFocus);
        m_playlistButtons.append(b);
        // The button triggers the action instead of calling a slot of its own, so button, menu
        // entry and key share one path.
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The side panels, one above the other; each can be hidden so that
    // the waveform has the width.
    auto* side = m_side = new QSplitter(Qt::Vertical, splitter);
    side->setObjectName(QStringLiteral("sidePanels"));
    // The playlist panel began as a child of the outer splitter; this moves it into the side
    // column.
    side->addWidget(panel);
    side->addWidget(m_events->panel());
    auto* measures = new MeasuresPanel(m_control, this, side);
    side->addWidget(measures);
    side->addWidget(notes);
    playback->addActions(measures->stepActions());
    view->addAction(measures->laneAction());
    auto* words = new WordsPanel(m_control, this, side);
    m_words = words;
    side->addWidget(words);
    auto* wordsMenu = new QMenu(tr("&Words"), this);
    wordsMenu->addActions(words->actions());
    // The last menu at this point is Help, so Words goes in before it and Help stays at the end.
    menuBar()->insertMenu(menuBar()->actions().constLast(), wordsMenu);
    side->setMinimumWidth(160);
    // On a small screen (1280 x 800 at 150% is 853 x 533) the panels give
    // up height rather than the window growing taller than the screen: each
    // can be squeezed to a few lines, and the splitter's handles give the
    // room back.
    for (int i = 0; i < side->count(); ++i)
        side->widget(i)->setMinimumHeight(std::min(side->widget(i)->minimumSizeHint().height(), 48));
    splitter->addWidget(side);
    // With the control's widget present, index 0 is the waveform and index 1 the side column. The
    // sizes set below work as a ratio, since QSplitter scales them to the width it really has.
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
        { "showWords", tr("Words panel"), words },
        { "showNotes", tr("Notes panel"), notes },
    };
    for (const auto& p : panels) {
        auto* a = new QAction(p.text, this);
        a->setObjectName(QLatin1String(p.name));
        a->setCheckable(true);
        a->setChecked(true);
        QWidget* target = p.panel;
        connect(a, &QAction::toggled, target, &QWidget::setVisible);
        // Connected after setVisible on the same signal. Qt calls slots in the order of
        // connection, so the count below already sees the panel's new state.
        connect(a, &QAction::toggled, side, [side] {
            // Both hidden, the side column goes too.
            bool any = false;
            // isHidden tells whether the panel itself was hidden. isVisible would also be false
            // for every panel inside a hidden column, and the column could then never come back:
            // with all hidden, showing Notes makes just that one not hidden, and the column
            // returns with it.
            for (int i = 0; i < side->count(); ++i)
                any = any || !side->widget(i)->isHidden();
            side->setVisible(any);
        });
        view->addAction(a);
    }

    m_status = new PlayerStatusBar(statusBar());
    m_resume = new ResumePositions(m_control, statusBar(), this);
    connect(KeyMap::makeAction(this, u"resume"), &QAction::triggered, this, [this] {
        if (!m_resume->resume())
            m_status->notify(tr("No place to resume in this recording"));
    });
    statusBar()->addPermanentWidget(m_events->statusLabel());
    connect(m_events, &EventNavigator::positionCopied, this,
            [this](const QString& text) { m_status->notify(tr("Copied %1").arg(text)); });
}

QStringList PlayerWindow::playlistUrls() const
{
    return m_playlist->urls();
}

// Adds to the panel first and to the control second, because onDownloading and onNowPlaying drop
// events for items the panel does not contain. first is noted before the test for duplicates:
// given A, already listed, and B, only B is added, yet with playFirst the control goes to A,
// unless A is already current.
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
    // A cancelled dialog gives an empty list, for which addRecordings does nothing.
    addRecordings(files);
}

void PlayerWindow::addUrl()
{
    bool ok = false;
    const QString url = QInputDialog::getText(this, tr("Add URL"), tr("Recording URL (http://, https:// or a file):"),
                                              QLineEdit::Normal, QString(), &ok)
                            .trimmed();
    // Cancelling, or entering nothing but blanks, adds nothing.
    if (ok && !url.isEmpty())
        addRecordings({ url });
}

void PlayerWindow::removeSelected()
{
    // takeSelected removes the rows and hands back their URLs. Events still on their way for them
    // then fail the contains test in the handlers.
    for (const QString& url : m_playlist->takeSelected())
        m_control.remove(url);
    // Removing the current item leaves none.
    m_current = m_control.currentItem();
    if (m_current.isEmpty())
        m_status->startItem();
    // m_current was assigned directly above because markCurrent ignores an empty URL and would
    // hold on to the removed item. Here the call brings playlist, title and navigator into line
    // with it, empty or not.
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

// The last lasting message; a passing word given through notify does not appear here.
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

// Pauses only in the state Playing. In each other state, Buffering and Waiting included, the key
// asks the control to play.
void PlayerWindow::togglePlay()
{
    isPlaying() ? m_control.pause() : m_control.play();
}

void PlayerWindow::updatePlayAction()
{
    const bool playing = isPlaying();
    m_playPause->setText(playing ? tr("Pause") : tr("Play"));
    // The kind is noted for the next palette change and the icon is drawn right away on the next
    // line; with only one of the two, the picture would be wrong either later or now.
    setIconKind(m_playPause, playing ? PaletteIcons::Kind::Pause : PaletteIcons::Kind::Play);
    m_playPause->setIcon(PaletteIcons::icon(playing ? PaletteIcons::Kind::Pause : PaletteIcons::Kind::Play, palette()));
    m_playPause->setToolTip(QStringLiteral("%1 (%2)").arg(m_playPause->text(),
                                                          m_playPause->shortcut().toString(QKeySequence::NativeText)));
}

// Keeps the checked action and the control's mode the same, whether the choice came from the menu,
// the cycling key or the constructor. The group is exclusive, so checking one action unchecks the
// one before. A null action is ignored.
void PlayerWindow::setRepeatMode(QAction* chosen, bool announce)
{
    if (!chosen)
        return;
    chosen->setChecked(true);
    m_control.inProcess().setRepeatMode(InProcessControl::RepeatMode(chosen->data().toInt()));
    if (announce)
        m_status->notify(tr("Repeat: %1").arg(chosen->text()));
}

// Fills the menu with one exclusive group for each direction and applies the stored amounts. The
// actions for Back and Forward have to exist by now, since setSkipStep rewrites their texts.
void PlayerWindow::buildSkipSteps(QMenu* menu)
{
    // The amounts of Back and Forward (Left and Right), kept across runs.
    const QSettings settings;
    const struct {
        bool back;
        const char* key;
        int fallback;
        QList<int> choices;
    } steps[] = {
        { true, "listen/backStep", 5, { 2, 3, 5, 10, 15, 30 } },
        { false, "listen/forwardStep", 10, { 5, 10, 15, 30, 60 } },
    };
    for (const auto& step : steps) {
        menu->addSection(step.back ? tr("Back") : tr("Forward"));
        auto* group = new QActionGroup(menu);
        // A stored value counts only if it is among the choices: 7 for Back falls back to 5. Text
        // that is no number turns into 0, which is not on either list and ends the same way.
        int chosen = settings.value(QLatin1String(step.key), step.fallback).toInt();
        if (!step.choices.contains(chosen))
            chosen = step.fallback;
        for (int seconds : step.choices) {
            QAction* a = menu->addAction(tr("%1 s").arg(seconds));
            a->setObjectName(QStringLiteral("%1Step%2").arg(step.back ? u"back" : u"forward").arg(seconds));
            a->setCheckable(true);
            group->addAction(a);
            // Copies for the lambda, as steps is gone when an entry is chosen. For the same reason
            // the lambda writes through a QSettings of its own.
            const bool back = step.back;
            const QString key = QLatin1String(step.key);
            connect(a, &QAction::triggered, this, [this, back, seconds, key] {
                setSkipStep(back, seconds);
                QSettings().setValue(key, seconds);
            });
            if (seconds == chosen)
                a->setChecked(true);
        }
        // Applies the starting amount without storing it; only an entry the user picks is written
        // to the settings.
        setSkipStep(step.back, chosen);
    }
}

// Sets the amount that the next press uses and rewrites what shows it. Tooltip and accessible name
// were set explicitly and do not follow the action's text, so each is renewed here.
void PlayerWindow::setSkipStep(bool back, int seconds)
{
    (back ? m_backStep : m_forwardStep) = seconds;
    QAction* a = action(back ? QStringLiteral("back") : QStringLiteral("forward"));
    a->setText(back ? tr("Back %1 s").arg(seconds) : tr("Forward %1 s").arg(seconds));
    a->setToolTip(QStringLiteral("%1 (%2)").arg(a->text(), a->shortcut().toString(QKeySequence::NativeText)));
    if (QWidget* w = m_transport ? m_transport->widgetForAction(a) : nullptr)
        w->setAccessibleName(a->text());
}

// Sends the remembered ends to the control. An end not set is -1.0, so a pair such as 5 and -1, or
// an empty one such as 5 and 5, is left alone without a notice.
void PlayerWindow::applySelection()
{
    // Only a selection with both ends reaches the control.
    if (m_selectionFrom >= 0 && m_selectionTo > m_selectionFrom) {
        m_control.setSelection(m_selectionFrom, m_selectionTo);
        if (QWidget* w = m_control.widget())
            w->update();
        m_status->notify(tr("Selection %1 to %2").arg(TimeText::clock(m_selectionFrom, 3), TimeText::clock(m_selectionTo, 3)));
    }
}

// Puts one end at the play position and drops the other if the order no longer holds. With 10 to
// 20 selected and the position at 12, a new start gives 12 to 20. At 30 the end at 20 is dropped
// and the user is asked for a new one; the control keeps its old selection until both ends are
// set.
void PlayerWindow::setSelectionEnd(bool start)
{
    // A drag on the waveform or Escape may have changed it meanwhile.
    double from = 0.0, to = 0.0;
    // The ends begin at 0, so anything without to greater than from reads as no selection.
    m_control.selection(&from, &to);
    if (to > from) {
        m_selectionFrom = from;
        m_selectionTo = to;
    } else if (m_selectionFrom >= 0 && m_selectionTo >= 0) {
        // Both ends were set but the control no longer has a selection, so it was cleared
        // elsewhere and the pair is forgotten. A single remembered end survives, as it is still
        // waiting for its partner and was never sent.
        m_selectionFrom = m_selectionTo = -1.0;
    }
    const double at = m_events->position();
    if (start) {
        m_selectionFrom = at;
        if (m_selectionTo <= at)
            m_selectionTo = -1.0;
    } else {
        m_selectionTo = at;
        if (m_selectionFrom >= at)
            m_selectionFrom = -1.0;
    }
    if (m_selectionFrom < 0)
        m_status->notify(tr("Selection ends at %1: press %2 at its start").arg(TimeText::clock(at, 3), KeyMap::keyText(u"selectionStart")));
    else if (m_selectionTo < 0)
        m_status->notify(tr("Selection starts at %1: press %2 at its end").arg(TimeText::clock(at, 3), KeyMap::keyText(u"selectionEnd")));
    else
        applySelection();
}

// Only widens a selection: a negative value moves the start earlier, any other moves the end
// later. With nothing selected at 10 s, -1.0 gives 9 to 10 and 1.0 gives 10 to 11.
void PlayerWindow::moveSelectionEnd(double seconds)
{
    double from = 0.0, to = 0.0;
    m_control.selection(&from, &to);
    const double at = m_events->position();
    // While no length is known, two million seconds serve as the limit, so that the end can still
    // move.
    const double length = m_events->length() > 0 ? m_events->length() : 2e6;
    // Without a selection, one second from the play position that way.
    if (to <= from) {
        from = to = at;
    }
    if (seconds < 0)
        from = std::max(0.0, from + seconds);
    else
        to = std::min(length, to + seconds);
    // The clamps can leave nothing to select: at position 0 without a selection, going earlier
    // gives 0 to 0, which applySelection does not send.
    m_selectionFrom = from;
    m_selectionTo = to;
    applySelection();
}

void PlayerWindow::goToTime()
{
    // Relative times ("-10", "+30") count from the play position.
    TimeJumpDialog dialog(m_events->position(), m_events->length(), this);
    // The position was taken when the dialog opened. exec runs an event loop, so playback may have
    // moved on meanwhile, and a relative time counts from the earlier place.
    if (dialog.exec() == QDialog::Accepted)
        m_events->jumpTo(dialog.target());
}

QString PlayerWindow::failureOf(const QString& url) const
{
    return m_playlist->failureOf(url);
}

// An empty reason clears the mark, which is how onDownloading gives an item a fresh start. The
// playlist holds the reason and updateTitle reads it back from there, so it has to be set first.
void PlayerWindow::markFailure(const QString& url, const QString& reason)
{
    m_playlist->setFailure(url, reason);
    updateTitle();
    if (url == m_current)
        m_events->showItem(m_current, reason);
}

// An empty URL leaves m_current as it is: after a stop, the playlist and the title go on showing
// the last item. Emptying it takes a direct assignment, as in removeSelected.
void PlayerWindow::markCurrent(const QString& url)
{
    if (!url.isEmpty())
        m_current = url;
    m_playlist->setCurrent(m_current);
    updateTitle();
    m_events->showItem(m_current, failureOf(m_current));
}

void PlayerWindow::updateTitle()
{
    if (m_current.isEmpty()) {
        setWindowTitle(QStringLiteral("Sonatrix"));
        return;
    }
    // The reason stands between name and program: an item shown as "call" that failed with "no
    // audio" gives "call — no audio — Sonatrix".
    const QString failure = failureOf(m_current);
    const QString name = PlaylistPanel::displayName(m_current);
    setWindowTitle(failure.isEmpty() ? QStringLiteral("%1 — Sonatrix").arg(name)
                                     : QStringLiteral("%1 — %2 — Sonatrix").arg(name, failure));
}

// Follows one transfer from its first event to Complete. The first event makes the item current
// and wipes its old failure, each event updates the progress, and Complete asks the control for
// the number of legs and for a failure.
void PlayerWindow::onDownloading(const QString& item, ControlClient::DownloadStatus status, int percent)
{
    // Late news of an item taken off the list.
    if (!m_playlist->contains(item))
        return;
    // The control downloads only its current item: a new one, or the same
    // one anew, starts clean.
    if (item != m_downloading) {
        // m_downloading is emptied at Complete, so a second transfer of the same item comes
        // through here again instead of passing for a continuation.
        m_downloading = item;
        if (item != m_current)
            m_status->startItem();
        // The old failure goes before markCurrent, which reads it for the title and the navigator.
        markFailure(item, QString());
        markCurrent(item);
    }
    m_status->downloading(status, percent);
    if (status != ControlClient::DownloadStatus::Complete)
        return;
    m_downloading.clear();
    // legCount names no item, so it is asked only while the finished item is still the current one
    // here.
    if (item == m_current)
        m_mixer->showLegs(m_control.inProcess().legCount());
    // Events arrive from the event loop: the control may be past this item
    // by now, so it is asked about this one by name.
    const QString failure = m_control.inProcess().failureOf(item);
    // A failure marks the item's own entry in the playlist in any case. The status bar speaks for
    // the current item, so it hears of the failure only if this is still the one.
    if (!failure.isEmpty()) {
        markFailure(item, failure);
        if (item == m_current)
            m_status->setFailure(failure);
    }
}

// An empty URL means that the control stopped, and it is passed through. The comparison with
// m_current has to precede markCurrent, which overwrites it. If onDownloading has already made the
// item current, startItem is not repeated and a message that arrived since then stays.
void PlayerWindow::onNowPlaying(const QString& url)
{
    if (!url.isEmpty() && !m_playlist->contains(url))
        return;
    if (!url.isEmpty() && url != m_current)
        m_status->startItem();
    markCurrent(url);
    m_status->nowPlaying(url);
}

// Clears the lasting message unless the current item itself is marked as failed; then its reason
// remains readable.
void PlayerWindow::onPlaying()
{
    // An error of an earlier item is no news while this one plays.
    if (!m_status->message().isEmpty() && failureOf(m_current).isEmpty())
        m_status->showMessage(QString());
    m_status->playing();
    // The legs are known once it plays, before its download completes.
    m_mixer->showLegs(m_control.inProcess().legCount());
}

void PlayerWindow::onStatus(const QString& text)
{
    m_status->status(text);
    // This is the control's own text, so it is compared to the letter and not put through tr. The
    // button is refreshed directly, without relying on a stateChanged signal.
    if (text == u"Failed to start sound device")
        updatePlayAction();
}

void PlayerWindow::showKeys()
{
    QMessageBox::information(this, tr("Keys"), KeyMap::helpText());
}

// Qt delivers the drop only if the drag was accepted here. Any URLs will do; their kind is not
// checked.
void PlayerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event)
{
    QStringList recordings;
    // Local files go on as paths, as the file dialog gives them, and others as the full URL, as
    // typed in addUrl; addRecordings turns both into the control's form.
    for (const QUrl& url : event->mimeData()->urls())
        recordings.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (recordings.isEmpty())
        return;
    event->acceptProposedAction();
    // Unlike files added through the dialog, a drop asks the control to go to its first recording.
    addRecordings(recordings, true);
}

// The settings are saved before the control is stopped, so that m_resume saves while the control
// has not yet been told to stop. The destructor's later call then changes nothing.
void PlayerWindow::closeEvent(QCloseEvent* event)
{
    saveSettings();
    m_control.stop();
    QMainWindow::closeEvent(event);
}
