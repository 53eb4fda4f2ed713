/*
 * Sorts a command line into option values and positional arguments, according to the options given
 * to the constructor. parse() must run before the getters mean anything, and it stops at the first
 * error.
 */
#include "app/console/Arguments.h"

#include <utility>

Arguments::Arguments(QList<Option> options)
    : m_options(std::move(options))
{
}

const Arguments::Option* Arguments::find(const QString& name) const
{
    for (const Option& o : m_options) {
        if (o.name == name)
            return &o;
    }
    return nullptr;
}

// Clears the results of an earlier call first. After a failure the values read up to the error
// remain, so the result must be checked before they are used.
bool Arguments::parse(const QStringList& arguments)
{
    m_values.clear();
    m_positional.clear();
    m_error.clear();
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!options || a == u"-" || !a.startsWith(u'-')) {
            m_positional.append(a);
            continue;
        }
        if (a == u"--") {
            options = false;
            continue;
        }
        if (!a.startsWith(u"--")) {
            m_error = QStringLiteral("unknown option '%1'").arg(a);
            return false;
        }
        const qsizetype equals = a.indexOf(u'=');
        // For "--jobs=4" the '=' is at 6, so 4 characters from position 2 give "jobs". Without '='
        // the length -1 takes everything to the end.
        const QString name = a.mid(2, equals < 0 ? -1 : equals - 2);
        const Option* option = find(name);
        if (!option) {
            m_error = QStringLiteral("unknown option '--%1'").arg(name);
            return false;
        }
        if (!option->takesValue) {
            if (equals >= 0) {
                m_error = QStringLiteral("option '--%1' takes no value").arg(name);
                return false;
            }
            // The empty value only marks the flag as present for isSet().
            m_values.insert(name, QString());
            continue;
        }
        // "--name=" gives an empty value and is accepted. In the other form the next argument is
        // taken whatever it looks like, so a value may be "-" or start with a dash.
        if (equals >= 0) {
            m_values.insert(name, a.mid(equals + 1));
        } else if (i + 1 < arguments.size()) {
            m_values.insert(name, arguments[++i]);
        } else {
            m_error = QStringLiteral("option '--%1' needs a value").arg(name);
            return false;
        }
    }
    return true;
}
