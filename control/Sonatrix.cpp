#include "control/Sonatrix.h"

#include "control/CacheDirectoryPolicy.h"
#include "control/ObjectSafetyImpl.h"

sonatrix::sonatrix(QWidget* parent)
    : Player(parent)
{
}

sonatrix::~sonatrix() = default;

QAxAggregated* sonatrix::createAggregate()
{
    return new ObjectSafetyImpl;
}

QString sonatrix::downloadCacheDir() const
{
    return CacheDirectoryPolicy::confine(cacheDir());
}
