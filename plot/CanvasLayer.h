#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <QtGlobal>

#include <functional>
#include <vector>

class QPainter;

// The plot widget's cached canvas: the plots, grid and axis drawn once into
// an image and copied onto the widget on every paint, and the plots' texts
// over a still window kept in a second, transparent image.
//
// The canvas image is a ring of device-pixel columns counted from domain 0:
// canvas column 0 is image column start(), so that a window that scrolls by
// whole columns moves no pixels and only the columns that came into view
// are drawn. New data only ever extends a plot, so a grown plot has only
// the columns from its old end on drawn again. Anything else in the look
// draws the whole canvas again.
//
// The layer knows nothing of plots: the widget hands it a drawing function
// for a strip of the canvas. Owned by its widget; GUI thread only.
class CanvasLayer {
public:
    // One plot's part of the look.
    struct PlotLook {
        const void* plot = nullptr;
        double offset = 0, scale = 1;
        QRgb colour = 0;
        bool visible = true;
        size_t laneLabel = 0; // a hash of the lane label
        bool operator==(const PlotLook&) const = default;
    };
    // Everything the canvas drawing depends on except the window's place
    // and the data.
    struct Look {
        double width = 0; // of the window, in domain units
        double fromRange = 0, toRange = 0;
        QSize canvas;
        int drawFlags = 0;
        QRgb canvasColour = 0;
        double gridResolution = 0;
        bool timeAxis = false;
        double lookScale = 1;
        qreal ratio = 1;
        QRgb text = 0;
        size_t font = 0; // a hash of the font's key
        std::vector<PlotLook> plots;
        bool operator==(const Look&) const = default;
    };
    // One plot's data: its revision and the domain it reaches.
    struct PlotData {
        quint64 revision = 0;
        double extent = 0;
        bool operator==(const PlotData&) const = default;
    };
    // What the layer was drawn for.
    struct Drawn {
        double column = 0; // the device-pixel column of the canvas's left edge
        Look look;
        std::vector<PlotData> data;
        bool operator==(const Drawn&) const = default;
    };
    // What the texts over the canvas were drawn for: the exact window.
    struct OverlayKey {
        double fromDomain = 0, toDomain = 0;
        Look look;
        std::vector<PlotData> data;
        bool operator==(const OverlayKey&) const = default;
    };

    // Draws the canvas pixels inside `clip` (canvas pixels, the painter's
    // clip) for the domain [fromX, toX]; `world` maps world coordinates to
    // the painter's pixels.
    using DrawStrip = std::function<void(QPainter& painter, const QTransform& world, double fromX, double toX,
                                         const QRectF& clip)>;
    // Draws the texts; `repaint` (canvas pixels; empty: everything) bounds
    // what must be drawn.
    using DrawTexts = std::function<void(QPainter& painter, const QRegion& repaint)>;

    // Brings the image up to date with `drawn`. `world` maps world
    // coordinates to widget pixels with the layer's left edge at domain
    // `origin` and the canvas's top-left at `corner`; `xStep` is the domain
    // width of a canvas pixel.
    void update(const Drawn& drawn, const QTransform& world, QPoint corner, double origin, double xStep,
                const DrawStrip& draw);
    // Copies the canvas onto the painter with its top-left at `at`.
    void draw(QPainter& painter, const QPoint& at) const;
    // Draws the texts over the canvas at `at`: from the kept picture when
    // they were drawn for `key` before, into a new picture when the paint
    // before drew them straight for the same key (the window stood still),
    // and straight (only over `repaint`, canvas pixels) otherwise.
    void drawTexts(QPainter& painter, const QPoint& at, const OverlayKey& key, const QRegion& repaint,
                   const DrawTexts& texts);

    bool isNull() const { return m_image.isNull(); }
    const QImage& image() const { return m_image; }
    int start() const { return m_start; }
    const Drawn& drawn() const { return m_drawn; }
    bool hasTextPicture() const { return !m_overlay.isNull(); }
    // Drawings since the layer was made: in full and in part.
    int fullPaints() const { return m_fullPaints; }
    int partialPaints() const { return m_partialPaints; }

private:
    // Draws over `clip` (canvas pixels) of the ring.
    void paint(const QTransform& world, QPoint corner, double fromX, double toX, const QRectF& clip,
               const DrawStrip& draw);

    QImage m_image;
    int m_start = 0;
    Drawn m_drawn;
    QImage m_overlay; // the texts over a still window, transparent elsewhere
    OverlayKey m_overlayKey; // what m_overlay was drawn for
    OverlayKey m_directKey; // what the last paint drew the texts for straight
    bool m_hasDirectKey = false;
    int m_fullPaints = 0;
    int m_partialPaints = 0;
};
