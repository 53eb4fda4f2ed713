#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class ControlClient;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class TranscriptView;

// The words of the current call: its transcript as lines that follow
// playback (TranscriptView), a click on a word seeking to its start, and a
// search box whose hits are listed by time, Enter and Shift+Enter going to
// the next and previous one, the hit gone to selected on the waveform (so
// that playing the selection plays it), every hit marked on the waveform
// (the one gone to in a colour of its own) until the search is changed or
// cleared. The hits take in the call's status events and
// notes whose texts hold the query, beside its words.
//
// The words are the control's: read from its transcript property when an
// item starts and when the recogniser tells wordsRecognised; the
// recogniser is started and cancelled through the control, and a
// transcript from a file is handed to it as a host would.
//
// A child of the window, which owns its actions too. GUI thread only; the
// client must outlive it.
class WordsPanel : public QWidget {
    Q_OBJECT

public:
    struct Hit {
        double from = 0;
        double to = 0; // the same as from for an event or a point note
        QString label; // "Leg 1", "Event", "Note"
        QString text;
        int leg = -1; // a word's leg; -1 for an event or a note
    };

    WordsPanel(ControlClient& control, QWidget* window, QWidget* parent = nullptr);

    // Recognise, cancel, load a transcript; then the search's own.
    const QList<QAction*>& actions() const { return m_actions; }
    TranscriptView* view() const { return m_view; }
    QLineEdit* searchBox() const { return m_search; }
    QListWidget* hitList() const { return m_hitList; }

    // Runs the search box's query (again, when it changed or the words
    // did) and goes to the next or previous hit from the play position,
    // round the ends.
    void step(bool forward);
    // Hands the transcript in the file (the control's JSON shape) to the
    // control, as a host would, and shows it; a refusal shows in the
    // status bar, as the control says why.
    void loadTranscript(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void search();
    void go(int hit);
    // Marks m_hits on the waveform, m_hit the current one.
    void mark();
    void clearHits();
    void recognising(bool on);
    void chooseTranscript();

    ControlClient& m_control;
    QWidget* m_window;
    QLabel* m_state = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_hitList = nullptr;
    TranscriptView* m_view = nullptr;
    QList<QAction*> m_actions;
    QAction* m_cancel = nullptr;
    std::vector<Hit> m_hits;
    QString m_searched; // the query m_hits are for; null for none
    int m_hit = -1;
    double m_position = 0;
};
