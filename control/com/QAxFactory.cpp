/*
 * Derives the default names and help texts of a library and its classes from the keys a concrete
 * factory lists, and has the type library built from that same factory.
 */
#include "control/com/QAxFactory.h"

QAxFactory::QAxFactory(const Guid& typeLibraryId, const Guid& appId)
    : m_typeLibraryId(typeLibraryId)
    , m_appId(appId)
{
}

QAxFactory::~QAxFactory() = default;

QString QAxFactory::progID(const QString& key) const
{
    return key + QLatin1Char('.') + key;
}

ax::LibraryAttributes QAxFactory::libraryAttributes() const
{
    // value(0) of an empty list is an empty string rather than an error; the library is then named
    // just "Lib".
    const QString first = featureList().value(0);
    ax::LibraryAttributes attributes;
    attributes.name = first + QStringLiteral("Lib");
    // The minor version is padded to two digits, so version 1.0 reads "1.00" here.
    attributes.helpString = QStringLiteral("%1 %2.%3 Type Library")
                                .arg(first)
                                .arg(attributes.majorVersion)
                                .arg(attributes.minorVersion, 2, 10, QLatin1Char('0'));
    return attributes;
}

ax::ClassAttributes QAxFactory::classAttributes(const QString& key) const
{
    ax::ClassAttributes attributes;
    attributes.interfaceName = QLatin1Char('I') + key;
    attributes.eventsName = QLatin1Char('I') + key + QStringLiteral("Events");
    attributes.helpString = key + QStringLiteral(" Class");
    attributes.interfaceHelpString = key + QStringLiteral(" Interface");
    attributes.eventsHelpString = key + QStringLiteral(" Events Interface");
    return attributes;
}

const ax::TypeLibrary& QAxFactory::typeLibrary() const
{
    // Built once and not replaced afterwards, so the returned reference holds for as long as the
    // factory lives.
    if (!m_typeLibrary)
        m_typeLibrary = std::make_unique<ax::TypeLibrary>(ax::TypeLibrary::build(*this));
    return *m_typeLibrary;
}
