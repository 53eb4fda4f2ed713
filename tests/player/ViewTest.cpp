// What the player shows while it plays a two-leg call with status events.
// With SONATRIX_SCREENSHOT set, the picture is also saved there as PNG.

#include "PlayerFixture.h"

#include "plot/VBarGraphCursor.h"

#include <QImage>

using playertest::muLaw;
using playertest::PlayerFixture;

namespace {

bool isGreen(QRgb c)
{
    return qGreen(c) > 90 && qRed(c) < 90 && qBlue(c) < 90;
}

bool isOrange(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) > 110 && qGreen(c) < 200 && qBlue(c) < 80;
}

// The markers' reddish purple, see-through over white.
bool isPurple(QRgb c)
{
    return qRed(c) > 180 && qBlue(c) > 150 && qGreen(c) < qRed(c) - 30 && qGreen(c) < qBlue(c) - 10;
}

} // namespace

TEST_F(PlayerFixture, ShowsBothLegsTheirEventsAndTheCursor)
{
    rec::RecordingWriter writer;
    writer.add(muLaw(20, 300));
    writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::noise(20, 6000)));
    writer.add(rec::EventStreamEncoder::status(
        {{1.5, u"Ringing"}, {3.0, u"Connected"}, {6.5, u"Transfer"}, {9.0, u"Hold"}, {19.0, u"Hangup"}}));
    player->resize(900, 260);
    player->show();
    player->add(write(QStringLiteral("call.ogg"), writer.bytes()));
    ASSERT_TRUE(waitForDownload());
    ASSERT_TRUE(player->isActive());
    player->updateCursor(6000);
    const QImage image = player->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const QByteArray path = qgetenv("SONATRIX_SCREENSHOT"); !path.isEmpty())
        image.save(QString::fromLocal8Bit(path));

    // The window follows the cursor in its middle.
    EXPECT_DOUBLE_EQ(player->fromDomain(), 1.0);
    EXPECT_DOUBLE_EQ(player->toDomain(), 11.0);

    const QRect canvas = player->canvasRect();
    ASSERT_TRUE(canvas.isValid());
    const auto rowOf = [&](double y) {
        return canvas.bottom() - int((y - player->fromRange()) / (player->toRange() - player->fromRange()) * canvas.height());
    };
    const auto count = [&](int top, int bottom, bool (*test)(QRgb)) {
        int n = 0;
        for (int y = std::max(top, canvas.top()); y <= std::min(bottom, canvas.bottom()); ++y)
            for (int x = canvas.left(); x <= canvas.right(); ++x)
                n += test(image.pixel(x, y));
        return n;
    };
    // The second leg (orange) above the middle line, the first (green, the
    // control's own default) below.
    const int middle = rowOf(0);
    const int markers = rowOf(-32768.0 + 1000.0);
    EXPECT_GT(count(canvas.top(), middle - 2, isOrange), 1000);
    EXPECT_EQ(count(canvas.top(), middle - 2, isGreen), 0);
    EXPECT_GT(count(middle + 2, markers - 2, isGreen), 1000);
    EXPECT_EQ(count(middle + 2, markers - 2, isOrange), 0);
    // Four events in the window (the fifth, at 19 s, lies beyond it), each a
    // line across the canvas at its time.
    std::vector<int> lines;
    for (int x = canvas.left(); x <= canvas.right(); ++x) {
        int n = 0;
        for (int y = canvas.top(); y <= canvas.bottom(); ++y)
            n += isPurple(image.pixel(x, y));
        if (n > canvas.height() / 3 && (lines.empty() || lines.back() < x - 1))
            lines.push_back(x);
    }
    std::vector<int> expected;
    for (double t : {1.5, 3.0, 6.5, 9.0})
        expected.push_back(canvas.left() + int((t - 1.0) / 10.0 * canvas.width()));
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_NEAR(lines[i], expected[i], 1);
    // The cursor: a black line across the canvas at 6 s.
    const int x = canvas.left() + int((6.0 - 1.0) / 10.0 * canvas.width());
    int black = 0;
    for (int y = canvas.top(); y <= canvas.bottom(); ++y)
        for (int dx = -1; dx <= 1; ++dx)
            black += image.pixel(x + dx, y) == qRgb(0, 0, 0);
    EXPECT_GE(black, canvas.height() - 2);
}
