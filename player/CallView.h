#pragma once

#include "HostEvents.h"

#include "audio/PlaybackProcessor.h"
#include "recording/Recording.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Graph;
class QPoint;
class VBarGraphCursor;

// The call as the player's widget shows it: the views of the current
// recording, added as its streams appear; the play cursor and the window
// that follows it (zoomed to a width, fitted to the whole call, or held
// where a click seeks); the event marker under the pointer; the selection
// and whether it loops; the notes drawn; the colour of the first leg.
//
// Works over a Graph (the player's own widget), through its public setters
// and one function for the protected store of both flag sets.
// Ownership: owns the cursor (set on the widget) and the views' observer;
// the widget owns the views. Shares the recording shown.
// Threads: GUI thread only.
class CallView {
public:
    using Span = PlaybackProcessor::Span;
    using StoreFlags = std::function<void(int drawFlags, int controlFlags)>;

    CallView(Graph& graph, HostEvents& events, StoreFlags storeFlags);
    ~CallView();
    CallView(const CallView&) = delete;
    CallView& operator=(const CallView&) = delete;

    // Shows `recording` from now on: its views appear as its streams do.
    void show(const std::shared_ptr<Recording>& recording);
    // Takes the recording, its views, the selection and the cursor off the
    // screen.
    void clear();

    QString wavformColor() const { return m_wavformColor; }
    // A leg already shown takes the colour too: a host that follows the
    // desktop's palette changes it while a call is on screen.
    void setWavformColor(const QString& colour);

    // Moves the cursor to `t` of a call `length` seconds long and lets the
    // window follow it (at once for a jump); repaints what that touched.
    void follow(double t, double length, bool jump);
    // A seek by a click lands under the pointer: the window holds still
    // while it is made.
    void setHoldView(bool hold) { m_holdView = hold; }

    double zoomWidth() const { return m_zoomWidth; }
    void zoomIn();
    void zoomOut();
    // Shows the whole recording decoded so far, `length` seconds.
    void fitWholeCall(double length);
    // The wheel zooms around the world point `anchor`, `delta` in eighths
    // of a degree; false when the wheel is not the view's.
    bool wheel(int delta, double anchor);
    // The window back to the start at the zoom width, the range to the
    // whole amplitude.
    void resetWindow();
    void resetVerticalWindow();

    // The flags of a call whose sound started (repainted), that resumed
    // after a stall, that is held still (repainted), or is stopped.
    void showPlaying();
    void showResumed();
    void showHeld();
    void showStopped();
    // The call is `length` seconds long as far as it has arrived; all of it
    // when complete (the overview is drawn anew).
    void setLength(double length);
    void showComplete(double length);

    // The pointer moved to `pos` (widget pixels) or left the widget:
    // mouseOver and mouseOut as it enters and leaves markers.
    void hoverAt(QPoint pos);
    void pointerLeft();

    // A press at `pos` that may start a selection; its release at `pos`
    // is a click (at *clickedAt: the widget's click is to be sent), ends a
    // drag, or follows no such press.
    enum class Release { None, Click, Drag };
    void pressed(QPointF pos, bool canSelect);
    Release released(QPointF pos, QPointF* clickedAt);

    // The selection as a stretch within `length` seconds: nullopt when it
    // is shorter than a tenth of a second (a slip of the mouse).
    std::optional<std::pair<double, double>> selectionRange(double length) const;
    bool looping() const { return m_looping; }
    // Whether the measured spans' lane is shown over the waveform.
    bool spansLane() const { return m_spansLane; }
    void setSpansLane(bool on) { m_spansLane = on; }
    // Looping stays off without a selection.
    void setLooping(bool on, double length);
    // The loop in samples, when looping.
    std::optional<Span> loopSpan(double length) const;
    void clearSelection();
    // Selects [from, to] seconds; a point clears the selection.
    void select(double from, double to);

    // The recording's notes changed: drawn anew (their view added with
    // the first of them).
    void showNotes();
    // The id of the note under `pos` (widget pixels), or 0.
    int noteAt(QPoint pos) const;

private:
    // Adds the views of the recording shown as its streams appear.
    class Views : public RecordingObserver {
    public:
        explicit Views(CallView& view)
            : m_view(view)
        {
        }
        void legAdded(int index) override;
        void eventStreamAdded() override;
        // Told once per text, as a status the host and the window show.
        void warningAdded(const QString& text) override;

    private:
        CallView& m_view;
    };

    // Sets the view's width to `width` seconds, keeping the world point
    // `anchor` where it is on the screen.
    void zoomAround(double width, double anchor);

    Graph& m_graph;
    HostEvents& m_events;
    StoreFlags m_storeFlags;
    std::shared_ptr<Recording> m_recording;
    Views m_views {*this};
    std::unique_ptr<VBarGraphCursor> m_cursor;
    QString m_wavformColor = QStringLiteral("green");
    double m_zoomWidth = 10.0;
    // The view follows the whole call (fitWholeCall) until zoomed.
    bool m_fitWhole = false;
    bool m_holdView = false;
    bool m_looping = false;
    bool m_spansLane = false;
    // The cursor moved while nobody could see it.
    bool m_unseenTicks = false;
    qsizetype m_hoveredEvent = -1; // the marker under the pointer
    QPointF m_pressPos {-1, -1};
};
