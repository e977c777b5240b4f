#!/usr/bin/python3
"""A desktop keyring that hangs: started by a test's own bus, it owns the
Secret Service's name and answers no call, so every call waits for D-Bus's
time-out."""
from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.STARTER, None)


def muto(connessione, messaggio, entrante):
    if entrante and messaggio.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        return None
    return messaggio


bus.add_filter(muto)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.freedesktop.secrets", 4)), None, Gio.DBusCallFlags.NONE, -1, None)
GLib.MainLoop().run()
