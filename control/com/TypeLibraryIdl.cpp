/*
 * Writes a type library out as IDL source text. toIdl() makes one pass over the library and
 * appends to a single string, which the helpers take by reference and extend, so the order of the
 * calls is the order of the output. Enumerations and structs come first, and a class's two
 * dispinterfaces precede its coclass, because IDL refers to a type only after its declaration.
 * Names and types are copied as they stand; help strings go through quoted().
 */
#include "control/com/TypeLibrary.h"

#include <QStringList>

namespace ax {

namespace {

QString uuidText(const Guid& guid)
{
    // Skips the opening brace and keeps the 36 characters of the hyphenated form, since uuid() in
    // IDL takes the GUID without braces.
    return guid.toString().mid(1, 36);
}

QString quoted(const QString& text)
{
    QString escaped = text;
    // Backslashes go first; the other way round, the backslash put before a quote would be doubled
    // in turn. The text a"b becomes "a\"b", outer quotes included.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString parameterList(const Method& m)
{
    QStringList parts;
    for (const Parameter& p : m.parameters) {
        const QString direction = p.byReference ? QStringLiteral("in, out") : QStringLiteral("in");
        const QString attributes = p.optional ? direction + QStringLiteral(", optional") : direction;
        parts.append(QStringLiteral("[%1] %2 %3").arg(attributes, p.type, p.name));
    }
    return parts.join(QStringLiteral(", "));
}

void writeMethods(QString& out, const QList<Method>& methods)
{
    for (const Method& m : methods)
        out += QStringLiteral("\t\t[id(%1)] %2 %3(%4);\n").arg(m.id).arg(m.returnType, m.name, parameterList(m));
}

void writeInterface(QString& out, const QString& name, const Guid& id, const QString& help,
                    const QList<Property>& properties, const QList<Method>& methods)
{
    // One arg() call fills both places at once, so a %1 inside the help text is not taken for a
    // place marker.
    out += QStringLiteral("\t[\n\t\tuuid(%1),\n\t\thelpstring(%2)\n\t]\n").arg(uuidText(id), quoted(help));
    out += QStringLiteral("\tdispinterface %1\n\t{\n\tproperties:\n").arg(name);
    for (const Property& p : properties) {
        const QString readOnly = p.readOnly ? QStringLiteral(", readonly") : QString();
        // Data binding is announced by the type library itself; IDL compilers
        // accept `bindable` and `requestedit` only on property methods.
        out += QStringLiteral("\t\t[id(%1)%2] %3 %4;\n").arg(p.id).arg(readOnly, p.type, p.name);
    }
    out += QStringLiteral("\tmethods:\n");
    writeMethods(out, methods);
    out += QStringLiteral("\t};\n\n");
}

} // namespace

QString TypeLibrary::toIdl() const
{
    QString out;
    out += QStringLiteral("/* Interface definition of the %1 type library, generated from the\n"
                          "   meta-objects of its classes. */\n\n")
               .arg(name);
    // BOOL, BSTR and VARIANT come from oaidl, the OLE font and picture
    // interfaces from ocidl.
    out += QStringLiteral("import \"oaidl.idl\";\nimport \"ocidl.idl\";\n\n");
    // Each arg() call fills the lowest marker left, so the calls must follow the order %1 to %5.
    // The help string goes last, as a later call would replace a marker inside it. The locale is
    // written in hexadecimal: 1033 gives 0x409.
    out += QStringLiteral("[\n\tuuid(%1),\n\tversion(%2.%3),\n\tlcid(0x%4),\n\thelpstring(%5)\n]\n")
               .arg(uuidText(libraryId))
               .arg(majorVersion)
               .arg(minorVersion)
               .arg(lcid, 0, 16)
               .arg(quoted(helpString));
    out += QStringLiteral("library %1\n{\n\timportlib(\"stdole2.tlb\");\n\n").arg(name);

    for (const Enumeration& e : enumerations) {
        out += QStringLiteral("\ttypedef enum %1 {\n").arg(e.name);
        // Joined, not appended line by line, so that no comma follows the last enumerator.
        QStringList values;
        for (const auto& [key, value] : e.values)
            values.append(QStringLiteral("\t\t%1 = %2").arg(key).arg(value));
        out += values.join(QStringLiteral(",\n")) + QStringLiteral("\n\t} %1;\n\n").arg(e.name);
    }
    for (const Record& r : records) {
        out += QStringLiteral("\ttypedef struct %1 {\n").arg(r.name);
        for (const auto& [type, field] : r.fields)
            out += QStringLiteral("\t\t%1 %2;\n").arg(type, field);
        out += QStringLiteral("\t} %1;\n\n").arg(r.name);
    }

    for (const CoClass& c : classes) {
        writeInterface(out, c.interfaceName, c.interfaceId, c.interfaceHelpString, c.properties, c.methods);
        writeInterface(out, c.eventsName, c.eventsId, c.eventsHelpString, {}, c.events);

        QStringList attributes { QStringLiteral("uuid(%1)").arg(uuidText(c.classId)),
                                 QStringLiteral("helpstring(%1)").arg(quoted(c.helpString)) };
        // The test is inverted, as IDL marks the exception: a class with none of these three flags
        // gets noncreatable and neither of the others.
        if (!(c.flags & TYPEFLAG_FCANCREATE))
            attributes.append(QStringLiteral("noncreatable"));
        if (c.flags & TYPEFLAG_FCONTROL)
            attributes.append(QStringLiteral("control"));
        if (c.flags & TYPEFLAG_FAGGREGATABLE)
            attributes.append(QStringLiteral("aggregatable"));
        out += QStringLiteral("\t[\n\t\t%1\n\t]\n").arg(attributes.join(QStringLiteral(",\n\t\t")));
        // source marks the interface that the control calls and its client implements.
        out += QStringLiteral("\tcoclass %1\n\t{\n\t\t[default] dispinterface %2;\n\t\t[default, source] dispinterface %3;\n\t};\n\n")
                   .arg(c.name, c.interfaceName, c.eventsName);
    }
    out += QStringLiteral("};\n");
    return out;
}

} // namespace ax
