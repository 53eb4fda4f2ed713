/*
 * Pins down what the control tells hosts about its members: identifiers, names, parameters and
 * which properties are read-only. Three tests turn host.members() into text through listed() and
 * compare it with written-out lists, so a member added, dropped, renamed or renumbered makes one
 * of them fail. The last test dumps the IDL, looks for literal fragments in it, then reads the
 * members back out and matches them with host.members(). Properties and methods share one run of
 * identifiers while events have their own, so identifier 3 is both the property enabled and an
 * event.
 */
#include "tests/control/SonatrixHost.h"

#include <QRegularExpression>

using namespace sonatrixtest;

namespace {

using SonatrixTypeInfo = SonatrixHostTest;

// "id name" for properties, "id name(p_a, [p_optional])" for methods and
// events, in the order of the type information.
QStringList listed(const QList<MemberDescription>& members, MemberDescription::Kind kind)
{
    QStringList out;
    for (const MemberDescription& m : members) {
        if (m.kind != kind)
            continue;
        // The identifier is part of the text, so a member that keeps its name but gets another
        // number no longer matches.
        QString text = QString::number(m.id) + u' ' + m.name;
        if (kind != MemberDescription::Property) {
            QStringList parameters = m.parameters;
            // Parameters from requiredParameters onwards are the optional ones. For updateCursor
            // one of two is required, so only index 1 is bracketed and the text becomes "122
            // updateCursor(p0, [p_jump])". With no optional parameters the loop does nothing.
            for (qsizetype i = m.requiredParameters; i < parameters.size(); ++i)
                parameters[i] = u'[' + parameters[i] + u']';
            text += u'(' + parameters.join(QStringLiteral(", ")) + u')';
        }
        out.append(text);
    }
    return out;
}

} // namespace

// The first run has gaps: 2, 9, 14, 19, 25, 33 and 36 are absent, which is why 54 properties reach
// up to 61. The gaps are as fixed as the numbers, since filling one would either renumber what
// follows or put a new member among the old ones.
TEST_F(SonatrixTypeInfo, PropertiesAreTheBaseWidgetsThenThePlotWidgetsAndThePlayers)
{
    const QStringList expected = {
        "1 modal", "3 enabled", "4 normalGeometry", "5 x", "6 y", "7 width", "8 height", "10 minimumWidth",
        "11 minimumHeight", "12 maximumWidth", "13 maximumHeight", "15 font", "16 cursor", "17 mouseTracking",
        "18 FocusPolicy", "20 updatesEnabled", "21 maximized", "22 fullScreen", "23 acceptDrops", "24 windowTitle",
        "26 windowIconText", "27 windowModified", "28 toolTip", "29 statusTip", "30 whatsThis", "31 accessibleName",
        "32 accessibleDescription", "34 autoFillBackground", "35 styleSheet",
        "37 domainLabel", "38 rangeLabel", "39 title", "40 canvasColor", "41 fromRange", "42 toRange",
        "43 fromDomain", "44 toDomain", "45 minDomain", "46 maxDomain", "47 gridResolution", "48 dragEnabled",
        // The name table spells them as their enumerations.
        "49 DrawFlags", "50 ControlFlags",
        "51 scrollbarHeight", "52 scrollbarColor", "53 position", "54 wavformColor", "55 debugFilter",
        "56 useCache", "57 cacheDir", "58 minlength", "59 playMode", "60 currentItem", "61 currentCdr",
    };
    // Those hosts have always known keep their identifiers; the listening
    // properties follow every method hosts knew.
    const QStringList appended = {
        "126 playbackRate", "127 volume", "128 skipSilence", "129 levelling", "130 bothEars",
        "131 soloLeg", "132 looping",
        // The second generation, after every method of the first.
        "148 notes", "149 measures",
        // The third, after every method of the second.
        "158 transcript",
    };
    const QStringList properties = listed(host.members(), MemberDescription::Property);
    // The first number counts the properties in expected, the second those in appended. A new
    // property goes at the end of appended and raises the second number only.
    EXPECT_EQ(properties.size(), 54 + 10);
    EXPECT_EQ(properties.mid(0, 54), expected);
    // mid(54) runs to the end of the list, so a property beyond the known ones fails here as well
    // as in the count.
    EXPECT_EQ(properties.mid(54), appended);

    QStringList readOnly;
    for (const MemberDescription& m : host.members()) {
        if (m.kind == MemberDescription::Property && m.readOnly)
            readOnly.append(m.name);
    }
    // Compared in the order of the type information, which is why measures, with identifier 149,
    // stands last.
    EXPECT_EQ(readOnly, QStringList({ "modal", "normalGeometry", "x", "y", "width", "height", "maximized",
                                      "fullScreen", "position", "currentItem", "currentCdr", "measures" }));
}

// Parameters appear as p_ and their name, or as p and their position counted from 0. The later of
// two overloads gets _1 on its name and an identifier of its own, so setFromDomain is 77 and
// setFromDomain_1 is 81. Swapping two overloads would swap the types behind identifiers hosts
// already use.
TEST_F(SonatrixTypeInfo, MethodsAreTheBaseSlotsThenThePublicSlotsFrom62)
{
    const QStringList expected = {
        "62 setEnabled(p0)", "63 setDisabled(p0)", "64 setWindowModified(p0)", "65 setWindowTitle(p0)",
        "66 setStyleSheet(p_styleSheet)", "67 setFocus()", "68 setVisible(p_visible)", "69 show()", "70 hide()",
        "71 close()", "72 raise()", "73 lower()",
        "74 setDomainLabel(p_l)", "75 setRangeLabel(p_l)", "76 setTitle(p_l)",
        "77 setFromDomain(p_d)", "78 setFromRange(p_r)", "79 setToDomain(p_d)", "80 setToRange(p_r)",
        "81 setFromDomain_1(p_d)", "82 setFromRange_1(p_r)", "83 setToDomain_1(p_d)", "84 setToRange_1(p_r)",
        "85 setDragEnabled(p_d)", "86 setSelection(p_f, p_t)", "87 selection(p_f, p_t)",
        "88 setDrawFlags(p_f)", "89 setControlFlags(p_f)", "90 zoomToSelection()",
        "91 setGridResolution(p_r)", "92 setGridResolution_1(p_r)", "93 setMinDomain(p_d)", "94 setMaxDomain(p_d)",
        "95 setCanvasColor(p_c)", "96 setScrollbarHeight(p_h)", "97 setScrollbarColor(p_c)",
        "98 clear()", "99 add(p_s)", "100 remove(p_s)", "101 gotoNext()", "102 gotoPrevious()",
        "103 gotoIndex(p0)", "104 gotoItem(p0)", "105 scanList(p_urls, p_secs)", "106 play()", "107 stop()",
        "108 pause()", "109 seek(p_p)", "110 bumpForward()", "111 bumpBackward()", "112 playFor(p_start, p_dur)",
        "113 playSegment(p_s, p_start, p_dur)", "114 zoomIn()", "115 zoomOut()", "116 setWavformColor(p_c)",
        "117 setDebugFilter(p_d)", "118 downloadStatus(p0, p1)", "119 downloadState(p_s)",
        "120 downloadComplete()", "121 downloadWaiting()", "122 updateCursor(p0, [p_jump])",
        "123 setMinPlayLength(p_l)", "124 setUseCache(p_c)", "125 setCacheDir(p_d)",
    };
    // After the appended properties, the listening methods, then the steps
    // through the events.
    const QStringList appended = {
        "133 setPlaybackRate(p_r)", "134 setVolume(p_v)", "135 setSkipSilence(p_on)", "136 setLevelling(p_on)",
        "137 setBothEars(p_on)", "138 setSoloLeg(p_leg)", "139 setLooping(p_on)",
        "140 setLegVolume(p_leg, p_percent)", "141 legVolume(p_leg)", "142 setLegMuted(p_leg, p_muted)",
        "143 legMuted(p_leg)", "144 playSelection()", "145 replay()", "146 gotoNextEvent()",
        "147 gotoPreviousEvent()",
        // The second generation, after its property.
        "150 addNote(p_from, p_to, p_text)", "151 changeNote(p_id, p_from, p_to, p_text)", "152 removeNote(p_id)",
        "153 selectNote(p_id)", "154 gotoNextSilence()", "155 gotoPreviousSilence()", "156 gotoNextOvertalk()",
        "157 gotoPreviousOvertalk()",
        // The third generation, after its property.
        "159 searchWords(p_query)", "160 recogniseWords()", "161 cancelRecognition()",
    };
    const QStringList methods = listed(host.members(), MemberDescription::Method);
    // 62 to 125 without a gap makes 64. The 26 later ones are 15 from 133 to 147, 8 from 150 to
    // 157 and 3 from 159 to 161; the numbers in between belong to the appended properties.
    EXPECT_EQ(methods.size(), 64 + 26);
    EXPECT_EQ(methods.mid(0, 64), expected);
    EXPECT_EQ(methods.mid(64), appended);
}

// The identifiers run from 2 to 21 without a gap, and the whole list is compared at once, so a new
// signal has to come after 21 to leave the others in place.
TEST_F(SonatrixTypeInfo, EventsAreTheBaseObjectsThenTheSignalsFrom4)
{
    const QStringList expected = {
        "2 destroyed_1()", "3 customContextMenuRequested(p_pos)", "4 clicked(p_x, p_y)", "5 scrollReleased(p_x)",
        "6 nowPlaying(p_item)", "7 downloading(p_item, p_status, p_percent)", "8 status(p_s)", "9 stopped()",
        "10 paused()", "11 playing()", "12 playTime(p_now, p_total)", "13 nextEvent(p_t, p_e)",
        "14 mouseOver(p_e)", "15 mouseOut()",
        // Appended.
        "16 silenceSkipped(p_from, p_to)", "17 noteAdded(p_id)", "18 noteChanged(p_id)", "19 noteRemoved(p_id)",
        "20 measured()", "21 wordsRecognised()",
    };
    EXPECT_EQ(listed(host.members(), MemberDescription::Event), expected);
}

TEST_F(SonatrixTypeInfo, DumpIdlWritesTheLibraryWithEveryMemberAndItsId)
{
    // The directory and the dumped file are removed when the test ends. The QFile is declared
    // later and so destroyed first, which closes the file before the removal.
    QTemporaryDir dir;
    const QString file = dir.filePath("sonatrix.idl");
    ASSERT_EQ(host.dumpIdl(file), S_OK) << host.errorString().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString idl = QString::fromUtf8(f.readAll());

    // The fragments are matched to the letter, tabs and line breaks included, so a change of
    // layout alone fails the test. Those spanning several lines tie a uuid to the library,
    // interface or class it belongs to. Their order in the file is not checked here.
    for (const char* line : {
             "\tuuid(8CA24A9A-34C7-4191-802C-73CFBFF40F69),\n\tversion(1.0),\n\tlcid(0x409),\n"
             "\thelpstring(\"sonatrix 1.00 Type Library\")\n]\nlibrary sonatrixLib\n",
             "\t\tuuid(43C048D2-54FC-4379-A98E-CCE0E71897E3),\n\t\thelpstring(\"sonatrix Interface\")\n\t]\n"
             "\tdispinterface Isonatrix\n",
             "\t\tuuid(AF77B33E-ECA8-46E8-987B-996429EF901B),\n\t\thelpstring(\"sonatrix Events Interface\")\n\t]\n"
             "\tdispinterface IsonatrixEvents\n",
             "\t\tuuid(E6960A60-477A-43FA-8F19-E6F463CB6D11),\n\t\thelpstring(\"sonatrix Class\"),\n\t\tcontrol,\n"
             "\t\taggregatable\n\t]\n\tcoclass sonatrix\n\t{\n\t\t[default] dispinterface Isonatrix;\n"
             "\t\t[default, source] dispinterface IsonatrixEvents;\n",
             "typedef enum DrawFlags {", "typedef enum ControlFlags {", "typedef enum MousePointer {",
             "typedef enum FocusPolicy {", "\t\tDrawLabels = 68,\n", "\t\tControlScale = 32\n",
             "typedef struct QRect {\n\t\tint left;\n\t\tint top;\n\t\tint right;\n\t\tint bottom;\n",
             "typedef struct QSize {\n\t\tint width;\n\t\tint height;\n",
             "typedef struct QPoint {\n\t\tint x;\n\t\tint y;\n",
             // Types as a host sees them.
             "[id(49)] DrawFlags DrawFlags;",
             "[id(53), readonly] int position;",
             "[id(57)] BSTR cacheDir;",
             "[id(58)] int minlength;",
             "[id(55)] BOOL debugFilter;",
             "[id(41)] double fromRange;",
             "[id(77)] void setFromDomain([in] double p_d);",
             "[id(81)] void setFromDomain_1([in] int p_d);",
             "[id(91)] void setGridResolution([in] int p_r);",
             "[id(92)] void setGridResolution_1([in] double p_r);",
             "[id(71)] BOOL close();",
             "[id(122)] void updateCursor([in] int p0, [in, optional] VARIANT p_jump);",
             "[id(126)] double playbackRate;",
             "[id(127)] int volume;",
             "[id(141)] int legVolume([in] int p_leg);",
             "[id(148)] BSTR notes;",
             "[id(149), readonly] BSTR measures;",
             "[id(150)] int addNote([in] double p_from, [in] double p_to, [in] BSTR p_text);",
             "[id(153)] BOOL selectNote([in] int p_id);",
             "[id(157)] void gotoPreviousOvertalk();",
             "[id(158)] BSTR transcript;",
             "[id(159)] BSTR searchWords([in] BSTR p_query);",
             "[id(3)] void customContextMenuRequested([in] QPoint p_pos);",
             "[id(7)] void downloading([in] BSTR p_item, [in] BSTR p_status, [in] int p_percent);",
         }) {
        // A missing fragment does not stop the loop, so one run names them all.
        EXPECT_TRUE(idl.contains(QString::fromLatin1(line))) << line;
    }

    // Every member the host was told of, with its identifier, and nothing more.
    const QRegularExpression member(QStringLiteral(R"(\[id\((\d+)\)[^\]]*\] \S+ (\w+)[;(])"));
    QStringList written;
    for (auto it = member.globalMatch(idl); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        written.append(m.captured(1) + u' ' + m.captured(2));
    }
    QStringList told;
    for (const MemberDescription& m : host.members())
        told.append(QString::number(m.id) + u' ' + m.name);
    // List equality covers the order too, so the IDL has to write properties, methods and events
    // in the same sequence as host.members().
    EXPECT_EQ(written, told);
    // 64 properties, 90 methods and 20 events make 174. The comparison above would still hold if
    // both sides lost the same member; this count would not.
    EXPECT_EQ(written.size(), (54 + 10) + (64 + 26) + (14 + 6));
}
