#pragma once

#include "control/com/QAxBindable.h"
#include "control/com/QAxFactory.h"

#include <QWidget>

#include <functional>

// A widget shaped like a control: properties of each host type, one
// read-only, one flag-typed named like its enumeration; overloaded slots, a
// slot with a default argument, a slot returning a value, one writing
// through pointers, one whose type no host can pass, a protected slot and
// signals. Its aggregate answers IObjectSafety.
class TestControl : public QWidget, public QAxBindable {
    Q_OBJECT
    Q_INTERFACES(QAxBindable)
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(double level READ level WRITE setLevel)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(Options options READ options WRITE setOptions)
    Q_PROPERTY(bool armed READ armed WRITE setArmed)

public:
    enum Option { OptionNone = 0x0, OptionLoud = 0x1, OptionFast = 0x2, OptionBoth = 0x3 };
    Q_DECLARE_FLAGS(Options, Option)
    Q_FLAG(Options)

    explicit TestControl(QWidget* parent = nullptr);
    ~TestControl() override;

    QString label() const { return m_label; }
    double level() const { return m_level; }
    int count() const { return m_count; }
    Options options() const { return m_options; }
    bool armed() const { return m_armed; }
    void setArmed(bool armed) { m_armed = armed; }

    QAxAggregated* createAggregate() override;

    int lastSteps = -1;
    bool lastFast = true;
    QString lastCall;
    // Run by ping() after its signal, still inside the call.
    std::function<void()> afterPing;

    static int aggregatesAlive;

signals:
    void changed(QString label, int value);
    void pinged();

public slots:
    void setLabel(QString l) { m_label = l; }
    void setLevel(double l) { m_level = l; lastCall = QStringLiteral("double"); }
    void setLevel(int l) { m_level = l; lastCall = QStringLiteral("int"); }
    void setOptions(int o) { m_options = Options(o); }
    void step(int steps, bool fast = false) { lastSteps = steps; lastFast = fast; }
    int sum(int a, int b) { return a + b; }
    void bounds(double* low, double* high) { *low = -m_level; *high = m_level; }
    void adopt(QObject* child) { child->setParent(this); }
    void ping()
    {
        emit pinged();
        if (afterPing)
            afterPing();
    }
    void announce(int value) { emit changed(m_label, value); }

protected slots:
    void secret(double x) { m_level = x; }

private:
    QString m_label = QStringLiteral("new");
    double m_level = 1.5;
    int m_count = 3;
    Options m_options = OptionLoud;
    bool m_armed = false;
};

inline constexpr Guid testClassId { 0xAA2F46EE, 0x2E77, 0x499E, { 0x80, 0xDA, 0xF3, 0x89, 0x6E, 0x24, 0x6B, 0x27 } };
inline constexpr Guid testInterfaceId { 0x073F92D5, 0xC808, 0x44D0, { 0xAB, 0x30, 0xA2, 0xAA, 0x14, 0x25, 0x5D, 0x68 } };
inline constexpr Guid testEventsId { 0x4E538752, 0xC0A2, 0x46D9, { 0xA7, 0x35, 0x76, 0x01, 0xEF, 0x5E, 0x4D, 0x85 } };
inline constexpr Guid testLibraryId { 0x7DC00DD1, 0x4939, 0x4C48, { 0x89, 0x12, 0x29, 0xB4, 0x01, 0x0E, 0xE1, 0x8D } };
inline constexpr Guid testAppId { 0x4E45A47E, 0x8DEC, 0x46A6, { 0xB5, 0x17, 0x69, 0x4D, 0xF3, 0x73, 0x6B, 0x30 } };

// One factory for the whole test program, as a library has one.
QAxDefaultFactory<TestControl>& testFactory();
