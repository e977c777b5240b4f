"""A text field that takes the keyboard focus and tells what it holds.

Prints "pronto <xid> <pid>" once focused, "testo <json>" at every change and
"invio" at Return. With "--terminale" it poses as a terminal emulator (its window
class) and, like one, pastes on Control+Shift+V only. With "--area" the field is
a multi-line text view, which asks the clipboard for its own buffer format and
for the list of types before it takes the text. SIGUSR1 pastes as the field's
own menu does (no key). SIGUSR2 makes the next Control+V find the field busy:
its main loop is held for the milliseconds after "--occupato" (1500 unless
told) before the paste, as a busy program's would be; "occupato" is printed once
it is held. With "--tasti" each key the field gets is printed, "tasto <name>
<modifier bits>", before it acts on it.
"""
import json
import os
import signal
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401


def main():
    win = Gtk.Window(title="Campo di prova")
    terminale = "--terminale" in sys.argv
    if terminale:
        win.set_wmclass("gnome-terminal-server", "Gnome-terminal")
    else:
        win.set_wmclass("campo-prova", "CampoProva")
    area = "--area" in sys.argv
    if area:
        entry = Gtk.TextView()
        buffer = entry.get_buffer()
        testo = lambda: buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), False)
    else:
        entry = Gtk.Entry()
        testo = entry.get_text
    win.add(entry)
    win.set_default_size(400, 60)
    annunciato = [False]

    def scrivi(riga):
        sys.stdout.write(riga + "\n")
        sys.stdout.flush()

    def cambiato(_e):
        scrivi("testo " + json.dumps(testo()))

    def mostrato(_w, _ev):
        gw = win.get_window()
        # Without a window manager the window takes the focus itself.
        gw.focus(0)
        entry.grab_focus()
        if not annunciato[0]:
            annunciato[0] = True
            GLib.timeout_add(100, lambda: scrivi("pronto %d %d" % (gw.get_xid(), os.getpid())) or False)
        return False

    occupato = [False]
    durata = int(sys.argv[sys.argv.index("--occupato") + 1]) if "--occupato" in sys.argv else 1500

    tasti = "--tasti" in sys.argv

    def tasto(_w, ev):
        if tasti:
            scrivi("tasto %s %d" % (Gdk.keyval_name(ev.keyval), int(ev.state) & 0xff))
        ctrl_v = bool(ev.state & Gdk.ModifierType.CONTROL_MASK) and Gdk.keyval_to_lower(ev.keyval) == Gdk.KEY_v
        if ctrl_v and occupato[0]:
            occupato[0] = False
            scrivi("occupato")
            time.sleep(durata / 1000)
        if not terminale:
            return False
        ctrl = bool(ev.state & Gdk.ModifierType.CONTROL_MASK)
        shift = bool(ev.state & Gdk.ModifierType.SHIFT_MASK)
        if ctrl and Gdk.keyval_to_lower(ev.keyval) == Gdk.KEY_v:
            if shift:
                testo = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or ""
                posizione = entry.get_position()
                entry.insert_text(testo, posizione)
                entry.set_position(posizione + len(testo))
            return True
        return False

    (buffer if area else entry).connect("changed", cambiato)
    entry.connect("key-press-event", tasto)
    if not area:
        entry.connect("activate", lambda _e: scrivi("invio"))
    def dal_menu():
        entry.emit("paste-clipboard")
        return True

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, dal_menu)

    def arma():
        occupato[0] = True
        scrivi("armato")
        return True

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, arma)
    win.connect("map-event", mostrato)
    win.connect("destroy", Gtk.main_quit)
    GLib.timeout_add_seconds(60, Gtk.main_quit)
    win.show_all()
    Gtk.main()


main()
