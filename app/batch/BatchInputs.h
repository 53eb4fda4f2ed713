#pragma once

#include <QString>
#include <QStringList>

// The inputs of a batch command: its URL arguments, then the lines of a
// list file ("-" for standard input; blank lines and lines starting with
// '#' are skipped, surrounding blanks trimmed), each with its output name
// (OutputNames, over the whole list), and the share of them this process
// runs: with a shard K/N, the inputs at positions K-1, K-1+N, K-1+2N...
// of the whole list, so that N processes given the same list and the
// shards 1/N to N/N run every input once, under the same names as one
// process would.
class BatchInputs {
public:
    struct Item {
        int position = 0; // in the whole list
        QString input;    // as given
        QString name;     // of its outputs
    };

    // False, with error() (the reason alone), when the list cannot be read.
    bool read(const QStringList& arguments, const QString& listFile, const QStringList& reservedNames = {});
    // "K/N", 1 <= K <= N; false, with error(), when it is not.
    bool setShard(const QString& text);

    // Every input, and those of this process's shard.
    const QList<Item>& all() const { return m_all; }
    QList<Item> selected() const;
    QString shardText() const;
    bool sharded() const { return m_shards > 1 || m_shard > 1; }
    QString error() const { return m_error; }

private:
    QList<Item> m_all;
    int m_shard = 1;
    int m_shards = 1;
    QString m_error;
};
