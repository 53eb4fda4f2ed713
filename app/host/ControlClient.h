#pragma once

#include "app/host/ControlHost.h"
#include "app/host/InProcessControl.h"

#include <QObject>
#include <QString>
#include <QVariantList>

// The control as the window calls it: typed methods over the dispatch
// interface (and the in-process calls, inProcess()), and the control's
// events, heard by name from ControlHost, told once more as typed signals
// with their texts parsed here and nowhere else. An event this class does
// not know, or one whose arguments do not read, is dropped.
//
// Holds the ControlHost, which must outlive it. GUI thread only; signals
// come from the event loop, in the order the control raised the events.
class ControlClient : public QObject {
    Q_OBJECT

public:
    // The second argument of the control's downloading event.
    enum class DownloadStatus { Downloading, Streaming, Buffering, Complete };
    Q_ENUM(DownloadStatus)

    explicit ControlClient(ControlHost& host, QObject* parent = nullptr);

    ControlHost& host() const { return m_host; }
    InProcessControl& inProcess() { return m_inProcess; }
    // The widget to place; null without a control.
    QWidget* widget() const { return m_host.widget(); }

    // Calls by name, for what has no typed method here: false, after
    // callFailed(), when the control refused.
    bool call(const QString& method, const QVariantList& args = {});

    // The playlist.
    bool add(const QString& url) { return call(QStringLiteral("add"), { url }); }
    bool remove(const QString& url) { return call(QStringLiteral("remove"), { url }); }
    bool gotoItem(const QString& url) { return call(QStringLiteral("gotoItem"), { url }); }
    bool gotoNext() { return call(QStringLiteral("gotoNext")); }
    bool gotoPrevious() { return call(QStringLiteral("gotoPrevious")); }
    QString currentItem() const;

    // Transport.
    bool play() { return call(QStringLiteral("play")); }
    bool pause() { return call(QStringLiteral("pause")); }
    bool stop() { return call(QStringLiteral("stop")); }
    // Whole seconds, as the dispatch interface takes them.
    bool seek(int seconds) { return call(QStringLiteral("seek"), { seconds }); }
    bool bumpForward() { return call(QStringLiteral("bumpForward")); }
    bool bumpBackward() { return call(QStringLiteral("bumpBackward")); }
    bool playSelection() { return call(QStringLiteral("playSelection")); }
    bool replay() { return call(QStringLiteral("replay")); }

    // The view.
    bool zoomIn() { return call(QStringLiteral("zoomIn")); }
    bool zoomOut() { return call(QStringLiteral("zoomOut")); }
    // SonatrixDrawFlag and SonatrixControlFlag bits.
    bool setDrawFlags(int flags) { return call(QStringLiteral("setDrawFlags"), { flags }); }
    bool setControlFlags(int flags) { return call(QStringLiteral("setControlFlags"), { flags }); }
    bool setSelection(double from, double to) { return call(QStringLiteral("setSelection"), { from, to }); }
    // The selection's bounds in seconds, equal when there is none; false
    // without a control.
    bool selection(double* from, double* to) const;
    void setDomainLabel(const QString& label) { m_host.put(QStringLiteral("domainLabel"), label); }
    void setWavformColor(const QString& color) { m_host.put(QStringLiteral("wavformColor"), color); }
    void setCanvasColor(const QString& color) { m_host.put(QStringLiteral("canvasColor"), color); }

    // Listening. Properties are read back from the control, which keeps
    // them within its limits.
    double playbackRate() const;
    void setPlaybackRate(double rate) { m_host.put(QStringLiteral("playbackRate"), rate); }
    bool looping() const;
    void setLooping(bool on) { m_host.put(QStringLiteral("looping"), on); }
    void setSkipSilence(bool on) { m_host.put(QStringLiteral("skipSilence"), on); }
    void setLevelling(bool on) { m_host.put(QStringLiteral("levelling"), on); }
    int volume() const;
    void setVolume(int percent) { m_host.put(QStringLiteral("volume"), percent); }
    void setBothEars(bool on) { m_host.put(QStringLiteral("bothEars"), on); }
    // -1 for none.
    void setSoloLeg(int leg) { m_host.put(QStringLiteral("soloLeg"), leg); }
    int legVolume(int leg);
    bool setLegVolume(int leg, int percent) { return call(QStringLiteral("setLegVolume"), { leg, percent }); }
    bool setLegMuted(int leg, bool muted) { return call(QStringLiteral("setLegMuted"), { leg, muted }); }

    // The measures of the current call, as one JSON document; empty until
    // measured() has been told.
    QString measures() const;
    bool gotoNextSilence() { return call(QStringLiteral("gotoNextSilence")); }
    bool gotoPreviousSilence() { return call(QStringLiteral("gotoPreviousSilence")); }
    bool gotoNextOvertalk() { return call(QStringLiteral("gotoNextOvertalk")); }
    bool gotoPreviousOvertalk() { return call(QStringLiteral("gotoPreviousOvertalk")); }

    // The current call's words as the control's transcript JSON, set by
    // the host or recognised here; the hits of a search as its JSON array.
    QString transcript() const;
    void setTranscript(const QString& json) { m_host.put(QStringLiteral("transcript"), json); }
    QString searchWords(const QString& query);
    bool recogniseWords() { return call(QStringLiteral("recogniseWords")); }
    bool cancelRecognition() { return call(QStringLiteral("cancelRecognition")); }
    // The current recording's notes, as the JSON of the `notes` property;
    // setting them raises no note events.
    QString notes() const;
    void setNotes(const QString& json) { m_host.put(QStringLiteral("notes"), json); }
    // The new note's id, 0 when refused (the control says why in a status
    // event). from == to for a point.
    int addNote(double from, double to, const QString& text);
    bool changeNote(int id, double from, double to, const QString& text)
    {
        return call(QStringLiteral("changeNote"), { id, from, to, text });
    }
    bool removeNote(int id) { return call(QStringLiteral("removeNote"), { id }); }
    bool selectNote(int id) { return call(QStringLiteral("selectNote"), { id }); }

    // The seconds of a time the control printed: its play time
    // ("h:mm:ss.mmm") or an event's time; -1 for any other text.
    static double secondsOf(const QString& text);

signals:
    // A method call the control refused, with its result.
    void callFailed(const QString& method, HRESULT hr);

    // Empty when the control stopped with no current item.
    void nowPlaying(const QString& item);
    void downloading(const QString& item, ControlClient::DownloadStatus status, int percent);
    void status(const QString& text);
    void playing();
    void paused();
    void stopped();
    // Seconds; a text that does not read leaves its value -1.
    void playTime(double nowSeconds, double totalSeconds);
    // The same report in the control's own words, for showing as is.
    void playTimeText(const QString& now, const QString& total);
    // A status event the play position passed.
    void nextEvent(double seconds, const QString& text);
    void mouseOver(const QString& text);
    void mouseOut();
    void silenceSkipped(double fromSeconds, double toSeconds);
    // The current call's measures are ready.
    void measured();
    // The local recogniser finished: transcript() holds its words.
    void wordsRecognised();
    // A note was added, changed or removed by a call or a key (not by
    // setting the notes).
    void noteAdded(int id);
    void noteChanged(int id);
    void noteRemoved(int id);

private:
    void onControlEvent(const QString& name, const QVariantList& args);

    ControlHost& m_host;
    InProcessControl m_inProcess;
};
