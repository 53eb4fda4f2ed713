#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class ControlHost;
class EventNavigator;
class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;

// The desktop player: a main window around the control, which it drives
// the way any host does, through the control's dispatch interface and its
// events (ControlHost), never through the control's class. Transport
// buttons and keys, a playlist panel mirroring the control's playlist,
// play time, download progress and the control's last status text.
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
    bool isPlaying() const { return m_playing; }
    QString timeText() const;
    QString statusText() const { return m_lastStatus; }
    QProgressBar* downloadProgress() const { return m_progress; }
    QAction* action(const QString& objectName) const;
    EventNavigator* eventNavigator() const { return m_events; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildActions();
    void buildWindow();
    QAction* makeAction(const QString& name, const QString& text, const QIcon& icon, const QList<QKeySequence>& keys);
    void call(const QString& method, const QVariantList& args = {});
    void onControlEvent(const QString& name, const QVariantList& args);
    void onDownloading(const QString& item, const QString& status, int percent);
    void setPlaying(bool playing);
    void markCurrent(const QString& url);
    void togglePlay();
    void addFiles();
    void addUrl();
    void removeSelected();
    void playItem(QListWidgetItem* item);
    void showKeys();
    void giveBackControl();
    // The picture's colours for the window's palette, light or dark.
    void applyLook();

    ControlHost& m_control;
    QPointer<QWidget> m_controlWidget;
    QListWidget* m_playlist = nullptr;
    QLabel* m_time = nullptr;
    QProgressBar* m_progress = nullptr;
    QAction* m_playPause = nullptr;
    QString m_current;
    QString m_lastStatus;
    bool m_playing = false;
    int m_buffering = -1; // percent of the audio needed to start, while waiting
    EventNavigator* m_events = nullptr;
};
