/*
 * Tests Transcript as the store of timed words per leg: setting them, writing and reading them as
 * JSON, and searching them. The JSON tests go both ways, from a model to text and back, and from
 * foreign or broken text to a model or a named fault. The search tests start with written words
 * and phrases, then add the alternatives a recogniser also heard, and last the runs of words that
 * sound like the query. A hit names its leg, the first and last word index, the times and the
 * text, so many expectations depend on the exact order and times of the words set up.
 */
#include "recording/Transcript.h"

#include "recording/SoundsLike.h"

#include <gtest/gtest.h>

namespace {

using Word = Transcript::Word;

// The legs are interleaved in time: leg 1 speaks from 4.0 to 7.5, between the first and the last
// "cancel" of leg 0. This is what makes a merge by time visible in a search. Five of the nine
// words carry a confidence, a number the JSON test counts, so a change here has to be followed
// there and in the search table.
Transcript twoLegs()
{
    Transcript t;
    t.setWords(0, { { QStringLiteral("Please"), 1.0, 1.3, 0.9 },
                    { QStringLiteral("cancel,"), 1.3, 1.8, 0.5 },
                    { QStringLiteral("my"), 1.8, 1.9, std::nullopt },
                    { QStringLiteral("order."), 1.9, 2.4, 1.0 },
                    { QStringLiteral("cancel"), 9.0, 9.5, std::nullopt } });
    // Given out of order: the model sorts by start.
    t.setWords(1, { { QStringLiteral("Отменить"), 5.0, 5.6, 0.75 },
                    { QStringLiteral("CANCEL"), 4.0, 4.4, std::nullopt },
                    { QStringLiteral("don't"), 6.0, 6.2, std::nullopt },
                    { QStringLiteral("北京"), 7.0, 7.5, 0.25 } });
    return t;
}

TEST(Transcript, JsonRoundTripKeepsWordsTimesConfidencesAndLetters)
{
    const Transcript t = twoLegs();
    ASSERT_EQ(t.legs().size(), 2u);
    // It was given second but starts at 4.0, before the word at 5.0. Word indexes in hits
    // therefore refer to the sorted order, not to the order given.
    EXPECT_EQ(t.leg(1)->words.front().text, QStringLiteral("CANCEL"));
    QString error;
    const std::optional<Transcript> back = Transcript::fromJson(t.toJson(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(*back, t);
    // UTF-8 on the wire, not escapes only a JSON reader undoes.
    EXPECT_TRUE(t.toJson().contains(QStringLiteral("Отменить").toUtf8()));
    // No confidence where none was given.
    EXPECT_EQ(t.toJson().count("confidence"), 5);
}

// The legs come in the order 1, 0, and "speaker", "model" and the "alternatives" inside a word are
// members the model has no place for. A null confidence reads as none given rather than as a
// fault, and whole numbers do for times.
TEST(Transcript, ReadsTheHostedShapeAndIgnoresExtraMembers)
{
    const QByteArray json = R"({"legs":[{"leg":1,"speaker":"agent","words":[
        {"word":"hello","start":0.5,"end":0.9,"confidence":0.93,"alternatives":[]},
        {"word":"there","start":1,"end":1.25,"confidence":null}]},
        {"leg":0,"words":[]}],"model":"x"})";
    QString error;
    const std::optional<Transcript> t = Transcript::fromJson(json, &error);
    ASSERT_TRUE(t) << error.toStdString();
    ASSERT_EQ(t->legs().size(), 2u);
    EXPECT_EQ(t->legs()[0].leg, 0); // by leg number
    // A leg in which nobody spoke is kept as a leg with no words; it is not dropped.
    EXPECT_TRUE(t->legs()[0].words.empty());
    const Word hello { QStringLiteral("hello"), 0.5, 0.9, 0.93 };
    const Word there { QStringLiteral("there"), 1, 1.25, std::nullopt };
    EXPECT_EQ(t->leg(1)->words, (std::vector<Word> { hello, there }));
}

// Each fault is reported with its path, such as legs[0].words[1], so that a host can find it in
// its own text. Values are not converted to fit: a leg of 0.5 is not rounded, and "0" or "1" in
// quotes is no number.
TEST(Transcript, RefusesBadTextsNamingTheFault)
{
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        { "", "not JSON" },
        { "{\"legs\":[", "not JSON" },
        { "[]", "not a JSON object" },
        { "{}", "no \"legs\" array" },
        { "{\"legs\":{}}", "no \"legs\" array" },
        { "{\"legs\":[3]}", "legs[0]: not an object" },
        { "{\"legs\":[{\"words\":[]}]}", "legs[0]: \"leg\" is not a leg number from 0 to 1" },
        { "{\"legs\":[{\"leg\":2,\"words\":[]}]}", "legs[0]: \"leg\" is not a leg number" },
        { "{\"legs\":[{\"leg\":0.5,\"words\":[]}]}", "legs[0]: \"leg\" is not a leg number" },
        { "{\"legs\":[{\"leg\":\"0\",\"words\":[]}]}", "legs[0]: \"leg\" is not a leg number" },
        { "{\"legs\":[{\"leg\":0,\"words\":[]},{\"leg\":0,\"words\":[]}]}", "legs[1]: leg 0 is given twice" },
        { "{\"legs\":[{\"leg\":0}]}", "legs[0]: no \"words\" array" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"start\":1,\"end\":2}]}]}", "legs[0].words[0]: no \"word\"" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":\" \",\"start\":1,\"end\":2}]}]}",
          "legs[0].words[0]: \"word\" is not a non-empty text" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":7,\"start\":1,\"end\":2}]}]}",
          "legs[0].words[0]: \"word\" is not a non-empty text" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":\"a\",\"end\":2}]}]}", "legs[0].words[0]: no \"start\"" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":\"a\",\"start\":\"1\",\"end\":2}]}]}",
          "legs[0].words[0]: \"start\" is not a number" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":\"a\",\"start\":-1,\"end\":2}]}]}",
          "legs[0].words[0]: \"start\" -1 is negative" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":\"a\",\"start\":1,\"end\":2},{\"word\":\"b\",\"start\":1.5,"
          "\"end\":1.2}]}]}",
          "legs[0].words[1]: end 1.2 is before start 1.5" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":\"a\",\"start\":1,\"end\":2,\"confidence\":1.5}]}]}",
          "legs[0].words[0]: \"confidence\" is not a number from 0 to 1" },
        { "{\"legs\":[{\"leg\":0,\"words\":[{\"word\":\"a\",\"start\":1,\"end\":2,\"confidence\":\"high\"}]}]}",
          "legs[0].words[0]: \"confidence\" is not a number from 0 to 1" },
    };
    for (const auto& c : cases) {
        // A new string for each row, so a message left from the row before cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(Transcript::fromJson(c.json, &error)) << c.json;
        // Compared by its beginning, which lets rows leave out the tail of a message, as the row
        // for leg 2 leaves out the range.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << c.json << " gave: " << error.toStdString();
    }
}

// The table compares start times alone, which covers the number of hits and their order across
// both legs; the full contents of a hit are checked once, after it. In "order cancel" the first
// word ends at 2.4 and the next starts at 9.0, so neighbours in the list are no phrase when the
// pause is long.
TEST(Transcript, SearchFindsWholeWordsAndPhrasesByTime)
{
    const Transcript t = twoLegs();
    const struct {
        const char* query;
        std::vector<double> starts;
        const char* why;
    } cases[] = {
        { "cancel", { 1.3, 4.0, 9.0 }, "case and trailing punctuation ignored, legs merged by time" },
        { "  Cancel! ", { 1.3, 4.0, 9.0 }, "the query's punctuation and spaces ignored too" },
        { "cancel my order", { 1.3 }, "a phrase across words" },
        { "CANCEL MY", { 1.3 }, "a phrase in any case" },
        { "order cancel", {}, "a pause of 6.6 s parts two phrases" },
        { "cance", {}, "a part of a word is no match" },
        { "my order please", {}, "the order of the words counts" },
        { "отменить", { 5.0 }, "Cyrillic folded" },
        { "ОТМЕНИТЬ", { 5.0 }, "Cyrillic upper case" },
        { "北京", { 7.0 }, "Han letters" },
        { "don't", { 6.0 }, "an apostrophe inside a word" },
        { "don’t", { 6.0 }, "a typographic apostrophe is the same" },
        { "don", {}, "no word in half of one" },
        { "", {}, "an empty query finds nothing" },
        { "?!", {}, "a query without words finds nothing" },
    };
    for (const auto& c : cases) {
        std::vector<double> starts;
        for (const Transcript::Hit& hit : t.search(QString::fromUtf8(c.query)))
            starts.push_back(hit.start);
        EXPECT_EQ(starts, c.starts) << c.query << ": " << c.why;
    }

    const std::vector<Transcript::Hit> phrase = t.search(QStringLiteral("cancel my order"));
    ASSERT_EQ(phrase.size(), 1u);
    // Leg 0, words 1 to 3, from the start of the first to the end of the last. The text is as
    // written, with its punctuation, though the matching ignored that.
    EXPECT_EQ(phrase[0], (Transcript::Hit { 0, 1, 3, 1.3, 2.4, QStringLiteral("cancel, my order.") }));
}

// Matching goes by the tokens inside an entry, while a hit's indexes count entries. A space or a
// hyphen parts tokens and an apostrophe does not, which is why "e mail" is found here and "don" is
// not found in "don't".
TEST(Transcript, SearchSeesTheWordsInsideOneEntry)
{
    // Some recognisers give "New York" or "e-mail" as one word.
    Transcript t;
    t.setWords(0, { { QStringLiteral("in"), 0, 0.2, {} }, { QStringLiteral("New York"), 0.2, 0.9, {} },
                    { QStringLiteral("e-mail"), 1.0, 1.4, {} } });
    EXPECT_EQ(t.search(QStringLiteral("york")).size(), 1u);
    // The phrase runs from one entry into the first half of the next.
    EXPECT_EQ(t.search(QStringLiteral("in new")).size(), 1u);
    const std::vector<Transcript::Hit> mail = t.search(QStringLiteral("e mail"));
    ASSERT_EQ(mail.size(), 1u);
    // Both tokens lie in the third entry, so the hit starts and ends at index 2.
    EXPECT_EQ(mail[0].firstWord, 2);
    EXPECT_EQ(mail[0].lastWord, 2);
}

// An alternative takes the place of the written word it lies over, by time. "invoice" from 1.45 to
// 2.05 also touches "please", which starts at 2.0, but covers far more of "invite" and so gets
// index 2. "refund" falls in the silence between 2.4 and 4.0 and has no word to replace.
TEST(Transcript, SearchFindsWhatTheRecogniserAlsoHeardAndTheJsonKeepsIt)
{
    Transcript t;
    t.setWords(0, { { QStringLiteral("send"), 1.0, 1.3, {} }, { QStringLiteral("an"), 1.3, 1.4, {} },
                    { QStringLiteral("invite"), 1.4, 2.0, {} }, { QStringLiteral("please"), 2.0, 2.4, {} },
                    { QStringLiteral("New York"), 4.0, 4.8, {} }, { QStringLiteral("cancel"), 6.0, 6.5, {} } });
    t.setAlternatives(0, { { QStringLiteral("invoice"), 1.45, 2.05, 0.3 },
                           { QStringLiteral("cancel"), 6.0, 6.45, 0.2 }, // the same as the word written
                           { QStringLiteral("Newark"), 4.0, 4.7, 0.2 }, // over a word of two tokens
                           { QStringLiteral("refund"), 3.0, 3.5, 0.4 } }); // over no word
    // Whole hits are compared here, because the times and text of a hit come from the alternative
    // while its index comes from the word. In "an invoice please" the outer words set the times,
    // 1.3 and 2.4, and the alternative shows in the text alone.
    const struct {
        const char* query;
        std::vector<Transcript::Hit> hits;
        const char* why;
    } cases[] = {
        { "invoice", { { 0, 2, 2, 1.45, 2.05, QStringLiteral("invoice") } }, "its own times and text, the word's index" },
        { "an invoice please", { { 0, 1, 3, 1.3, 2.4, QStringLiteral("an invoice please") } }, "inside a phrase" },
        { "invite", { { 0, 2, 2, 1.4, 2.0, QStringLiteral("invite") } }, "the word written is still found" },
        { "cancel", { { 0, 5, 5, 6.0, 6.5, QStringLiteral("cancel") } }, "one hit where word and alternative agree" },
        { "newark", {}, "a word of two tokens is not stood in for" },
        { "refund", {}, "an alternative over no word stands in for none" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.search(QString::fromUtf8(c.query)), c.hits) << c.query << ": " << c.why;

    QString error;
    const std::optional<Transcript> back = Transcript::fromJson(t.toJson(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(*back, t);
    // A leg without alternatives is written as before; alternatives in
    // another recogniser's shape leave the words as they are.
    EXPECT_FALSE(twoLegs().toJson().contains("alternatives"));
    // Alternatives given as arrays instead of objects are passed over, whereas a malformed word
    // makes the whole text fail. The words are worth having without them.
    const std::optional<Transcript> other = Transcript::fromJson(
        R"({"legs":[{"leg":0,"words":[{"word":"hi","start":0,"end":1}],"alternatives":[["hey",0.4]]}]})", &error);
    ASSERT_TRUE(other) << error.toStdString();
    EXPECT_EQ(other->leg(0)->words.size(), 1u);
    EXPECT_TRUE(other->leg(0)->alternatives.empty());
}

// Leg 0 holds near sounds and leg 1 the written word. The run "sub scripts shun" has the query's
// eleven phones with T and S put in, two edits, which is the most eleven phones allow. "sub" and
// "scription" at 5.0 would be the very phones of the query, but the 0.3 s between them keeps them
// apart.
TEST(Transcript, SearchBySoundFollowsTheExactHitsWithRunsThatSoundLikeTheQuery)
{
    Transcript t;
    // Fills in the phones and leaves the confidence out; a search by sound has nothing else to go
    // by than these phones.
    const auto word = [](const char* text, double start, double end, const char* phones) {
        return Word { QString::fromUtf8(text), start, end, {}, QString::fromUtf8(phones) };
    };
    t.setWords(0, { word("stop", 1.0, 1.3, "S T AA P"), word("the", 1.3, 1.4, "DH AH"),
                    word("sub", 1.4, 1.6, "S AH B"), word("scripts", 1.6, 2.0, "S K R IH P T S"),
                    word("shun", 2.0, 2.3, "SH AH N"),
                    // Apart by more than a breath: never one run.
                    word("sub", 5.0, 5.2, "S AH B"), word("scription", 5.5, 6.0, "S K R IH P SH AH N") });
    // An alternative joins the words around it in a run.
    t.setAlternatives(0, { word("scripture", 1.6, 2.3, "S K R IH P CH ER") });
    t.setWords(1, { word("subscription", 9.0, 9.8, "S AH B S K R IH P SH AH N"),
                    // A host's word without phones takes no part.
                    { QStringLiteral("subscript"), 12.0, 12.5, {} } });
    const SoundsLike like({ QString::fromUtf8("S AH B S K R IH P SH AH N").split(u' ') });

    // The exact hit stands first although it is at 9.0 and the other at 1.4: exact hits are not
    // merged by time with those found by sound. The written word also sounds like the query, yet
    // is listed once.
    Transcript::Hit exact { 1, 0, 0, 9.0, 9.8, QStringLiteral("subscription") };
    // The last member marks a hit found by sound. "sub" with the alternative "scripture" ends in
    // CH ER for SH AH N, three edits, so it gives no further hit.
    Transcript::Hit heard { 0, 2, 4, 1.4, 2.3, QStringLiteral("sub scripts shun"), true };
    EXPECT_EQ(t.search(QStringLiteral("subscription"), &like), (std::vector<Transcript::Hit> { exact, heard }));
    // Without sounds, and for a phrase, only what was written.
    EXPECT_EQ(t.search(QStringLiteral("subscription")), std::vector<Transcript::Hit> { exact });
    // Leg 0 has "the" right before the run that sounds like "subscription", and still a query of
    // two words finds nothing by sound.
    EXPECT_TRUE(t.search(QStringLiteral("the subscription"), &like).empty());

    QString error;
    const std::optional<Transcript> back = Transcript::fromJson(t.toJson(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    // The phones have to survive the round trip too, or a transcript read back could not be
    // searched by sound.
    EXPECT_EQ(*back, t);

    // A host's words piled on one instant: every one follows every other,
    // and the runs tried from each are bounded, or this never returns.
    std::vector<Word> piled(3000, word("uh", 1.0, 1.0, "AH"));
    // Behind the whole pile, so the search has to get through all 3000 words to find it.
    piled.push_back(word("subscription", 2.0, 2.5, "S AH B S K R IH P SH AH N"));
    Transcript many;
    many.setWords(0, std::move(piled));
    EXPECT_EQ(many.search(QStringLiteral("subscription"), &like).size(), 1u);
}

} // namespace
