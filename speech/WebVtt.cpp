#include "WebVtt.h"

#include "recording/Recording.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Cue {
    double start;
    double end;
    int leg;
    QString text;
};

// Cue text is markup: "<", ">" and "&" are escaped, and so a "-->" in a
// word cannot end the cue's timing line either.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (c == u'\n' || c == u'\r')
            out += u' '; // a line break inside a cue is a blank line away from ending it
        else
            out += c;
    }
    return out;
}

std::vector<Cue> cuesOf(const Transcript& transcript)
{
    std::vector<Cue> cues;
    for (const Transcript::Leg& leg : transcript.legs()) {
        QStringList words;
        double start = 0;
        double end = 0;
        auto close = [&] {
            if (words.isEmpty())
                return;
            cues.push_back({ start, end, leg.leg, words.join(u' ') });
            words.clear();
        };
        for (const Transcript::Word& w : leg.words) {
            if (!words.isEmpty()
                && (w.start - end >= WebVtt::PhrasePause || words.size() >= WebVtt::CueWords
                    || w.end - start > WebVtt::CueSeconds))
                close();
            if (words.isEmpty())
                start = w.start;
            words.append(escaped(w.text));
            end = std::max(end, w.end);
        }
        close();
    }
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
    return cues;
}

} // namespace

namespace WebVtt {

QString timestamp(double seconds)
{
    const long long ms = std::llround(std::max(0.0, seconds) * 1000);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QChar(u'0'))
        .arg(ms / 60000 % 60, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

QByteArray cues(const Transcript& transcript)
{
    QString out;
    for (const Cue& cue : cuesOf(transcript)) {
        // A cue ends after it starts, even one of a word given no length.
        const double end = std::max(cue.end, double(std::llround(cue.start * 1000) + 1) / 1000);
        out += QStringLiteral("%1 --> %2\n<v %3>%4</v>\n\n")
                   .arg(timestamp(cue.start), timestamp(end), Recording::legName(cue.leg), cue.text);
    }
    return out.toUtf8();
}

QByteArray document(const Transcript& transcript)
{
    return QByteArrayLiteral("WEBVTT\n\n") + cues(transcript);
}

} // namespace WebVtt
