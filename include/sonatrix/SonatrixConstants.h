#ifndef SONATRIX_SONATRIXCONSTANTS_H
#define SONATRIX_SONATRIXCONSTANTS_H

/*
 * The values a host passes to the control and hears from it, beside the
 * members' names: the bits of drawFlags and controlFlags, the texts of
 * playMode and of the downloading event, the events' names, the limits of
 * the members that have them, and the repeat modes of the in-process
 * interface (sonatrix/SonatrixInProcess.h). C and C++ alike; the control
 * is built on the same values.
 *
 * Stable across versions, like the identifiers: values may be added, none
 * changes. Every text below carries a comment on its line, which keeps it
 * apart from the export names the kit's own check reads from these headers.
 */

/* ---- drawFlags: what the control draws besides the waveform ----------- */

enum SonatrixDrawFlag {
    SONATRIX_DRAW_AXIS = 0x1,
    SONATRIX_DRAW_TITLE = 0x2,
    SONATRIX_DRAW_RANGE_LABEL = 0x4,
    SONATRIX_DRAW_LEGEND = 0x8,
    /* Kept for old hosts: the play cursor is drawn whenever there is one. */
    SONATRIX_DRAW_CURSOR = 0x10,
    SONATRIX_DRAW_HGRID = 0x20,
    SONATRIX_DRAW_DOMAIN_LABEL = 0x40,
    /* DOMAIN_LABEL | RANGE_LABEL. */
    SONATRIX_DRAW_LABELS = 0x44,
    SONATRIX_DRAW_SCROLLBAR = 0x80,
    SONATRIX_DRAW_TOOLTIPS = 0x100
};

/* ---- controlFlags: what the mouse does ------------------------------- */

enum SonatrixControlFlag {
    SONATRIX_CONTROL_PAN_DOMAIN = 0x1,
    SONATRIX_CONTROL_PAN_RANGE = 0x2,
    /* A drag selects. */
    SONATRIX_CONTROL_HIGHLIGHT = 0x4,
    /* The wheel zooms around the pointer. */
    SONATRIX_CONTROL_ZOOM = 0x8,
    SONATRIX_CONTROL_OFFSET = 0x10,
    SONATRIX_CONTROL_SCALE = 0x20
};

/* ---- playMode -------------------------------------------------------- */

#define SONATRIX_PLAY_MODE_NORMAL "NormalMode" /* the list played item by item */
#define SONATRIX_PLAY_MODE_PLAY_FOR "playFor"  /* a stretch of one item (playFor, playSegment) */
#define SONATRIX_PLAY_MODE_SCAN "ScanMode"     /* the first seconds of each item (scanList) */

/* ---- the second argument of the downloading event --------------------- */

#define SONATRIX_DOWNLOAD_DOWNLOADING "downloading" /* percent of a transfer of known size */
#define SONATRIX_DOWNLOAD_STREAMING "streaming"     /* a transfer of unknown size; percent is 0 */
#define SONATRIX_DOWNLOAD_BUFFERING "buffering"     /* percent of the audio needed to start */
#define SONATRIX_DOWNLOAD_COMPLETE "complete"       /* the item is read to its end; percent is 0 */

/* ---- event names, as the events interface lists them ----------------- */

#define SONATRIX_EVENT_CLICKED "clicked"                 /* (x, y) in seconds and range units */
#define SONATRIX_EVENT_SCROLL_RELEASED "scrollReleased"  /* (x) */
#define SONATRIX_EVENT_NOW_PLAYING "nowPlaying"          /* (item); empty when none is */
#define SONATRIX_EVENT_DOWNLOADING "downloading"         /* (item, status, percent) */
#define SONATRIX_EVENT_STATUS "status"                   /* (text) */
#define SONATRIX_EVENT_STOPPED "stopped"                 /* () */
#define SONATRIX_EVENT_PAUSED "paused"                   /* () */
#define SONATRIX_EVENT_PLAYING "playing"                 /* () */
#define SONATRIX_EVENT_PLAY_TIME "playTime"              /* (now, total) as "h:mm:ss.mmm" */
#define SONATRIX_EVENT_NEXT_EVENT "nextEvent"            /* (time, text) of a status event passed */
#define SONATRIX_EVENT_MOUSE_OVER "mouseOver"            /* (text) of the event marker under the pointer */
#define SONATRIX_EVENT_MOUSE_OUT "mouseOut"              /* () */
#define SONATRIX_EVENT_SILENCE_SKIPPED "silenceSkipped"  /* (from, to) in seconds */
#define SONATRIX_EVENT_NOTE_ADDED "noteAdded"            /* (id) */
#define SONATRIX_EVENT_NOTE_CHANGED "noteChanged"        /* (id) */
#define SONATRIX_EVENT_NOTE_REMOVED "noteRemoved"        /* (id) */
#define SONATRIX_EVENT_MEASURED "measured"               /* () the measures property is ready */
#define SONATRIX_EVENT_WORDS_RECOGNISED "wordsRecognised" /* () the local recogniser's words are in transcript */

/* ---- limits ---------------------------------------------------------- */

/* playbackRate: seconds of the call per second of sound. */
#define SONATRIX_PLAYBACK_RATE_MIN 0.5
#define SONATRIX_PLAYBACK_RATE_MAX 3.0
/* volume: percent of the recorded level. */
#define SONATRIX_VOLUME_MIN 0
#define SONATRIX_VOLUME_MAX 100
/* setLegVolume and legVolume: percent, per leg (0 is "call", 1 "call2"). */
#define SONATRIX_LEG_VOLUME_MIN 0
#define SONATRIX_LEG_VOLUME_MAX 200
#define SONATRIX_LEG_COUNT 2
/* soloLeg: no leg heard alone. */
#define SONATRIX_SOLO_NONE (-1)

/* ---- what follows the end of an item (in-process interface) ---------- */

enum SonatrixRepeatMode {
    /* The list wraps around; a host of the dispatch interface gets this. */
    SONATRIX_REPEAT_LIST = 0,
    SONATRIX_STOP_AT_END = 1,
    SONATRIX_REPEAT_ONE = 2
};

#endif
