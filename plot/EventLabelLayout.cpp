#include "EventLabelLayout.h"

#include "TextCache.h"

#include <algorithm>

namespace EventLabelLayout {

namespace {

// Widths through the widget's cache when there is one; a text that fits is
// not elided (eliding shapes it again).
struct Measure {
    const QFontMetricsF& fm;
    TextCache* texts;

    double horizontalAdvance(const QString& text) const
    {
        return texts ? texts->width(text) : fm.horizontalAdvance(text);
    }
    QString elidedText(const QString& text, Qt::TextElideMode mode, double width) const
    {
        return horizontalAdvance(text) <= width ? text : fm.elidedText(text, mode, width);
    }
};

// Less than this much room shows no text at all: a lone "…" tells nothing.
double leastWidth(const Measure& fm)
{
    return fm.horizontalAdvance(QStringLiteral("Wi…"));
}

} // namespace

std::vector<Label> layout(const std::vector<Marker>& markers, const Frame& frame, const QFontMetricsF& metrics,
                          TextCache* texts)
{
    const Measure fm {metrics, texts};
    std::vector<Label> labels;
    if (frame.rows <= 0)
        return labels;
    const int rows = frame.rows;
    // Where each row is taken up to, and the label that takes it.
    std::vector<double> rowEnd(size_t(rows), -1e300);
    std::vector<int> rowLast(size_t(rows), -1);
    rowEnd[0] = frame.firstRowStart;
    const double least = leastWidth(fm);

    const auto place = [&](int marker, int line, int row, const QString& full) {
        const double x = markers[size_t(marker)].x + frame.gap;
        const double room = std::min(frame.maxWidth, frame.right - x);
        if (room < least) {
            // Against the right edge: on the marker's left, if it fits there.
            const double end = markers[size_t(marker)].x - frame.gap;
            const double width = std::min(frame.maxWidth, fm.horizontalAdvance(full));
            const double start = std::max(rowEnd[size_t(row)], frame.left);
            if (end - start < std::min(width, least))
                return;
            const QString text = fm.elidedText(full, Qt::ElideRight, std::min(width, end - start));
            const double w = fm.horizontalAdvance(text);
            labels.push_back({marker, line, row, end - w, w, text});
            rowEnd[size_t(row)] = markers[size_t(marker)].x + frame.gap;
            rowLast[size_t(row)] = int(labels.size()) - 1;
            return;
        }
        const QString text = fm.elidedText(full, Qt::ElideRight, room);
        const double width = fm.horizontalAdvance(text);
        labels.push_back({marker, line, row, x, width, text});
        rowEnd[size_t(row)] = x + width + frame.gap;
        rowLast[size_t(row)] = int(labels.size()) - 1;
    };

    // In time order whatever order the events came in: a later event must
    // not take the row an earlier one beside it would have had.
    std::vector<int> order(markers.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return markers[size_t(a)].x < markers[size_t(b)].x; });
    for (const int m : order) {
        const Marker& marker = markers[size_t(m)];
        const int lines = std::min<int>(int(marker.lines.size()), rows);
        if (lines == 0)
            continue;
        const double x = marker.x;
        int free = -1;
        for (int r = 0; r + lines <= rows && free < 0; ++r) {
            bool all = true;
            for (int j = r; j < r + lines; ++j)
                all = all && rowEnd[size_t(j)] <= x;
            if (all)
                free = r;
        }
        if (free >= 0) {
            for (int j = 0; j < lines; ++j)
                place(m, j, free + j, marker.lines[j]);
            continue;
        }
        // No room: the row whose label ends soonest gives way, its label
        // cut to end before this marker. Only the first line is shown.
        const int row = int(std::min_element(rowEnd.begin(), rowEnd.end()) - rowEnd.begin());
        const int last = rowLast[size_t(row)];
        if (last >= 0) {
            Label& l = labels[size_t(last)];
            const double room = x - frame.gap - l.x;
            const QString full = markers[size_t(l.marker)].lines[l.line];
            const QString text = room >= least ? fm.elidedText(full, Qt::ElideRight, room) : QString();
            if (text.isEmpty()) {
                labels.erase(labels.begin() + last);
                // The indices behind it moved down by one.
                for (int& i : rowLast) {
                    if (i == last)
                        i = -1;
                    else if (i > last)
                        --i;
                }
            } else {
                l.text = text;
                l.width = fm.horizontalAdvance(text);
            }
        } else if (rowEnd[size_t(row)] > x) {
            // Taken by something that does not give way (a lane label).
            continue;
        }
        place(m, 0, row, marker.lines[0]);
    }
    return labels;
}

} // namespace EventLabelLayout
