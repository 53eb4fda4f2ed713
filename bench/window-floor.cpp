// What a window that follows a play cursor costs at the least: a Qt window
// of the player's size whose canvas-sized child shows a ready picture
// shifted by a few pixels and a cursor line, repainted 20 times a second,
// as the player's view is while it plays. No decoding, no audio, no text:
// the event loop, the raster copy and the X transfer alone.
//
//   window-floor [SECONDS]     (quits after SECONDS, default: never)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

class Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void step()
    {
        m_offset = (m_offset + 4) % 400;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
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
        p.drawImage(QPoint(0, 0), m_picture, QRect(QPoint(m_offset, 0), size()));
        p.setPen(Qt::black);
        p.drawLine(width() / 2, 0, width() / 2, height());
    }

private:
    QImage m_picture;
    int m_offset = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 520);
    auto* canvas = new Canvas(&window);
    canvas->setGeometry(4, 19, 740, 368);
    window.show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, canvas, &Canvas::step);
    tick.start(50);
    if (argc > 1)
        QTimer::singleShot(std::atoi(argv[1]) * 1000, &app, &QApplication::quit);
    return app.exec();
}
