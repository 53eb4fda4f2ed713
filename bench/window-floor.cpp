// What a window that follows a play cursor costs at the least: a Qt window
// of the player's size whose canvas-sized child shows a ready picture
// shifted by a few pixels and a cursor line, repainted 20 times a second,
// as the player's view is while it plays. No decoding, no audio, no text:
// the event loop, the raster copy and the X transfer alone.
//
// With --scroll the canvas is scrolled instead (QWidget::scroll: on xcb the
// backing store copies the pixels on the server) and only the columns that
// came in and the cursor's two places are painted and sent, to measure
// that way against the full repaint.
//
//   window-floor [SECONDS] [--scroll]     (quits after SECONDS, default: never)
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

class Canvas : public QWidget {
public:
    Canvas(QWidget* parent, bool scrolled)
        : QWidget(parent)
        , m_scrolled(scrolled)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void step()
    {
        m_offset = (m_offset + 4) % 400;
        if (!m_scrolled) {
            update();
            return;
        }
        scroll(-4, 0);
        // The cursor stays in the middle: where the scroll took it, and back.
        update(QRect(width() / 2 - 4, 0, 5, height()));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (m_picture.size() != size() + QSize(400, 0)) {
            m_picture = QImage(size() + QSize(400, 0), QImage::Format_RGB32);
            m_picture.fill(Qt::white);
            QPainter p(&m_picture);
            p.setPen(QColor(0, 114, 178));
            for (int x = 0; x < m_picture.width(); ++x) {
                const int h = (x * 7919) % (height() / 3 + 1);
                p.drawLine(x, height() / 2 - h, x, height() / 2 + h);
            }
        }
        QPainter p(this);
        if (m_scrolled)
            p.setClipRegion(e->region());
        p.drawImage(QPoint(0, 0), m_picture, QRect(QPoint(m_offset, 0), size()));
        p.setPen(Qt::black);
        p.drawLine(width() / 2, 0, width() / 2, height());
    }

private:
    QImage m_picture;
    int m_offset = 0;
    bool m_scrolled;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 520);
    const bool scrolled = app.arguments().contains(QStringLiteral("--scroll"));
    auto* canvas = new Canvas(&window, scrolled);
    canvas->setGeometry(4, 19, 740, 368);
    window.show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, canvas, &Canvas::step);
    tick.start(50);
    if (argc > 1 && std::atoi(argv[1]) > 0)
        QTimer::singleShot(std::atoi(argv[1]) * 1000, &app, &QApplication::quit);
    return app.exec();
}
