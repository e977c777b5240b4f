"""An application on the accessibility bus that says one of its elements took the
focus and then answers nothing about it: every question to the element gets an
error, as from a toolkit whose bridge lost its objects.

  fuoco_muto.py

Prints "pronto <pid>" once it has said so; quits when its standard input closes.
"""
import os
import sys

from gi.repository import Gio, GLib

PERCORSO = "/org/a11y/atspi/accessible/campo"


def main():
    sessione = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    risposta = sessione.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    bus = Gio.DBusConnection.new_for_address_sync(
        risposta.unpack()[0],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    bus.emit_signal(None, PERCORSO, "org.a11y.atspi.Event.Object", "StateChanged",
                    GLib.Variant("(siiva{sv})", ("focused", 1, 0, GLib.Variant("i", 0), {})))
    bus.flush_sync(None)
    sys.stdout.write("pronto %d\n" % os.getpid())
    sys.stdout.flush()
    # The connection's own thread answers every call with an error; this one
    # waits for the standard input to close.
    sys.stdin.buffer.read()


main()
