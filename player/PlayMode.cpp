/*
 * Maps modes to text and back by exact, case-sensitive comparison, so "scanmode" parses as Normal.
 */
#include "PlayMode.h"

QString PlayModeText::of(PlayMode mode)
{
    switch (mode) {
    case PlayMode::PlayFor: return QStringLiteral("playFor");
    case PlayMode::Scan: return QStringLiteral("ScanMode");
    case PlayMode::Normal: break;
    }
    // Also reached by a value outside the enumerators.
    return QStringLiteral("NormalMode");
}

PlayMode PlayModeText::parse(const QString& text)
{
    if (text == u"playFor")
        return PlayMode::PlayFor;
    if (text == u"ScanMode")
        return PlayMode::Scan;
    return PlayMode::Normal;
}
