// Values a page's script sets through the dispatch interface stay within
// what the control can spend: widget sizes and the scrollbar's height are
// bounded, and style sheets never name a file the property write would
// read on the GUI thread.

#include "control/HostValueBounds.h"
#include "tests/control/SonatrixHost.h"

using namespace sonatrixtest;

namespace {

using SonatrixHostValues = SonatrixHostTest;

} // namespace

// Values out of range are not refused: the write succeeds and reading back gives the nearest
// bound.
TEST_F(SonatrixHostValues, SizesAndTheScrollbarHeightAreBounded)
{
    constexpr int side = HostValueBounds::LargestSide;
    constexpr int bar = HostValueBounds::LargestScrollbarHeight;
    // `fault` is the label shown when a case fails: what an unbounded value would cost, or what
    // the case stands for.
    const struct {
        const char* member;
        bool isCall;
        int asked;
        int got;
        const char* fault;
    } cases[] = {
        { "minimumWidth", false, 16777215, side, "3.4 GB of back buffer" },
        { "minimumHeight", false, 16777215, side, "as large, the other way" },
        { "minimumWidth", false, -20, 0, "a negative size" },
        { "minimumWidth", false, 320, 320, "an ordinary size is kept" },
        { "scrollbarHeight", false, 1000000, bar, "1.8 GB for the scrollbar's overview" },
        { "scrollbarHeight", false, -1, 0, "a negative height" },
        { "scrollbarHeight", false, 24, 24, "an ordinary height is kept" },
        { "setScrollbarHeight", true, 1000000, bar, "the same through the slot" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const ControlHost::Result r = c.isCall ? host.call(c.member, { c.asked }) : host.put(c.member, c.asked);
        ASSERT_EQ(r.hr, S_OK);
        // A method cannot be read back, so the slot's effect is read from the property it sets.
        const QString read = c.isCall ? QStringLiteral("scrollbarHeight") : QString::fromLatin1(c.member);
        EXPECT_EQ(host.get(read).value.toInt(), c.got);
    }
    // Looks at the widget itself, in case the reported value were bounded but the real size were
    // not.
    EXPECT_LE(host.widget()->minimumWidth(), side);
    EXPECT_LE(host.widget()->minimumHeight(), side);
}

TEST_F(SonatrixHostValues, StyleSheetsNameNoFileAndSetNoSizeBeyondTheBounds)
{
    // An ordinary sheet must come back unchanged, character for character. It also serves below as
    // the sheet a refusal must leave in place.
    const QString kept = QStringLiteral("QWidget { background: #102030; }");
    ASSERT_EQ(host.put("styleSheet", kept).hr, S_OK);
    EXPECT_EQ(host.get("styleSheet").value.toString(), kept);

    // The forms differ in letter case, spacing and quotes. An unclosed url is replaced up to the
    // end of the sheet, and a length of twenty digits, too large even for 64 bits, still ends at
    // the bound.
    const struct {
        const char* sheet;
        const char* stored;
    } stripped[] = {
        { "* { background-image: url(/dev/stdin); }", "* { background-image: none; }" },
        { "* { border-image: URL ( \"/etc/passwd\" ) 0 0 0 0; }", "* { border-image: none 0 0 0 0; }" },
        { "* { image: url(/dev/zero", "* { image: none" },
        { "QWidget { min-width: 16777215px; min-height: 99999999999999999999px; }",
          "QWidget { min-width: 4096px; min-height: 4096px; }" },
        { "QWidget { min-width: 100px; }", "QWidget { min-width: 100px; }" },
    };
    for (const auto& s : stripped) {
        SCOPED_TRACE(s.sheet);
        ASSERT_EQ(host.put("styleSheet", QString::fromLatin1(s.sheet)).hr, S_OK);
        EXPECT_EQ(host.get("styleSheet").value.toString(), QLatin1String(s.stored));
        // The slot is a second way in and must store the same text as the property write.
        ASSERT_EQ(host.call("setStyleSheet", { QString::fromLatin1(s.sheet) }).hr, S_OK);
        EXPECT_EQ(host.get("styleSheet").value.toString(), QLatin1String(s.stored));
        // Qt applies a sheet's sizes when it polishes the widget, so without this the width below
        // might be read before the sheet took effect.
        host.widget()->ensurePolished();
        EXPECT_LE(host.widget()->minimumWidth(), HostValueBounds::LargestSide);
    }

    // Refused whole, the sheet before it kept.
    ASSERT_EQ(host.put("styleSheet", kept).hr, S_OK);
    // These cannot be mended by replacing a part, so both ways in must return an error rather than
    // store an altered sheet.
    for (const char* refused : {
             "* { background-image: \\75rl(/dev/stdin); }",  // an escape spells url anew
             "sonatrix { qproperty-minimumWidth: 16777215; }", // a property written around its bound
         }) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(host.put("styleSheet", QString::fromLatin1(refused)).hr, E_INVALIDARG);
        EXPECT_EQ(host.call("setStyleSheet", { QString::fromLatin1(refused) }).hr, E_INVALIDARG);
        // Checked after both attempts, so neither may have replaced or emptied the earlier sheet.
        EXPECT_EQ(host.get("styleSheet").value.toString(), kept);
    }
}
