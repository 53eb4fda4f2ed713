#pragma once

#include <QObject>
#include <QTimer>

// Gathers the seeks of key presses that follow each other closely (a key
// held down, or pressed fast) into one seek by their sum, sent once the
// keys have been quiet for a moment: every press counts, and the sound is
// not restarted for each of them.
//
// GUI thread only.
class SeekAccumulator : public QObject {
    Q_OBJECT

public:
    // Quiet time that ends a burst.
    static constexpr int QuietMs = 120;

    explicit SeekAccumulator(QObject* parent = nullptr);

    void add(int deltaMs);
    // The sum not yet sent.
    int pending() const { return m_pending; }

signals:
    void seek(int deltaMs);

private:
    void flush();

    QTimer m_quiet;
    int m_pending = 0;
};
