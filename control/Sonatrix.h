#pragma once

#include "control/com/QAxBindable.h"
#include "player/Player.h"

// The control a host creates from the library: the player with a
// component identity. Everything it does is the player's; its own part is
// the aggregate that declares it safe for scripting and answers the
// in-process interface (SonatrixInProcessImpl), and keeping the cache
// copies of its downloads in directories a script cannot choose freely
// (CacheDirectoryPolicy), since that declaration lets untrusted pages set
// cacheDir.
//
// Ownership: the server object made by the factory owns it (and the
// aggregate); destroying it stops playback first, as the player does.
// Threads: GUI thread only.
class sonatrix : public Player, public QAxBindable {
    Q_OBJECT
    Q_INTERFACES(QAxBindable)

public:
    explicit sonatrix(QWidget* parent = nullptr);
    ~sonatrix() override;

    QAxAggregated* createAggregate() override;
    // Seconds the player counts in milliseconds must fit them: beyond
    // that, DISP_E_OVERFLOW instead of a time the host did not ask for.
    HRESULT checkArguments(const QMetaMethod& method, const QVariant* arguments, qsizetype count) const override;
    // Sizes, the scrollbar's height and style sheets a host sets stay
    // within HostValueBounds.
    HRESULT boundArguments(const QMetaMethod& method, QVariant* arguments, qsizetype count) const override;
    HRESULT boundProperty(const QMetaProperty& property, QVariant* value) const override;

    // cacheDir when the policy allows it, canonical; empty otherwise.
    QString downloadCacheDir() const override;
};
