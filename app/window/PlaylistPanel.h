#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

// The player window's mirror of the control's playlist: one entry per URL,
// shown by file name (or URL), the current one in bold with a play mark,
// one that failed with a warning mark and its reason in the tooltip.
//
// A widget of the window. GUI thread only.
class PlaylistPanel : public QListWidget {
    Q_OBJECT

public:
    explicit PlaylistPanel(QWidget* parent = nullptr);

    // What a person reads for a recording: a file's name, or the URL.
    static QString displayName(const QString& url);

    // False when the URL is listed already.
    bool addUrl(const QString& url);
    QStringList urls() const;
    bool contains(const QString& url) const { return entryOf(url) != nullptr; }
    static QString urlOf(const QListWidgetItem* item);
    // Takes the selected entries out and gives their URLs.
    QStringList takeSelected();

    void setCurrent(const QString& url);
    QString current() const { return m_current; }
    // An empty reason clears the mark.
    void setFailure(const QString& url, const QString& reason);
    QString failureOf(const QString& url) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QListWidgetItem* entryOf(const QString& url) const;
    void updateMarks();

    QString m_current;
};
