/*
 * Builds the control's factory on the first call and returns that same object afterwards.
 */
#include "control/SonatrixFactory.h"

QAxDefaultFactory<sonatrix>& sonatrixFactory()
{
    static QAxDefaultFactory<sonatrix> factory(QStringLiteral("sonatrix"), sonatrixClassId, sonatrixInterfaceId,
                                               sonatrixEventsId, sonatrixTypeLibraryId, sonatrixAppId);
    return factory;
}
