#include "plot/HitMarkPlot.h"

#include "plot/Graph.h"
#include "plot/PlotPalette.h"
#include "plot/RecordingView.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Twenty seconds of silence on two legs, the whole call in view on
// 400 x 200 pixels.
struct Picture {
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    Graph graph;
    QImage image {QSize(400, 200), QImage::Format_RGB32};

    Picture()
    {
        const std::vector<short> silence(20 * PcmStore::SampleRate, 0);
        for (int leg = 0; leg < 2; ++leg)
            recording->addLeg()->append(silence.data(), unsigned(silence.size()));
        graph.resize(image.size());
        graph.setFromRange(-32768.0);
        graph.setToRange(32768.0);
        graph.setMinDomain(0);
        graph.setMaxDomain(20);
        graph.setFromDomain(0);
        graph.setToDomain(20);
        RecordingView::addAll(graph, recording, PlotPalette::light().firstLeg);
    }
    HitMarkPlot* marks() const { return dynamic_cast<HitMarkPlot*>(graph.findPlot("hits")); }
    QColor at(double t, double amplitude) const
    {
        const QPointF p = graph.worldToWidget().map(QPointF(t, amplitude));
        return image.pixelColor(p.toPoint());
    }
};

// How far `c` leans from the canvas colour towards `towards`, 0 to 1.
double lean(const QColor& canvas, const QColor& c, const QColor& towards)
{
    const double d[3] = {towards.redF() - canvas.redF(), towards.greenF() - canvas.greenF(), towards.blueF() - canvas.blueF()};
    const double e[3] = {c.redF() - canvas.redF(), c.greenF() - canvas.greenF(), c.blueF() - canvas.blueF()};
    return (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

} // namespace

TEST(HitMarkPlot, EveryHitIsMarkedOverItsLegAndTheCurrentOneStandsOut)
{
    Picture p;
    EXPECT_EQ(p.marks(), nullptr);
    p.graph.render(&p.image);
    const QColor canvas = p.at(15, 20000);

    // Given out of order: a word on the second leg, one on the first
    // narrower than a pixel, an event across both; the current one is
    // the first given.
    RecordingView::showHitMarks(p.graph, {{12, 13, 1}, {3, 3.01, 0}, {7, 7, -1}}, 0);
    ASSERT_NE(p.marks(), nullptr);
    EXPECT_EQ(p.marks()->current(), 2); // the second leg's word, third by time
    p.graph.render(&p.image);
    const QColor hit = p.marks()->colour();
    const QColor current = p.marks()->currentColour();
    const double upper = 20000; // the second leg's band
    const double lower = -20000; // the first leg's
    const struct {
        double t, amplitude;
        const QColor& towards;
        bool marked;
    } cases[] = {
        {3.005, lower, hit, true}, {3.005, upper, hit, false}, // its own leg only
        {7, lower, hit, true}, {7, upper, hit, true}, // an event: across the legs
        {12.5, upper, current, true}, {12.5, lower, current, false},
        {5, lower, hit, false}, {15, upper, current, false},
    };
    for (const auto& c : cases) {
        const double l = lean(canvas, p.at(c.t, c.amplitude), c.towards);
        if (c.marked)
            EXPECT_GT(l, 0.25) << c.t << " " << c.amplitude;
        else
            EXPECT_LT(l, 0.05) << c.t << " " << c.amplitude;
    }
    // The current one is not drawn as the others are.
    const QColor plain = p.at(7, upper);
    const QColor chosen = p.at(12.5, upper);
    EXPECT_GT(std::abs(chosen.greenF() - plain.greenF()) + std::abs(chosen.blueF() - plain.blueF()), 0.2);

    // Another hit gone to, then none: the marks follow at the next paint.
    RecordingView::showHitMarks(p.graph, {{12, 13, 1}, {3, 3.01, 0}, {7, 7, -1}}, 1);
    p.graph.render(&p.image);
    EXPECT_EQ(p.at(12.5, upper), plain);
    // A long note's hit that starts minutes before the window still shows
    // in it.
    p.graph.setMaxDomain(600);
    p.graph.setToDomain(520);
    p.graph.setFromDomain(500);
    RecordingView::showHitMarks(p.graph, {{20, 510, -1}}, -1);
    p.graph.render(&p.image);
    EXPECT_GT(lean(canvas, p.at(505, upper), hit), 0.25);
    EXPECT_EQ(p.at(515, upper), canvas);
    p.graph.setFromDomain(0);
    p.graph.setToDomain(20);
    RecordingView::showHitMarks(p.graph, {}, -1);
    p.graph.render(&p.image);
    for (double t : {3.005, 7.0, 12.5})
        EXPECT_EQ(p.at(t, upper), canvas) << t;
}
