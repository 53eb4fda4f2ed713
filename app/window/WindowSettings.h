#pragma once

class ControlClient;
class LegMixerPanel;
class ListeningControls;
class QMainWindow;
class QSplitter;

// What the player window keeps from one run to the next, in the
// application's settings ("window/", "listen/", "volumes/"): its geometry,
// the sizes of its panels, the speed, skipping silence, levelling, both
// ears, and the volumes. (The skip steps are kept by the window's menu
// of them, the positions by ResumePositions.) A leg's mute and solo are not kept: a leg silent
// from the start of another day would pass for a fault in the recording.
//
// Reads and writes through the widgets and actions it is given, which then
// tell the control as when the reviewer moves them. GUI thread only.
class WindowSettings {
public:
    struct Parts {
        QMainWindow* window;
        QSplitter* main;
        QSplitter* side;
        ListeningControls* listening;
        LegMixerPanel* mixer;
    };

    // All but the panels' sizes, which restorePanels() sets once the window
    // is laid out at its size.
    static void restore(const Parts& parts);
    static void restorePanels(const Parts& parts);
    static void save(const Parts& parts);
};
