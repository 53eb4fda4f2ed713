#pragma once

#include "control/com/Com.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

// Where a host's values meet the control's memory or the files of its
// machine: the limits a page's script gets for widget sizes, the
// scrollbar's height and style sheets. A page may ask for a 16777215 pixel
// wide widget (gigabytes of back buffer) or for a style sheet that reads
// /dev/stdin on the GUI thread; it gets a size within reach and a sheet
// that names no file.
//
// Pure functions of the values; any thread.
class HostValueBounds {
public:
    // Pixels: beyond the widest screens, well inside what a back buffer
    // and the waveform's cached layer can take.
    static constexpr int LargestSide = 4096;
    static constexpr int LargestScrollbarHeight = 200;

    // Bounds the value written to the property of that name in place
    // (keeping its type); a failure refuses the write. S_OK for properties
    // without limits.
    static HRESULT boundProperty(QByteArrayView name, QVariant* value);
    // The same for the arguments of a slot, by its name.
    static HRESULT boundArguments(QByteArrayView method, QVariant* arguments, qsizetype count);

    // The sheet with every url(...) replaced by none and every size beyond
    // LargestSide brought down to it. E_INVALIDARG for a sheet with
    // escapes (which could spell either anew) or qproperty- settings (which
    // write the control's properties around these limits).
    static HRESULT safeStyleSheet(QString* sheet);
};
