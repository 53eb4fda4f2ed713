// The waveform as a screen reader reads it: a slider over the call, read
// and set through the accessibility interface Qt hands to assistive
// technology, and the changes it is told of while the call plays. With
// SONATRIX_FOCUS_SCREENSHOT set, the focused waveform is saved there as PNG.

#include "PlayerFixture.h"

#include "plot/FormatTime.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QTest>

using playertest::muLaw;
using playertest::PlayerFixture;

namespace {

class Accessible : public PlayerFixture {
protected:
    // A 20 s call with status events, two of them at the same moment.
    void load()
    {
        rec::RecordingWriter writer;
        writer.add(muLaw(20));
        writer.add(rec::EventStreamEncoder::status(
            {{1.5, u"Ringing"}, {3.0, u"Connected"}, {9.0, u"Hold"}, {9.0, u"Music on hold"}}));
        player->add(write(QStringLiteral("call.ogg"), writer.bytes()));
        ASSERT_TRUE(waitForDownload());
        ASSERT_TRUE(player->isActive());
    }
    QAccessibleInterface* iface() const { return QAccessible::queryAccessibleInterface(player.get()); }
    QString read(QAccessible::Text t) const { return iface()->text(t); }
    QAccessibleValueInterface* value() const { return iface()->valueInterface(); }
};

// What an assistive technology is told, as it reads it back on hearing:
// "name <name>", "description <description>", "value <seconds>".
class Heard {
public:
    explicit Heard(Player& player)
        : m_player(player)
    {
        player.setAccessibilityOutlet([this](QAccessibleEvent* e) { hear(e); });
    }
    ~Heard() { m_player.setAccessibilityOutlet(nullptr); }
    QStringList said;

private:
    void hear(QAccessibleEvent* e)
    {
        QAccessibleInterface* iface = e->accessibleInterface();
        ASSERT_NE(iface, nullptr);
        switch (e->type()) {
        case QAccessible::NameChanged:
            said << QStringLiteral("name ") + iface->text(QAccessible::Name);
            break;
        case QAccessible::DescriptionChanged:
            said << QStringLiteral("description ") + iface->text(QAccessible::Description);
            break;
        case QAccessible::ValueChanged:
            said << QStringLiteral("value ") + QString::number(static_cast<QAccessibleValueChangeEvent*>(e)->value().toDouble());
            break;
        default:
            said << QStringLiteral("event ") + QString::number(e->type());
        }
    }
    Player& m_player;
};

} // namespace

TEST_F(Accessible, AnEmptyPlayerIsAFocusableSliderWithNothingToSay)
{
    ASSERT_NE(iface(), nullptr);
    EXPECT_EQ(iface()->role(), QAccessible::Slider);
    EXPECT_TRUE(iface()->state().focusable);
    EXPECT_EQ(read(QAccessible::Name), "Waveform");
    EXPECT_EQ(read(QAccessible::Description), "");
    ASSERT_NE(value(), nullptr);
    EXPECT_EQ(value()->currentValue().toDouble(), 0.0);
    EXPECT_EQ(value()->maximumValue().toDouble(), 0.0);
    // Nothing to seek in: the value stays, and nothing breaks.
    value()->setCurrentValue(5.0);
    EXPECT_EQ(player->position(), 0);
}

TEST_F(Accessible, TheNameSaysWhoseCallItIs)
{
    const QString path = writeMuLaw(QStringLiteral("call 7.ogg"), 2);
    const auto server = serve(playertest::toByteArray(playertest::muLawRecording(2)));
    const struct {
        QString item;
        QString name;
    } rows[] = {
        {path, QStringLiteral("Waveform, call 7.ogg")},
        // A file URL reads as its file name too, escapes undone.
        {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), QStringLiteral("Waveform, call 7.ogg")},
        // Calls from a server often share a file name: the URL tells them apart.
        {server->url(QStringLiteral("/calls/7.ogg")), QStringLiteral("Waveform, ") + server->url(QStringLiteral("/calls/7.ogg"))},
    };
    for (const auto& row : rows) {
        renew();
        player->add(row.item);
        EXPECT_EQ(read(QAccessible::Name), row.name) << row.item.toStdString();
        waitForDownload();
    }
}

TEST_F(Accessible, TheValueIsThePositionAndTheDescriptionTheEventAndTheSelection)
{
    load();
    EXPECT_EQ(value()->minimumValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(value()->maximumValue().toDouble(), 20.0);

    const struct {
        int ms;
        const char* description;
    } rows[] = {
        {1000, ""}, // before the first event
        {1500, "Ringing @ 0:01.500"}, // at an event's very moment
        {2999, "Ringing @ 0:01.500"},
        {3000, "Connected @ 0:03.000"},
        // Events at one moment read together, on one line.
        {9500, "Hold / Music on hold @ 0:09.000"},
        // Back before an event: the earlier one again, not the last passed.
        {2000, "Ringing @ 0:01.500"},
    };
    for (const auto& row : rows) {
        report(row.ms);
        EXPECT_DOUBLE_EQ(value()->currentValue().toDouble(), row.ms / 1000.0);
        EXPECT_EQ(read(QAccessible::Value), formatTime(row.ms / 1000.0));
        EXPECT_EQ(read(QAccessible::Description), row.description) << row.ms;
    }

    // A selection made either way round reads from its start; one that
    // runs past the end of the call ends with it.
    player->setSelection(5.5, 2.0);
    EXPECT_EQ(read(QAccessible::Description), "Ringing @ 0:01.500, selection 0:00:02.000 to 0:00:05.500");
    player->setSelection(18.0, 25.0);
    EXPECT_EQ(read(QAccessible::Description), "Ringing @ 0:01.500, selection 0:00:18.000 to 0:00:20.000");
    // A slip of the mouse is no selection.
    player->setSelection(4.0, 4.05);
    EXPECT_EQ(read(QAccessible::Description), "Ringing @ 0:01.500");
}

TEST_F(Accessible, SettingTheValueSeeksWithinTheCall)
{
    load();
    value()->setCurrentValue(12.25);
    EXPECT_EQ(player->position(), 12250);
    EXPECT_EQ(read(QAccessible::Value), "0:00:12.250");
    value()->setCurrentValue(-3.0);
    EXPECT_EQ(player->position(), 0);
    // What is not a number leaves the position alone.
    value()->setCurrentValue(7.0);
    value()->setCurrentValue(QStringLiteral("later"));
    value()->setCurrentValue(std::nan(""));
    EXPECT_EQ(player->position(), 7000);
}

TEST_F(Accessible, PlayingThroughIsSaidOncePerSecondAndJumpsAtOnce)
{
    load();
    Heard a(*player);
    // The device reports every 50 ms.
    for (int ms = 50; ms <= 3100; ms += 50)
        report(ms);
    EXPECT_EQ(a.said, QStringList({"value 1", "description Ringing @ 0:01.500", "value 2",
                                    "description Connected @ 0:03.000", "value 3"}));

    a.said.clear();
    player->seekMilliseconds(5600);
    player->seekMilliseconds(500);
    EXPECT_EQ(a.said, QStringList({"value 5.6", "description ", "value 0.5"}));

    // Paused, any move is said.
    a.said.clear();
    player->pause();
    player->seekMilliseconds(700);
    EXPECT_EQ(a.said, QStringList({"value 0.7"}));

    // The next item is said by its name.
    a.said.clear();
    player->add(writeMuLaw(QStringLiteral("next.ogg"), 3));
    player->gotoNext();
    ASSERT_TRUE(waitForDownload());
    EXPECT_TRUE(a.said.contains("name Waveform, next.ogg")) << a.said.join(u'|').toStdString();
}

TEST_F(Accessible, AClickFocusesTheWaveformWhichShowsItsFocus)
{
    load();
    player->resize(600, 200);
    player->show();
    player->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(player.get()));
    player->clearFocus();
    QTest::mouseClick(player.get(), Qt::LeftButton, {}, player->canvasRect().center());
    EXPECT_TRUE(player->hasFocus());
    EXPECT_TRUE(iface()->state().focused);
    // The same picture (the click moved the cursor), with and without the
    // focus.
    const QImage focused = player->grab().toImage();
    if (const QByteArray path = qgetenv("SONATRIX_FOCUS_SCREENSHOT"); !path.isEmpty())
        focused.save(QString::fromLocal8Bit(path));
    player->clearFocus();
    EXPECT_NE(player->grab().toImage(), focused);
}

TEST_F(Accessible, ASelectionSetOnTheWidgetIsSaidOnceDrawn)
{
    load();
    player->resize(600, 200);
    player->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(player.get()));
    Heard a(*player);
    player->pause();
    player->seekMilliseconds(4000);
    // The host's keys select through the plot's slot, which the player
    // does not see, and repaint: what is drawn is said.
    player->setSelection(2.0, 5.5);
    player->update();
    const QString said = QStringLiteral("description Connected @ 0:03.000, selection 0:00:02.000 to 0:00:05.500");
    EXPECT_TRUE(waitUntil([&] { return a.said.contains(said); })) << a.said.join(u'|').toStdString();
}
