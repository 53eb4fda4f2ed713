#pragma once

#include "app/host/ControlClient.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class ControlHost;
class EventNavigator;
class FocusKeeper;
class LegMixerPanel;
class ListeningControls;
class QSplitter;
class QToolBar;
class ResumePositions;
class PlayerStatusBar;
class SeekAccumulator;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class PlaylistPanel;
class WordsPanel;
class NotesPanel;
class QListWidgetItem;
class QProgressBar;

// The desktop player: a main window around the control, which it drives
// the way any host does, through the control's dispatch interface and its
// events (ControlClient over ControlHost), never through the control's
// class; only seeking to the millisecond, the repeat mode, fitting the
// view and asking why an item failed go through the control's in-process
// interface.
// Transport buttons and keys, a playlist panel mirroring the control's
// playlist with failed items marked, and a status bar with the state, the
// download, the play time and the last message.
//
// The control keeps owning its widget; the window only places it and gives
// it back before it goes. GUI thread only; the ControlHost must outlive the
// window.
class PlayerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit PlayerWindow(ControlHost& control, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Appends recordings (URLs or local files) the control does not have
    // yet; the first recording of an empty list starts playing. With
    // `playFirst`, the first of them is played whatever was playing.
    void addRecordings(const QStringList& recordings, bool playFirst = false);

    // For inspection.
    QStringList playlistUrls() const;
    QString currentUrl() const { return m_current; }
    bool isPlaying() const;
    QString timeText() const;
    QString statusText() const;
    QString stateText() const;
    QProgressBar* downloadProgress() const;
    QAction* action(const QString& objectName) const;
    // The failure shown on a playlist entry; empty when it has none.
    QString failureOf(const QString& url) const;
    EventNavigator* eventNavigator() const { return m_events; }
    LegMixerPanel* mixer() const { return m_mixer; }
    // The window's interactive widgets in the order Tab visits them.
    QList<QWidget*> tabOrder() const;
    // The selection as the window's keys set it; -1 for an end not set.
    double selectionFrom() const { return m_selectionFrom; }
    double selectionTo() const { return m_selectionTo; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void buildWindow();
    void onDownloading(const QString& item, ControlClient::DownloadStatus status, int percent);
    void onNowPlaying(const QString& url);
    void onPlaying();
    void onStatus(const QString& text);
    void updatePlayAction();
    void markCurrent(const QString& url);
    void markFailure(const QString& url, const QString& reason);
    void updateTitle();
    // `announce`: says the mode in the status bar.
    void setRepeatMode(QAction* chosen, bool announce = true);
    // The selection's keys: an end at the play position, or the end moved.
    void setSelectionEnd(bool start);
    void moveSelectionEnd(double seconds);
    void applySelection();
    void buildSkipSteps(QMenu* menu);
    void setSkipStep(bool back, int seconds);
    void applyIcons();
    void saveSettings();
    void goToTime();
    void togglePlay();
    void addFiles();
    void addUrl();
    void removeSelected();
    void playItem(QListWidgetItem* item);
    void showKeys();
    void giveBackControl();
    // The picture's colours for the window's palette, light or dark.
    void applyLook();

    ControlClient m_control;
    QPointer<QWidget> m_controlWidget;
    PlaylistPanel* m_playlist = nullptr;
    PlayerStatusBar* m_status = nullptr;
    SeekAccumulator* m_seeks = nullptr;
    QAction* m_playPause = nullptr;
    QActionGroup* m_repeat = nullptr;
    QString m_current;
    // The item whose download was heard of last.
    QString m_downloading;
    EventNavigator* m_events = nullptr;
    FocusKeeper* m_focus = nullptr;
    LegMixerPanel* m_mixer = nullptr;
    ListeningControls* m_listening = nullptr;
    ResumePositions* m_resume = nullptr;
    QSplitter* m_splitter = nullptr;
    QSplitter* m_side = nullptr;
    QToolBar* m_transport = nullptr;
    QList<QWidget*> m_playlistButtons;
    // The toolbars' buttons for what does not fit.
    QList<QWidget*> m_overflow;
    bool m_shown = false;
    int m_backStep = 5;
    int m_forwardStep = 10;
    double m_selectionFrom = -1.0;
    double m_selectionTo = -1.0;
    bool m_settingsSaved = false;
    WordsPanel* m_words = nullptr;
    NotesPanel* m_notes = nullptr;
};
