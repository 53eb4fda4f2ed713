#pragma once

#include <QString>

// Where the program finds what it ships with (once the application object
// exists), relative to itself so that
// the build tree and an installed copy both work:
//   build tree:  <build>/app/sonatrix, libsonatrix.so and sample.ogg beside it
//   installed:   <prefix>/bin/sonatrix, <libdir>/libsonatrix.so,
//                <datadir>/sonatrix/sample.ogg (the build's install
//                directories, found relative to the program)
namespace Locations {

// The environment variable that names another control library.
inline constexpr char libraryVariable[] = "SONATRIX_LIBRARY";

// $SONATRIX_LIBRARY, else the first of the places above that exists, else
// the bare name for the loader's own search.
QString controlLibrary();
// The bundled sample recording, or empty when it cannot be found.
QString sampleRecording();

// What the player is given for a command-line argument: an existing local
// file becomes a file URL (so that "#", "?" or "%" in its name stay part of
// the name), a URL with a scheme stays as it is, and anything else is taken
// for a path.
QString recordingUrl(const QString& argument);

} // namespace Locations
