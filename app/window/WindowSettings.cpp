/*
 * Copies the state of the window's widgets to QSettings and back under the same keys. Restoring
 * comes in two steps, restore() first and restorePanels() after the layout, while save() writes
 * everything in one go. A key that is missing leaves its widget as it was, so a first run starts
 * with the defaults.
 */
#include "app/window/WindowSettings.h"

#include "app/window/LegMixerPanel.h"
#include "app/window/ListeningControls.h"

#include <QAction>
#include <QCheckBox>
#include <QMainWindow>
#include <QSettings>
#include <QSlider>
#include <QSplitter>

namespace {

// The window's checkable actions that are kept, by object name.
constexpr const char* keptToggles[] = { "skipSilence", "levelling" };

// Legs count from 0 here, so the keys are volumes/leg0 and volumes/leg1; changing this loses the
// volumes already kept.
QString legKey(int leg)
{
    return QStringLiteral("volumes/leg%1").arg(leg);
}

} // namespace

void WindowSettings::restore(const Parts& parts)
{
    const QSettings settings;
    if (const QByteArray g = settings.value(QStringLiteral("window/geometry")).toByteArray(); !g.isEmpty())
        parts.window->restoreGeometry(g);
    // The control keeps each within its limits; a value that does not read
    // leaves the default.
    bool ok = false;
    // The conversion sets ok before the condition reads it, so the one flag can serve each number
    // in turn; a missing key converts with ok false.
    if (const double rate = settings.value(QStringLiteral("listen/speed")).toDouble(&ok); ok)
        parts.listening->setRate(rate);
    for (const char* name : keptToggles) {
        auto* a = parts.window->findChild<QAction*>(QLatin1String(name));
        // A bool conversion has no ok flag, and a missing key would read as false and switch the
        // action off, hence the test for a valid value.
        const QVariant v = settings.value(QStringLiteral("listen/") + QLatin1String(name));
        if (a && v.isValid())
            a->setChecked(v.toBool());
    }
    if (const QVariant v = settings.value(QStringLiteral("listen/bothEars")); v.isValid())
        parts.mixer->bothEars()->setChecked(v.toBool());
    if (const int v = settings.value(QStringLiteral("volumes/master")).toInt(&ok); ok)
        parts.mixer->masterVolume()->setValue(v);
    for (int leg = 0; leg < 2; ++leg) {
        if (const int v = settings.value(legKey(leg)).toInt(&ok); ok)
            parts.mixer->legVolume(leg)->setValue(v);
    }
}

void WindowSettings::restorePanels(const Parts& parts)
{
    const QSettings settings;
    if (const QByteArray s = settings.value(QStringLiteral("window/panels")).toByteArray(); !s.isEmpty())
        parts.main->restoreState(s);
    if (const QByteArray s = settings.value(QStringLiteral("window/sidePanels")).toByteArray(); !s.isEmpty())
        parts.side->restoreState(s);
}

void WindowSettings::save(const Parts& parts)
{
    QSettings settings;
    settings.setValue(QStringLiteral("window/geometry"), parts.window->saveGeometry());
    settings.setValue(QStringLiteral("window/panels"), parts.main->saveState());
    settings.setValue(QStringLiteral("window/sidePanels"), parts.side->saveState());
    settings.setValue(QStringLiteral("listen/speed"), parts.listening->rate());
    for (const char* name : keptToggles) {
        // An action the window does not have is passed over, and its stored value stays as it was.
        if (auto* a = parts.window->findChild<QAction*>(QLatin1String(name)))
            settings.setValue(QStringLiteral("listen/") + QLatin1String(name), a->isChecked());
    }
    settings.setValue(QStringLiteral("listen/bothEars"), parts.mixer->bothEars()->isChecked());
    settings.setValue(QStringLiteral("volumes/master"), parts.mixer->masterVolume()->value());
    for (int leg = 0; leg < 2; ++leg)
        settings.setValue(legKey(leg), parts.mixer->legVolume(leg)->value());
}
