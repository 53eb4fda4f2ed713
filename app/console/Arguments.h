#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The command line of one sub-command: options written "--name VALUE" or
// "--name=VALUE", flags written "--name", and positional arguments in
// order. "--" ends the options; an argument "-" alone is positional. An
// option given twice keeps its last value.
class Arguments {
public:
    struct Option {
        QString name; // without the leading "--"
        bool takesValue = false;
    };

    explicit Arguments(QList<Option> options);

    // False, with error(), for an unknown option, a missing value or a
    // value given to a flag.
    bool parse(const QStringList& arguments);
    QString error() const { return m_error; }

    bool isSet(const QString& name) const { return m_values.contains(name); }
    QString value(const QString& name) const { return m_values.value(name); }
    const QStringList& positional() const { return m_positional; }

private:
    const Option* find(const QString& name) const;

    QList<Option> m_options;
    QHash<QString, QString> m_values;
    QStringList m_positional;
    QString m_error;
};
