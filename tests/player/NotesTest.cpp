// The notes through the player's face as the window reaches them: undo
// tells the host what it took back, selecting a note selects its span and
// seeks to it, a click finds the note under it, and the notes go with the
// item.

#include "PlayerFixture.h"

#include "recording/NoteList.h"

#include <QTest>

using playertest::PlayerFixture;

namespace {

class Notes : public PlayerFixture {
protected:
    void SetUp() override
    {
        const Player* p = player.get();
        QObject::connect(p, &Player::noteAdded, p, [this](int id) { heard << QStringLiteral("added %1").arg(id); });
        QObject::connect(p, &Player::noteChanged, p, [this](int id) { heard << QStringLiteral("changed %1").arg(id); });
        QObject::connect(p, &Player::noteRemoved, p, [this](int id) { heard << QStringLiteral("removed %1").arg(id); });
    }
    QStringList take() { return std::exchange(heard, {}); }

    QStringList heard;
};

Note span(qint64 fromMs, qint64 toMs, const char* text)
{
    Note n;
    n.fromMs = fromMs;
    n.toMs = toMs;
    n.text = QString::fromUtf8(text);
    return n;
}

} // namespace

TEST_F(Notes, WithoutACallThereIsNothingToWriteOn)
{
    QString error;
    EXPECT_EQ(player->insertNote(span(0, 0, "x"), &error), 0);
    EXPECT_EQ(error, "no call is open");
    EXPECT_EQ(player->notes(), "[]");
    EXPECT_EQ(player->noteList(), nullptr);
    EXPECT_FALSE(player->undoNotes());
}

TEST_F(Notes, UndoTellsWhatItTookBackAndSelectingSeeks)
{
    player->setMinPlayLength(2);
    player->add(writeMuLaw(QStringLiteral("a.ogg"), 20));
    player->add(writeMuLaw(QStringLiteral("b.ogg"), 5));
    ASSERT_TRUE(waitForDownload());

    const int a = player->insertNote(span(3000, 6000, "a"));
    const int b = player->insertNote(span(8000, 8000, "b"));
    Note changed = *player->noteList()->find(a);
    changed.tag = QStringLiteral("coaching");
    ASSERT_TRUE(player->updateNote(changed));
    ASSERT_TRUE(player->deleteNote(b));
    ASSERT_TRUE(player->setNotesJson(QStringLiteral(R"([{"from": 1, "text": "replaced"}])")));
    EXPECT_EQ(take(), QStringList({ "added 1", "added 2", "changed 1", "removed 2" }));

    ASSERT_TRUE(player->undoNotes()); // the replacement: 3 goes, 1 comes back
    EXPECT_EQ(take(), QStringList({ "removed 3", "added 1" }));
    ASSERT_TRUE(player->undoNotes());
    ASSERT_TRUE(player->undoNotes());
    EXPECT_EQ(take(), QStringList({ "added 2", "changed 1" }));

    // A span selected on the waveform, the play position at its start.
    player->pause();
    ASSERT_TRUE(player->selectNote(a));
    double from = 0, to = 0;
    player->selection(&from, &to);
    EXPECT_EQ(std::pair(from, to), std::pair(3.0, 6.0));
    EXPECT_TRUE(waitUntil([this] { return player->position() == 3000; })) << player->position();

    // The note under a click on the waveform.
    player->resize(600, 200);
    player->fitWholeCall();
    player->grab(); // lays the canvas out
    const QPointF inA = player->worldToWidget().map(QPointF(4.5, 0));
    const QPointF atB = player->worldToWidget().map(QPointF(8.02, 0));
    const QPointF neither = player->worldToWidget().map(QPointF(12, 0));
    EXPECT_EQ(player->noteAt(inA.toPoint()), a);
    EXPECT_EQ(player->noteAt(atB.toPoint()), b);
    EXPECT_EQ(player->noteAt(neither.toPoint()), 0);

    // The next item starts without notes, and says nothing of the old ones.
    take();
    player->gotoNext();
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(player->notes(), "[]");
    EXPECT_EQ(take(), QStringList());
}
