#pragma once

#include "sonatrix/SonatrixConstants.h"


// Every member of the control's dispatch and events interfaces, with the
// identifier hosts call it by, in the order of its type information. The
// type information itself is generated from the control's meta-object
// (control/com/TypeLibrary.cpp); this table is what it must come to, so
// that a slot, property or signal added to the plot widget, the player or
// the control without a row here (or a row left behind by a member taken
// out) fails the control's tests rather than moving a host's identifiers.
//
// A member added later gets its row after every existing one of its kind,
// and its class lists it under "AppendedProperties" or "AppendedSlots" so
// that the generated identifiers follow the same order; members added after
// those start a generation of their own ("AppendedProperties2" and
// "AppendedSlots2", then 3...), numbered after every member of the one
// before.
struct ControlMember {
    enum Kind { Property, Method, Event };

    Kind kind;
    int id;
    const char* name;
};

inline constexpr ControlMember controlMembers[] = {
    // The base widget's, as every control of the layer has them.
    { ControlMember::Property, 1, "modal" },
    { ControlMember::Property, 3, "enabled" },
    { ControlMember::Property, 4, "normalGeometry" },
    { ControlMember::Property, 5, "x" },
    { ControlMember::Property, 6, "y" },
    { ControlMember::Property, 7, "width" },
    { ControlMember::Property, 8, "height" },
    { ControlMember::Property, 10, "minimumWidth" },
    { ControlMember::Property, 11, "minimumHeight" },
    { ControlMember::Property, 12, "maximumWidth" },
    { ControlMember::Property, 13, "maximumHeight" },
    { ControlMember::Property, 15, "font" },
    { ControlMember::Property, 16, "cursor" },
    { ControlMember::Property, 17, "mouseTracking" },
    { ControlMember::Property, 18, "FocusPolicy" },
    { ControlMember::Property, 20, "updatesEnabled" },
    { ControlMember::Property, 21, "maximized" },
    { ControlMember::Property, 22, "fullScreen" },
    { ControlMember::Property, 23, "acceptDrops" },
    { ControlMember::Property, 24, "windowTitle" },
    { ControlMember::Property, 26, "windowIconText" },
    { ControlMember::Property, 27, "windowModified" },
    { ControlMember::Property, 28, "toolTip" },
    { ControlMember::Property, 29, "statusTip" },
    { ControlMember::Property, 30, "whatsThis" },
    { ControlMember::Property, 31, "accessibleName" },
    { ControlMember::Property, 32, "accessibleDescription" },
    { ControlMember::Property, 34, "autoFillBackground" },
    { ControlMember::Property, 35, "styleSheet" },
    // The plot widget's.
    { ControlMember::Property, 37, "domainLabel" },
    { ControlMember::Property, 38, "rangeLabel" },
    { ControlMember::Property, 39, "title" },
    { ControlMember::Property, 40, "canvasColor" },
    { ControlMember::Property, 41, "fromRange" },
    { ControlMember::Property, 42, "toRange" },
    { ControlMember::Property, 43, "fromDomain" },
    { ControlMember::Property, 44, "toDomain" },
    { ControlMember::Property, 45, "minDomain" },
    { ControlMember::Property, 46, "maxDomain" },
    { ControlMember::Property, 47, "gridResolution" },
    { ControlMember::Property, 48, "dragEnabled" },
    // The name table spells these two as their enumerations.
    { ControlMember::Property, 49, "DrawFlags" },
    { ControlMember::Property, 50, "ControlFlags" },
    { ControlMember::Property, 51, "scrollbarHeight" },
    { ControlMember::Property, 52, "scrollbarColor" },
    // The player's.
    { ControlMember::Property, 53, "position" },
    { ControlMember::Property, 54, "wavformColor" },
    { ControlMember::Property, 55, "debugFilter" },
    { ControlMember::Property, 56, "useCache" },
    { ControlMember::Property, 57, "cacheDir" },
    { ControlMember::Property, 58, "minlength" },
    { ControlMember::Property, 59, "playMode" },
    { ControlMember::Property, 60, "currentItem" },
    { ControlMember::Property, 61, "currentCdr" },
    // Appended: the listening tools.
    { ControlMember::Property, 126, "playbackRate" },
    { ControlMember::Property, 127, "volume" },
    { ControlMember::Property, 128, "skipSilence" },
    { ControlMember::Property, 129, "levelling" },
    { ControlMember::Property, 130, "bothEars" },
    { ControlMember::Property, 131, "soloLeg" },
    { ControlMember::Property, 132, "looping" },
    // Appended in the second generation, after every member of the first:
    // the notes, then the call's measures.
    { ControlMember::Property, 148, "notes" },
    { ControlMember::Property, 149, "measures" },
    // The third generation, after every member of the second: the words.
    { ControlMember::Property, 158, "transcript" },
    // The base widget's slots.
    { ControlMember::Method, 62, "setEnabled" },
    { ControlMember::Method, 63, "setDisabled" },
    { ControlMember::Method, 64, "setWindowModified" },
    { ControlMember::Method, 65, "setWindowTitle" },
    { ControlMember::Method, 66, "setStyleSheet" },
    { ControlMember::Method, 67, "setFocus" },
    { ControlMember::Method, 68, "setVisible" },
    { ControlMember::Method, 69, "show" },
    { ControlMember::Method, 70, "hide" },
    { ControlMember::Method, 71, "close" },
    { ControlMember::Method, 72, "raise" },
    { ControlMember::Method, 73, "lower" },
    // The plot widget's public slots.
    { ControlMember::Method, 74, "setDomainLabel" },
    { ControlMember::Method, 75, "setRangeLabel" },
    { ControlMember::Method, 76, "setTitle" },
    { ControlMember::Method, 77, "setFromDomain" },
    { ControlMember::Method, 78, "setFromRange" },
    { ControlMember::Method, 79, "setToDomain" },
    { ControlMember::Method, 80, "setToRange" },
    { ControlMember::Method, 81, "setFromDomain_1" },
    { ControlMember::Method, 82, "setFromRange_1" },
    { ControlMember::Method, 83, "setToDomain_1" },
    { ControlMember::Method, 84, "setToRange_1" },
    { ControlMember::Method, 85, "setDragEnabled" },
    { ControlMember::Method, 86, "setSelection" },
    { ControlMember::Method, 87, "selection" },
    { ControlMember::Method, 88, "setDrawFlags" },
    { ControlMember::Method, 89, "setControlFlags" },
    { ControlMember::Method, 90, "zoomToSelection" },
    { ControlMember::Method, 91, "setGridResolution" },
    { ControlMember::Method, 92, "setGridResolution_1" },
    { ControlMember::Method, 93, "setMinDomain" },
    { ControlMember::Method, 94, "setMaxDomain" },
    { ControlMember::Method, 95, "setCanvasColor" },
    { ControlMember::Method, 96, "setScrollbarHeight" },
    { ControlMember::Method, 97, "setScrollbarColor" },
    // The player's public slots.
    { ControlMember::Method, 98, "clear" },
    { ControlMember::Method, 99, "add" },
    { ControlMember::Method, 100, "remove" },
    { ControlMember::Method, 101, "gotoNext" },
    { ControlMember::Method, 102, "gotoPrevious" },
    { ControlMember::Method, 103, "gotoIndex" },
    { ControlMember::Method, 104, "gotoItem" },
    { ControlMember::Method, 105, "scanList" },
    { ControlMember::Method, 106, "play" },
    { ControlMember::Method, 107, "stop" },
    { ControlMember::Method, 108, "pause" },
    { ControlMember::Method, 109, "seek" },
    { ControlMember::Method, 110, "bumpForward" },
    { ControlMember::Method, 111, "bumpBackward" },
    { ControlMember::Method, 112, "playFor" },
    { ControlMember::Method, 113, "playSegment" },
    { ControlMember::Method, 114, "zoomIn" },
    { ControlMember::Method, 115, "zoomOut" },
    { ControlMember::Method, 116, "setWavformColor" },
    { ControlMember::Method, 117, "setDebugFilter" },
    { ControlMember::Method, 118, "downloadStatus" },
    { ControlMember::Method, 119, "downloadState" },
    { ControlMember::Method, 120, "downloadComplete" },
    { ControlMember::Method, 121, "downloadWaiting" },
    { ControlMember::Method, 122, "updateCursor" },
    { ControlMember::Method, 123, "setMinPlayLength" },
    { ControlMember::Method, 124, "setUseCache" },
    { ControlMember::Method, 125, "setCacheDir" },
    // Appended: the listening tools, then the steps through the events.
    { ControlMember::Method, 133, "setPlaybackRate" },
    { ControlMember::Method, 134, "setVolume" },
    { ControlMember::Method, 135, "setSkipSilence" },
    { ControlMember::Method, 136, "setLevelling" },
    { ControlMember::Method, 137, "setBothEars" },
    { ControlMember::Method, 138, "setSoloLeg" },
    { ControlMember::Method, 139, "setLooping" },
    { ControlMember::Method, 140, "setLegVolume" },
    { ControlMember::Method, 141, "legVolume" },
    { ControlMember::Method, 142, "setLegMuted" },
    { ControlMember::Method, 143, "legMuted" },
    { ControlMember::Method, 144, "playSelection" },
    { ControlMember::Method, 145, "replay" },
    { ControlMember::Method, 146, "gotoNextEvent" },
    { ControlMember::Method, 147, "gotoPreviousEvent" },
    // Appended in the second generation: the notes, then the steps through
    // the call's silences and overtalk.
    { ControlMember::Method, 150, "addNote" },
    { ControlMember::Method, 151, "changeNote" },
    { ControlMember::Method, 152, "removeNote" },
    { ControlMember::Method, 153, "selectNote" },
    { ControlMember::Method, 154, "gotoNextSilence" },
    { ControlMember::Method, 155, "gotoPreviousSilence" },
    { ControlMember::Method, 156, "gotoNextOvertalk" },
    { ControlMember::Method, 157, "gotoPreviousOvertalk" },
    // The third generation: the words.
    { ControlMember::Method, 159, "searchWords" },
    { ControlMember::Method, 160, "recogniseWords" },
    { ControlMember::Method, 161, "cancelRecognition" },
    // The base object's.
    { ControlMember::Event, 2, "destroyed_1" },
    { ControlMember::Event, 3, "customContextMenuRequested" },
    // The plot widget's signals, then the player's.
    { ControlMember::Event, 4, SONATRIX_EVENT_CLICKED },
    { ControlMember::Event, 5, SONATRIX_EVENT_SCROLL_RELEASED },
    { ControlMember::Event, 6, SONATRIX_EVENT_NOW_PLAYING },
    { ControlMember::Event, 7, SONATRIX_EVENT_DOWNLOADING },
    { ControlMember::Event, 8, SONATRIX_EVENT_STATUS },
    { ControlMember::Event, 9, SONATRIX_EVENT_STOPPED },
    { ControlMember::Event, 10, SONATRIX_EVENT_PAUSED },
    { ControlMember::Event, 11, SONATRIX_EVENT_PLAYING },
    { ControlMember::Event, 12, SONATRIX_EVENT_PLAY_TIME },
    { ControlMember::Event, 13, SONATRIX_EVENT_NEXT_EVENT },
    { ControlMember::Event, 14, SONATRIX_EVENT_MOUSE_OVER },
    { ControlMember::Event, 15, SONATRIX_EVENT_MOUSE_OUT },
    // Appended.
    { ControlMember::Event, 16, SONATRIX_EVENT_SILENCE_SKIPPED },
    { ControlMember::Event, 17, SONATRIX_EVENT_NOTE_ADDED },
    { ControlMember::Event, 18, SONATRIX_EVENT_NOTE_CHANGED },
    { ControlMember::Event, 19, SONATRIX_EVENT_NOTE_REMOVED },
    { ControlMember::Event, 20, SONATRIX_EVENT_MEASURED },
    { ControlMember::Event, 21, SONATRIX_EVENT_WORDS_RECOGNISED },
};

