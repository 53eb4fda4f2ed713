/*
 * Formats a result code for a message: the first table entry with that value supplies the name,
 * and a code not in the table is shown as its hex value alone.
 */
#include "app/host/ResultText.h"

namespace {

struct Name {
    HRESULT code;
    const char* name;
};

// SELFREG_E_TYPELIB shares its value with CONNECT_E_NOCONNECTION and is
// left out: a host meets the latter far more often.
constexpr Name names[] = {
    { S_OK, "S_OK" },
    { S_FALSE, "S_FALSE" },
    { E_NOTIMPL, "E_NOTIMPL" },
    { E_NOINTERFACE, "E_NOINTERFACE" },
    { E_POINTER, "E_POINTER" },
    { E_FAIL, "E_FAIL" },
    { E_UNEXPECTED, "E_UNEXPECTED" },
    { E_INVALIDARG, "E_INVALIDARG" },
    { DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND" },
    { DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH" },
    { DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME" },
    { DISP_E_OVERFLOW, "DISP_E_OVERFLOW" },
    { DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT" },
    { CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION" },
    { CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE" },
    { CONNECT_E_NOCONNECTION, "CONNECT_E_NOCONNECTION" },
    { SELFREG_E_CLASS, "SELFREG_E_CLASS" },
    { CONNECT_E_CANNOTCONNECT, "CONNECT_E_CANNOTCONNECT" },
    { RPC_E_WRONG_THREAD, "RPC_E_WRONG_THREAD" },
};

} // namespace

QString resultText(HRESULT hr)
{
    // HRESULT is signed, so without the cast a failure would print with a minus sign. Padding
    // keeps eight digits, so S_FALSE becomes 0x00000001; toUpper() applies to the digits only and
    // leaves the prefix in lower case.
    const QString hex
        = QStringLiteral("0x") + QString::number(quint32(hr), 16).rightJustified(8, QLatin1Char('0')).toUpper();
    for (const Name& n : names) {
        if (n.code == hr)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(n.name), hex);
    }
    return hex;
}
