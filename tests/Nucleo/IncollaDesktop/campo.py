"""A text field that takes the keyboard focus and tells what it holds.

Prints "pronto <xid> <pid>" once focused, then "testo <json>" at every change.
"""
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401


def main():
    win = Gtk.Window(title="Campo di prova")
    win.set_wmclass("campo-prova", "CampoProva")
    entry = Gtk.Entry()
    win.add(entry)
    win.set_default_size(400, 60)
    annunciato = [False]

    def scrivi(riga):
        sys.stdout.write(riga + "\n")
        sys.stdout.flush()

    def cambiato(_e):
        scrivi("testo " + json.dumps(entry.get_text()))

    def mostrato(_w, _ev):
        gw = win.get_window()
        # Without a window manager the window takes the focus itself.
        gw.focus(0)
        entry.grab_focus()
        if not annunciato[0]:
            annunciato[0] = True
            GLib.timeout_add(100, lambda: scrivi("pronto %d %d" % (gw.get_xid(), os.getpid())) or False)
        return False

    entry.connect("changed", cambiato)
    win.connect("map-event", mostrato)
    win.connect("destroy", Gtk.main_quit)
    GLib.timeout_add_seconds(60, Gtk.main_quit)
    win.show_all()
    Gtk.main()


main()
