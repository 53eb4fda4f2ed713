#pragma once

#include "control/com/QAxBindable.h"

#include <QStringList>
#include <QWidget>

// A control shaped like the player for hosts to drive: properties of the
// host types (one read-only, one set by a differently named setter, one a
// flag set whose type lives in this library), methods with and without
// results or an optional argument, and events raised at once, from the
// event loop and with several arguments. Lives in the test control library,
// so the tests reach it only as a host would.
class HostedControl : public QWidget, public QAxBindable {
    Q_OBJECT
    Q_INTERFACES(QAxBindable)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(int minlength READ minlength WRITE setMinPlayLength)
    Q_PROPERTY(double volume READ volume WRITE setVolume)
    Q_PROPERTY(bool useCache READ useCache WRITE setUseCache)
    Q_PROPERTY(QString currentItem READ currentItem)
    Q_PROPERTY(Marks marks READ marks WRITE setMarks)

public:
    enum Mark { MarkNone = 0x0, MarkEvents = 0x1, MarkCursor = 0x2 };
    Q_DECLARE_FLAGS(Marks, Mark)
    Q_FLAG(Marks)

    explicit HostedControl(QWidget* parent = nullptr);
    ~HostedControl() override;

    QString title() const { return m_title; }
    int minlength() const { return m_minlength; }
    double volume() const { return m_volume; }
    bool useCache() const { return m_useCache; }
    QString currentItem() const { return m_items.value(0); }
    Marks marks() const { return m_marks; }

signals:
    void status(QString s);
    void downloading(QString item, QString status, int percent);

public slots:
    void setTitle(QString t) { m_title = t; }
    void setMinPlayLength(int l) { m_minlength = l; }
    void setVolume(double v) { m_volume = v; }
    void setUseCache(bool c) { m_useCache = c; }
    void setMarks(int m) { m_marks = Marks(m); }
    // Says "added <item>" at once, then reports the item complete from the
    // event loop.
    void add(QString item);
    int itemCount() { return m_items.size(); }
    // Says text after ms milliseconds.
    void later(int ms, QString text);
    void step(int steps, bool forward = true);

private:
    QString m_title = QStringLiteral("untitled");
    int m_minlength = 10;
    double m_volume = 0.5;
    bool m_useCache = false;
    Marks m_marks = MarkEvents;
    QStringList m_items;
};
