#!/usr/bin/python3
# GTK3 fixture for the accessibility tests: one window titled as asked, holding a
# text entry (or a password entry, or a multi-line view) with the given text, the
# caret or the selection where asked. Prints "pronto" once the field has the focus.
#   campo.py <titolo> <tipo: testo|password|area> <testo> <inizio> <fine>
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

titolo, tipo, testo, inizio, fine = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
finestra = Gtk.Window(title=titolo)
finestra.set_default_size(400, 200)
finestra.connect("destroy", Gtk.main_quit)
if tipo == "area":
    campo = Gtk.TextView()
    buf = campo.get_buffer()
    buf.set_text(testo)
else:
    campo = Gtk.Entry()
    campo.set_text(testo)
    if tipo == "password":
        campo.set_visibility(False)
finestra.add(campo)
finestra.show_all()


def prepara():
    # Without a window manager the window takes the keyboard focus itself.
    finestra.get_window().focus(0)
    campo.grab_focus()
    if tipo == "area":
        buf = campo.get_buffer()
        buf.select_range(buf.get_iter_at_offset(fine), buf.get_iter_at_offset(inizio))
    else:
        campo.select_region(inizio, fine)
    finestra.present()
    try:
        print("pronto", flush=True)
    except BrokenPipeError:
        pass  # the test stopped listening: it has what it needs
    return False


GLib.timeout_add(200, prepara)
Gtk.main()
