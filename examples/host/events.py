#!/usr/bin/env python3
"""Prints the events of a recording as the sonatrix control raises them.

A host in Python, through ctypes and the C view of libsonatrix
(sonatrix/sonatrix.h): the library makes the Qt application, the control
comes from the library's class factory, its members are called by name and
its events arrive in a callback while the library runs the event loop.

    SDL_AUDIODRIVER=dummy python3 events.py [--library PATH] [--seconds N]
                                            [--timeout SECONDS] RECORDING

Ends once the recording has downloaded and played N seconds (3 by default)
or to its end. Exit status: 0 done, 1 failed, 3 when the time (60 s by
default) ran out. Without a display the control draws offscreen.

The library: --library, else $SONATRIX_LIBRARY, else what pkg-config says
of the installed kit (`pkg-config --variable=library sonatrix`).
"""

import argparse
import ctypes
import os
import pathlib
import subprocess
import sys
import time
import uuid
from ctypes import CFUNCTYPE, POINTER, c_char_p, c_double, c_int32, c_uint16, c_uint32, c_uint8, c_void_p


class Guid(ctypes.Structure):
    _fields_ = [("data1", c_uint32), ("data2", c_uint16), ("data3", c_uint16), ("data4", c_uint8 * 8)]

    @classmethod
    def of(cls, text):
        u = uuid.UUID(text)
        return cls(u.fields[0], u.fields[1], u.fields[2], (c_uint8 * 8)(*u.bytes[8:]))


class Variant(ctypes.Structure):
    _fields_ = [("type", c_int32), ("intValue", c_int32), ("doubleValue", c_double), ("text", c_char_p)]


CLASS_ID = Guid.of("{E6960A60-477A-43FA-8F19-E6F463CB6D11}")
IID_ICLASSFACTORY = Guid.of("{00000001-0000-0000-C000-000000000046}")
IID_IDISPATCH = Guid.of("{494AE508-EE7E-441B-BC34-65739F310EB5}")

VT_EMPTY, VT_BOOL, VT_INT, VT_DOUBLE, VT_STRING = range(5)
DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT = 1, 2, 4
S_OK = 0

EventCallback = CFUNCTYPE(None, c_void_p, c_int32, c_char_p, POINTER(Variant), c_int32)


def check(hr, what):
    if hr < 0:
        raise OSError(f"{what} failed: 0x{hr & 0xFFFFFFFF:08X}")
    return hr


def vtable_entry(interface, slot, restype, *argtypes):
    """The function in slot `slot` of a COM-style interface's table; the
    interface pointer is its first argument."""
    table = ctypes.cast(interface, POINTER(POINTER(c_void_p)))[0]
    return CFUNCTYPE(restype, c_void_p, *argtypes)(table[slot])


def release(interface):
    vtable_entry(interface, 2, c_uint32)(interface)


def to_variant(value):
    if isinstance(value, bool):
        return Variant(VT_BOOL, int(value), 0.0, None)
    if isinstance(value, int):
        return Variant(VT_INT, value, 0.0, None)
    if isinstance(value, float):
        return Variant(VT_DOUBLE, 0, value, None)
    return Variant(VT_STRING, 0, 0.0, str(value).encode())


def from_variant(v):
    if v.type == VT_BOOL:
        return bool(v.intValue)
    if v.type == VT_INT:
        return v.intValue
    if v.type == VT_DOUBLE:
        return v.doubleValue
    if v.type == VT_STRING:
        return v.text.decode()
    return None


def open_library(path):
    lib = ctypes.CDLL(path)
    lib.SonatrixGetClassObject.argtypes = [POINTER(Guid), POINTER(Guid), POINTER(c_void_p)]
    lib.SonatrixInvoke.argtypes = [c_void_p, c_char_p, c_uint16, POINTER(Variant), c_int32, POINTER(Variant)]
    lib.SonatrixAdvise.argtypes = [c_void_p, EventCallback, c_void_p, POINTER(c_uint32)]
    lib.SonatrixUnadvise.argtypes = [c_void_p, c_uint32]
    lib.SonatrixRunEvents.argtypes = [c_int32]
    for entry in ("SonatrixGetClassObject", "SonatrixInvoke", "SonatrixAdvise", "SonatrixUnadvise", "SonatrixRunEvents",
                  "SonatrixQuitEvents", "SonatrixCreateApplication", "SonatrixDestroyApplication"):
        getattr(lib, entry).restype = c_int32
    return lib


class Control:
    """The control, driven by member name through SonatrixInvoke."""

    def __init__(self, lib):
        self.lib = lib
        factory = c_void_p()
        check(lib.SonatrixGetClassObject(CLASS_ID, IID_ICLASSFACTORY, ctypes.byref(factory)), "SonatrixGetClassObject")
        create = vtable_entry(factory, 3, c_int32, c_void_p, POINTER(Guid), POINTER(c_void_p))
        self.pointer = c_void_p()
        try:
            check(create(factory, None, IID_IDISPATCH, ctypes.byref(self.pointer)), "CreateInstance")
        finally:
            release(factory)

    def invoke(self, name, flags, *args):
        values = (Variant * max(len(args), 1))(*[to_variant(a) for a in args])
        result = Variant()
        check(self.lib.SonatrixInvoke(self.pointer, name.encode(), flags, values, len(args), ctypes.byref(result)),
              name)
        return from_variant(result)

    def get(self, name):
        return self.invoke(name, DISPATCH_PROPERTYGET)

    def put(self, name, value):
        self.invoke(name, DISPATCH_PROPERTYPUT, value)

    def call(self, name, *args):
        return self.invoke(name, DISPATCH_METHOD, *args)

    def release(self):
        release(self.pointer)
        self.pointer = None


def default_library():
    if os.environ.get("SONATRIX_LIBRARY"):
        return os.environ["SONATRIX_LIBRARY"]
    try:
        found = subprocess.run(["pkg-config", "--variable=library", "sonatrix"], capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.strip():
            return found.stdout.strip()
    except OSError:
        pass
    return "libsonatrix.so.2"


def main():
    parser = argparse.ArgumentParser(description="Prints the events of a recording as the control raises them.")
    parser.add_argument("recording", help="a file or a URL")
    parser.add_argument("--library", default=None, help="the control library (libsonatrix.so.2)")
    parser.add_argument("--seconds", type=int, default=3, help="seconds to play (3)")
    parser.add_argument("--timeout", type=int, default=60, help="seconds before giving up (60)")
    options = parser.parse_args()
    recording = options.recording
    if os.path.exists(recording):
        recording = pathlib.Path(recording).resolve().as_uri()

    try:
        lib = open_library(options.library or default_library())
        check(lib.SonatrixCreateApplication(), "SonatrixCreateApplication")
        control = Control(lib)
    except (OSError, AttributeError) as error:  # no library, not this library, or no control
        print(f"events.py: {error}", file=sys.stderr)
        return 1

    state = {"downloaded_at": None, "played_at": None, "second": None, "done": False, "error": None}

    def on_event(context, event, name, args, count):
        try:
            name = name.decode()
            values = [from_variant(args[i]) for i in range(count)]
            if name == "playTime":
                # Twenty times a second while playing: print it once a second.
                second = values[0].split(".")[0]
                if second != state["second"]:
                    state["second"] = second
                    print(name, *values, flush=True)
                state["played_at"] = state["played_at"] or time.monotonic()
                if state["downloaded_at"] and control.get("position") >= options.seconds * 1000:
                    state["done"] = True
            else:
                print(name, *values, flush=True)
                if name == "downloading" and values[1] == "complete":
                    state["downloaded_at"] = time.monotonic()
                elif name == "paused" and state["downloaded_at"]:
                    state["done"] = True  # played to its end
        except Exception as error:  # an exception must not unwind into the library
            state["error"] = error
        if state["done"] or state["error"]:
            lib.SonatrixQuitEvents()

    callback = EventCallback(on_event)  # kept alive while advised
    cookie = c_uint32()
    check(lib.SonatrixAdvise(control.pointer, callback, None, ctypes.byref(cookie)), "SonatrixAdvise")

    status = 0
    try:
        control.put("minlength", 2)
        control.put("useCache", False)
        control.call("add", recording)
        control.call("play")
        deadline = time.monotonic() + options.timeout
        while not state["done"] and not state["error"]:
            if time.monotonic() >= deadline:
                print("events.py: time ran out", file=sys.stderr)
                status = 3
                break
            downloaded = state["downloaded_at"]
            if downloaded and not state["played_at"] and time.monotonic() - downloaded > 5:
                print("events.py: the recording did not play", file=sys.stderr)
                status = 1
                break
            lib.SonatrixRunEvents(250)
    finally:
        lib.SonatrixUnadvise(control.pointer, cookie)
        control.release()
        # The control goes with its last reference; then the application.
        if lib.SonatrixDestroyApplication() != S_OK:
            print("events.py: the application outlived the control", file=sys.stderr)
            status = status or 1
    if state["error"]:
        print(f"events.py: {state['error']}", file=sys.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
