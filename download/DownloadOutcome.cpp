/*
 * Pairs each content failure with the fixed reason text shown for it.
 */
#include "download/DownloadOutcome.h"

DownloadOutcome DownloadOutcome::notOgg()
{
    return { Kind::NotOgg, QStringLiteral("not an Ogg recording") };
}

DownloadOutcome DownloadOutcome::noVoice()
{
    return { Kind::NoVoice, QStringLiteral("no voice stream") };
}
