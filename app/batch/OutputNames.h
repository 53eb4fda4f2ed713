#pragma once

#include <QString>
#include <QStringList>

// The names a batch gives each input's outputs: the last segment of the
// URL's path (or of the file's path), without its extension, reduced to
// letters, digits, '-', '_' and '.' and never starting with '.', so that a
// name cannot climb out of the output directory, hide, or name a
// directory. Names are made unique over the whole list, ignoring case, by
// "-2", "-3"...: the same list always gives the same names, whichever part
// of it a process runs.
namespace OutputNames {

// The name of one input, before it is made unique; "call" when nothing of
// it is left.
QString baseName(const QString& input);
// One name per input, in order, none of them in `reserved`.
QStringList unique(const QStringList& inputs, const QStringList& reserved = {});

} // namespace OutputNames
