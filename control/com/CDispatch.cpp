#include "control/com/CDispatch.h"

#include "control/com/CEventSink.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <limits>

namespace ax {

namespace {

SonatrixVariant empty()
{
    return SonatrixVariant { SONATRIX_VT_EMPTY, 0, 0.0, nullptr };
}

bool isIntegral(int id)
{
    return id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong || id == QMetaType::ULongLong
        || id == QMetaType::Long || id == QMetaType::ULong || id == QMetaType::Short || id == QMetaType::UShort
        || id == QMetaType::Char || id == QMetaType::SChar || id == QMetaType::UChar;
}

// The text of the last result on this thread: the C host reads it after the
// call returns, so it cannot live on the call's stack.
thread_local QByteArray resultText;

// What a C host holds is a widget's object, which lives on the
// application's thread and keeps no lock: its calls, its connections and
// its events belong to that thread.
HRESULT onApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return E_UNEXPECTED;
    return application->thread() == QThread::currentThread() ? S_OK : RPC_E_WRONG_THREAD;
}

// The object's event source, from the application's thread; the caller
// releases it.
HRESULT eventSourceOf(IUnknown* object, IEventSource** source)
{
    *source = nullptr;
    if (const HRESULT hr = onApplicationThread(); FAILED(hr))
        return hr;
    const HRESULT hr = object->QueryInterface(IID_IEventSource, reinterpret_cast<void**>(source));
    if (FAILED(hr) || !*source)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    return S_OK;
}

} // namespace

SonatrixVariant CDispatch::toC(const QVariant& value, QByteArray* text)
{
    SonatrixVariant out = empty();
    const int id = value.metaType().id();
    if (!value.isValid())
        return out;
    if (id == QMetaType::Bool) {
        out.type = SONATRIX_VT_BOOL;
        out.intValue = value.toBool() ? 1 : 0;
    } else if (isIntegral(id) || (value.metaType().flags() & QMetaType::IsEnumeration)) {
        // Wider numbers than an int32_t keep their value as a double.
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok && n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
            out.type = SONATRIX_VT_INT;
            out.intValue = int32_t(n);
        } else {
            out.type = SONATRIX_VT_DOUBLE;
            out.doubleValue = value.toDouble();
        }
    } else if (id == QMetaType::Double || id == QMetaType::Float) {
        out.type = SONATRIX_VT_DOUBLE;
        out.doubleValue = value.toDouble();
    } else if (id == QMetaType::QString || id == QMetaType::QByteArray || value.canConvert<QString>()) {
        *text = value.toString().toUtf8();
        out.type = SONATRIX_VT_STRING;
        out.text = text->constData();
    }
    return out;
}

std::optional<QVariant> CDispatch::fromC(const SonatrixVariant& value)
{
    switch (value.type) {
    case SONATRIX_VT_EMPTY:
        return QVariant();
    case SONATRIX_VT_BOOL:
        return QVariant(value.intValue != 0);
    case SONATRIX_VT_INT:
        return QVariant(int(value.intValue));
    case SONATRIX_VT_DOUBLE:
        return QVariant(value.doubleValue);
    case SONATRIX_VT_STRING:
        if (!value.text)
            return std::nullopt;
        return QVariant(QString::fromUtf8(value.text));
    default:
        return std::nullopt;
    }
}

HRESULT CDispatch::invoke(IUnknown* object, const char* member, WORD flags, SonatrixVariant* args, int count,
                          SonatrixVariant* result)
{
    if (result)
        *result = empty();
    if (!object || !member)
        return E_POINTER;
    if (count < 0 || (count > 0 && !args))
        return E_INVALIDARG;
    if (const HRESULT hr = onApplicationThread(); FAILED(hr))
        return hr;
    QVariantList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::optional<QVariant> value = fromC(args[i]);
        if (!value)
            return E_INVALIDARG;
        values.append(*value);
    }

    IDispatch* dispatch = nullptr;
    HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr) || !dispatch)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    DISPID id = DISPID_UNKNOWN;
    hr = dispatch->GetIDsOfNames({ QString::fromUtf8(member) }, &id);
    QVariant returned;
    if (SUCCEEDED(hr))
        hr = dispatch->Invoke(id, flags, values, &returned);
    dispatch->Release();
    if (FAILED(hr))
        return hr;

    // Texts are not written back: the host owns the memory of its
    // arguments, and no by-reference parameter of ours is a text.
    for (int i = 0; i < count; ++i) {
        if (args[i].type == SONATRIX_VT_STRING)
            continue;
        QByteArray unused;
        const SonatrixVariant after = toC(values[i], &unused);
        if (after.type != SONATRIX_VT_STRING)
            args[i] = after;
    }
    if (result)
        *result = toC(returned, &resultText);
    return hr;
}

HRESULT CDispatch::advise(IUnknown* object, SonatrixEventCallback callback, void* context, DWORD* cookie)
{
    if (cookie)
        *cookie = 0;
    if (!object || !callback || !cookie)
        return E_POINTER;
    IEventSource* source = nullptr;
    HRESULT hr = eventSourceOf(object, &source);
    if (FAILED(hr))
        return hr;

    // Without type information the events still arrive, by identifier.
    QHash<DISPID, QByteArray> names;
    IProvideClassInfo* info = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&info))) && info) {
        QString className;
        QList<MemberDescription> members;
        if (SUCCEEDED(info->GetClassInfo(&className, &members))) {
            for (const MemberDescription& m : std::as_const(members)) {
                if (m.kind == MemberDescription::Event)
                    names.insert(m.id, m.name.toUtf8());
            }
        }
        info->Release();
    }

    auto* sink = new CEventSink(callback, context, std::move(names));
    hr = source->Advise(sink, cookie);
    // The source holds its own reference while advised.
    sink->Release();
    source->Release();
    return hr;
}

HRESULT CDispatch::unadvise(IUnknown* object, DWORD cookie)
{
    if (!object)
        return E_POINTER;
    IEventSource* source = nullptr;
    HRESULT hr = eventSourceOf(object, &source);
    if (FAILED(hr))
        return hr;
    hr = source->Unadvise(cookie);
    source->Release();
    return hr;
}

} // namespace ax
