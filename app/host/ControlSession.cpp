/*
 * Turns ControlHost's success flag and error text into an exit status plus one printed line.
 * create() loads the library first and hands a load failure on as it is, since load() has already
 * printed it.
 */
#include "app/host/ControlSession.h"

#include "app/console/Console.h"
#include "app/console/Locations.h"
#include "app/host/ControlHost.h"
#include "control/SonatrixIds.h"

namespace ControlSession {

int load(ControlHost& host, const QString& command)
{
    if (host.load(Locations::controlLibrary()))
        return console::ExitDone;
    return console::fail(command, host.errorString());
}

int create(ControlHost& host, const QString& command)
{
    if (const int status = load(host, command); status != console::ExitDone)
        return status;
    if (host.create(sonatrixClassId))
        return console::ExitDone;
    return console::fail(command, host.errorString());
}

} // namespace ControlSession
