/*
 * Tests a list of timed notes on a call and the two texts made from it, JSON and WebVTT. Notes go
 * in through add, change and replace, which share the same checks, and the list hands out the ids
 * and keeps the time order. The format tests pass list.notes() to the writers, and what the JSON
 * reader returns goes back in through replace. Ids depend on the whole history of a list, so the
 * expected numbers hold only for the exact order of calls in a test.
 */
#include "recording/NoteFormats.h"
#include "recording/NoteList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Equal times make a point note rather than a span. The id is left alone, since the list gives it
// on add; the text goes through UTF-8 because some tests pass Cyrillic and Chinese.
Note note(qint64 fromMs, qint64 toMs, const char* text, const char* tag = "")
{
    Note n;
    n.fromMs = fromMs;
    n.toMs = toMs;
    n.text = QString::fromUtf8(text);
    n.tag = QString::fromUtf8(tag);
    return n;
}

// Ids in list order, so one comparison checks both which notes are there and how they are sorted.
QList<int> ids(const NoteList& list)
{
    QList<int> out;
    for (const Note& n : list.notes())
        out.append(n.id);
    return out;
}

} // namespace

TEST(NoteList, KeepsOverlappingNotesInTimeOrderAndNeverGivesAnIdTwice)
{
    NoteList list;
    EXPECT_EQ(list.add(note(6020, 6190, "card number read out", "compliance")), 1);
    EXPECT_EQ(list.add(note(2140, 2140, "identity not confirmed")), 2);
    EXPECT_EQ(list.add(note(6000, 9000, "escalate this part", "coaching")), 3);
    // The same time as another: after it.
    EXPECT_EQ(list.add(note(2140, 2140, "second point")), 4);
    // Sorted by start, not by id: 2140 (2, then 4, which was added later), 6000 (3), 6020 (1).
    EXPECT_EQ(ids(list), QList<int>({ 2, 4, 3, 1 }));

    // Removes the note with the highest id both times, so an id computed as the highest present
    // plus one would come out as 4 and then 5 again.
    ASSERT_TRUE(list.remove(4));
    EXPECT_EQ(list.add(note(1, 1, "later")), 5);
    ASSERT_TRUE(list.remove(5));
    EXPECT_EQ(list.add(note(1, 1, "later still")), 6);
    EXPECT_EQ(list.find(5), nullptr);

    // A change is made on a copy and handed back, matched by its id. The new start of 100 ms must
    // also move the note, from behind the two at 2140 to just after the one at 1 ms.
    Note moved = *list.find(3);
    moved.fromMs = 100;
    ASSERT_TRUE(list.change(moved));
    EXPECT_EQ(ids(list), QList<int>({ 6, 3, 2, 1 }));

    // A clip from 6.1 s to 7 s: the notes overlapping it, cut to it and
    // relative to its start.
    const QList<Note> clip = list.within(6100, 7000);
    // Note 3 now runs from 100 to 9000 and covers the clip, giving 0 to 900. Note 1 runs from 6020
    // to 6190: its start is cut to 6100, which becomes 0, and its end becomes 6190 - 6100 = 90.
    // Notes 6 and 2 end before the clip.
    ASSERT_EQ(clip.size(), 2);
    EXPECT_EQ(clip[0].id, 3);
    EXPECT_EQ(std::pair(clip[0].fromMs, clip[0].toMs), std::pair(qint64(0), qint64(900)));
    EXPECT_EQ(clip[1].id, 1);
    EXPECT_EQ(std::pair(clip[1].fromMs, clip[1].toMs), std::pair(qint64(0), qint64(90)));
}

TEST(NoteList, RefusesANoteThatCannotBeAndChangesNothing)
{
    // Each case breaks a single rule, so the expected message is the only one that fits. The
    // colour and the long text are set in lambdas because note() has no parameter for a colour and
    // takes its text as a literal.
    const struct {
        const char* fault;
        Note note;
        const char* error;
    } cases[] = {
        { "a span typed backwards", note(5000, 4000, "x"), "the end is before the start" },
        { "a start before the call", note(-1, 10, "x"), "the start is before the call's" },
        { "a tag of two words", note(0, 0, "x", "two words"), "the tag \"two words\" is not one word" },
        { "a colour that is no colour", [] { Note n = note(0, 0, "x"); n.colour = "red"; return n; }(),
          "the colour \"red\" is not of the form #rrggbb" },
        { "a text of a megabyte", [] { Note n = note(0, 0, ""); n.text = QString(1 << 20, u'x'); return n; }(),
          "the text is longer than 10000 characters" },
    };
    NoteList list;
    ASSERT_EQ(list.add(note(1000, 2000, "kept")), 1);
    const QList<Note> before = list.notes();
    const quint64 revision = list.revision();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        QString error;
        EXPECT_EQ(list.add(c.note, &error), 0);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        Note changed = c.note;
        // The id of the note that exists, so that change refuses for the fault in the note and not
        // for an unknown id.
        changed.id = 1;
        error.clear();
        EXPECT_FALSE(list.change(changed, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        error.clear();
        EXPECT_FALSE(list.replace({ c.note }, &error));
        // The number in the prefix is the place in the given list, counted from 1, not an id.
        EXPECT_EQ(error, QStringLiteral("note 1: ") + QString::fromUtf8(c.error));
        EXPECT_EQ(list.notes(), before);
        EXPECT_EQ(list.revision(), revision);
    }
    QString error;
    EXPECT_FALSE(list.remove(7, &error));
    EXPECT_EQ(error, "there is no note 7");
}

TEST(NoteList, TimesAreKeptToTheMillisecond)
{
    // Rounded to the nearest millisecond, not cut off: 2214.4 gives 2214 and 2214.5 gives 2215.
    EXPECT_EQ(NoteList::milliseconds(2.2144), 2214);
    EXPECT_EQ(NoteList::milliseconds(2.2145), 2215);
    EXPECT_EQ(NoteList::milliseconds(0), 0);
    EXPECT_EQ(NoteList::milliseconds(-0.001), std::nullopt);
    EXPECT_EQ(NoteList::milliseconds(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(NoteList::milliseconds(std::numeric_limits<double>::infinity()), std::nullopt);
    // 1e15 ms would still fit a qint64; it is refused for being past the longest time a note may
    // have.
    EXPECT_EQ(NoteList::milliseconds(1e12), std::nullopt);
}

TEST(NoteList, UndoGoesBackOneChangeAtATime)
{
    NoteList list;
    EXPECT_FALSE(list.undo());
    list.add(note(0, 1000, "a"));
    list.add(note(500, 500, "b"));
    Note changed = *list.find(1);
    changed.text = "a, reworded";
    list.change(changed);
    list.remove(2);
    // Replacing is one step for undo, however many notes it swaps. The new note came without an id
    // and gets 3, as 1 and 2 are used.
    ASSERT_TRUE(list.replace({ note(9000, 9000, "all new") }));
    EXPECT_EQ(ids(list), QList<int>({ 3 }));

    ASSERT_TRUE(list.undo()); // the replacement
    EXPECT_EQ(ids(list), QList<int>({ 1 }));
    ASSERT_TRUE(list.undo()); // the removal: b is back with its id
    EXPECT_EQ(ids(list), QList<int>({ 1, 2 }));
    ASSERT_TRUE(list.undo()); // the change
    EXPECT_EQ(list.find(1)->text, "a");
    ASSERT_TRUE(list.undo());
    ASSERT_TRUE(list.undo());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(list.undo());
    // Undone notes leave their ids used.
    EXPECT_EQ(list.add(note(0, 0, "c")), 4);

    // Only so many steps are kept.
    for (int i = 0; i < NoteList::UndoDepth + 10; ++i)
        list.add(note(i, i, "n"));
    int undone = 0;
    while (list.undo())
        ++undone;
    // The note "c" and the loop make UndoDepth + 11 steps, so the oldest 11 are dropped and undo
    // stops with notes still in the list.
    EXPECT_EQ(undone, NoteList::UndoDepth);
}

TEST(NoteFormats, JsonRoundTripKeepsEveryText)
{
    NoteList list;
    Note tagged = note(6020, 6190, "card number read out \"6:02\"\nsecond line", "compliance");
    tagged.colour = "#cc79a7";
    list.add(tagged);
    list.add(note(2214, 2214, "Ідентичність не підтверджено — 身份未确认 \\ \t tab"));
    list.add(note(90000000, 90000500, "past the end of any call of an hour"));
    const QByteArray json = NoteFormats::toJson(list.notes());
    // The earliest note comes first, with 2214 ms written as 2.214 seconds. Its keys are in
    // alphabetical order, and as it has neither colour nor tag, those keys are left out rather
    // than written empty.
    EXPECT_TRUE(json.startsWith(R"([{"from":2.214,"id":2,"text":")")) << json.constData();

    QString error;
    const std::optional<QList<Note>> back = NoteFormats::fromJson(json, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(*back, list.notes());

    NoteList again;
    ASSERT_TRUE(again.replace(*back));
    EXPECT_EQ(again.notes(), list.notes());
    // New notes take ids past the ones given.
    EXPECT_EQ(again.add(note(0, 0, "x")), 4);
}

// The notes' JSON is written by hand, for speed: it must be the very text
// Qt's own writer gives, which hosts and kept settings already hold.
TEST(NoteFormats, JsonIsWrittenAsQtWritesIt)
{
    QList<Note> notes;
    // Chosen for their decimals: 1 ms is 0.001, 100 is 0.1, 1000 is 1 and 1010 is 1.01, so padding
    // zeros must go.
    const qint64 times[] = { 0, 1, 10, 100, 999, 1000, 1010, 61234, 3600000, NoteList::MaxMs };
    // Covers the short escapes, control characters, both sides of the steps from one to two and
    // two to three UTF-8 bytes (0x7f and 0x80, 0x7ff and 0x800), a surrogate pair, lone surrogates
    // and an empty text.
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("\"quoted\" \\ back / slash\b\f\n\r\t"),
        QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f) + QChar(0x80) + QChar(0x7ff) + QChar(0x800) + QChar(0xfffd),
        QStringLiteral("Ідентичність 身份 😀 \u2028"),
        QString(QChar(0xd800)) + QStringLiteral("lone") + QChar(0xdc00),
        QString(),
    };
    for (qsizetype i = 0; i < qsizetype(std::size(times)); ++i) {
        // Pairs the times from both ends, so the later notes end before they start (the last runs
        // from MaxMs to 0). The writer must put down what it is given without checking it.
        Note n = note(times[i], times[std::size(times) - 1 - i], "", i % 3 ? "tag" : "");
        n.text = texts[i % std::size(texts)];
        n.id = int(i); // 0: a note not yet in a list
        if (i % 4 == 1)
            n.colour = QStringLiteral("#cc79a7");
        notes.append(n);
    }
    // QJsonObject sorts its keys, so the order of the inserts below does not matter, but the
    // handwritten text has to follow the sorted order.
    QJsonArray reference;
    for (const Note& n : notes) {
        QJsonObject o { { "from", n.from() }, { "to", n.to() }, { "text", n.text } };
        if (n.id > 0)
            o.insert("id", n.id);
        if (!n.tag.isEmpty())
            o.insert("tag", n.tag);
        if (!n.colour.isEmpty())
            o.insert("colour", n.colour);
        reference.append(o);
    }
    EXPECT_EQ(NoteFormats::toJson(notes), QJsonDocument(reference).toJson(QJsonDocument::Compact));
    EXPECT_EQ(NoteFormats::toJson({}), "[]");
}

TEST(NoteFormats, JsonThatIsNotWhollyRightIsRefusedWithItsReason)
{
    // The first text is 34 bytes long, so its error points at the end. 1e400 does not fit a double
    // and fails in the JSON parser, while 1e12 parses and fails the check on the time's range.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        { R"([{"from": 1, "to": 2, "text": "a"})", "not JSON: unterminated array at byte 34" },
        { R"({"from": 1})", "not an array of notes" },
        { R"([3])", "note 1: not an object" },
        { R"([{"to": 2}])", "note 1: \"from\" is missing" },
        { R"([{"from": "1"}])", "note 1: \"from\" is not a number" },
        { R"([{"from": 1, "to": null}])", "note 1: \"to\" is not a number" },
        { R"([{"from": 1}, {"from": 5, "to": 4}])", "note 2: the end is before the start" },
        { R"([{"from": -0.5}])", "note 1: \"from\" is not a time from 0 to 2147483 seconds" },
        { R"([{"from": 1e400}])", "not JSON: illegal number at byte 15" },
        { R"([{"from": 1e12}])", "note 1: \"from\" is not a time from 0 to 2147483 seconds" },
        { R"([{"from": 1, "text": 7}])", "note 1: \"text\" is not a string" },
        { R"([{"from": 1, "tag": ["a"]}])", "note 1: \"tag\" is not a string" },
        { R"([{"from": 1, "colour": "#12345g"}])", "note 1: the colour \"#12345g\" is not of the form #rrggbb" },
        { R"([{"from": 1, "id": 1.5}])", "note 1: \"id\" is not a whole number from 1 up" },
        { R"([{"from": 1, "id": 0}])", "note 1: \"id\" is not a whole number from 1 up" },
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(NoteFormats::fromJson(c.json, &error), std::nullopt) << c.json;
        EXPECT_EQ(error.toStdString(), c.error) << c.json;
    }

    // Two notes with one id: the list refuses them, as it was.
    NoteList list;
    list.add(note(0, 0, "kept"));
    QString error;
    // Only "from" is required, so both notes parse. A repeated id is found by replace, not by the
    // reader.
    const auto twice = NoteFormats::fromJson(R"([{"from": 1, "id": 4}, {"from": 2, "id": 4}])", &error);
    ASSERT_TRUE(twice);
    EXPECT_FALSE(list.replace(*twice, &error));
    EXPECT_EQ(error, "note 2: the id 4 is given twice");
    EXPECT_EQ(ids(list), QList<int>({ 1 }));
}

TEST(NoteFormats, WebVttHasACuePerNote)
{
    // A point has no length to show, so its cue lasts one second or until the next note: the first
    // stops at 2.600, where the second starts, and the second runs its full second to 3.600.
    NoteList list;
    list.add(note(2214, 2214, "point, then another soon"));
    // A blank line would end the cue in WebVTT, so the run of line breaks must shrink to one, and
    // the markup characters must be escaped.
    list.add(note(2600, 2600, "a <b> & c\n\n\nafter blank lines", "coaching"));
    list.add(note(3723004, 3725000, "an hour in"));
    EXPECT_EQ(NoteFormats::toWebVtt(list.notes()).toStdString(),
              "WEBVTT\n"
              "\n1\n00:00:02.214 --> 00:00:02.600\npoint, then another soon\n"
              "\n2\n00:00:02.600 --> 00:00:03.600\n[coaching] a &lt;b&gt; &amp; c\nafter blank lines\n"
              "\n3\n01:02:03.004 --> 01:02:05.000\nan hour in\n");
}
