"""The dictation's target: a focused text field holding some earlier text.

  campo.py TESTO CARTELLA [--classe ISTANZA CLASSE [--terminale]]

Prints "pronto <pid>" once focused with the cursor after TESTO, "testo <json>" at
every change, and on SIGUSR1 saves the whole screen as CARTELLA/schermo-<n>.png
and prints "foto <path>" (the pill is another program's window: only a grab of
the root window shows it). Quits when its standard input closes, so a test that
dies leaves nothing behind, or after ten minutes at most. With "--classe" its
window poses as another program's (its WM_CLASS, the title "Campo di ISTANZA");
with "--terminale" too it pastes as a terminal does, on Control+Shift+V only.
"""
import json
import os
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def scrivi(riga):
    sys.stdout.write(riga + "\n")
    sys.stdout.flush()


def finestra_con_campo(testo, a_fuoco, classe=None):
    """The window and its entry holding TESTO. Once mapped, the entry takes the
    focus with the cursor after the text; `a_fuoco` is called the first time.
    `classe`: the (instance, class) its window poses as."""
    win = Gtk.Window(title="Campo di " + classe[0] if classe else "Campo di dettatura")
    if classe:
        win.set_wmclass(*classe)
    entry = Gtk.Entry()
    entry.set_text(testo)
    win.add(entry)
    win.set_default_size(600, 60)
    # Beside the app's own window, which a desktop without a tray area shows top left.
    win.move(480, 40)
    annunciato = [False]

    def mostrato(_w, _ev):
        # Without a window manager the window takes the focus itself.
        win.get_window().focus(0)
        entry.grab_focus()
        entry.set_position(-1)
        if not annunciato[0]:
            annunciato[0] = True
            a_fuoco()
        return False

    win.connect("map-event", mostrato)
    win.connect("destroy", Gtk.main_quit)
    return win, entry


def gira(win):
    """Shows the window and runs until the standard input closes, or for ten
    minutes at most."""
    def ingresso(*_):
        if os.read(0, 4096):
            return True
        Gtk.main_quit()
        return False

    GLib.io_add_watch(0, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, ingresso)
    GLib.timeout_add_seconds(600, Gtk.main_quit)
    win.show_all()
    Gtk.main()


def main():
    testo, cartella = sys.argv[1], sys.argv[2]
    classe = None
    if "--classe" in sys.argv:
        i = sys.argv.index("--classe")
        classe = (sys.argv[i + 1], sys.argv[i + 2])
    win, entry = finestra_con_campo(
        testo, lambda: GLib.timeout_add(100, lambda: scrivi("pronto %d" % os.getpid()) or False), classe)
    if "--terminale" in sys.argv:
        def tasto(_w, ev):
            ctrl = bool(ev.state & Gdk.ModifierType.CONTROL_MASK)
            if not ctrl or Gdk.keyval_to_lower(ev.keyval) != Gdk.KEY_v:
                return False
            if ev.state & Gdk.ModifierType.SHIFT_MASK:
                incollato = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
                entry.insert_text(incollato or "", entry.get_position())
                entry.set_position(-1)
            return True

        entry.connect("key-press-event", tasto)
    foto = [0]

    def fotografa():
        radice = Gdk.get_default_root_window()
        immagine = Gdk.pixbuf_get_from_window(radice, 0, 0, radice.get_width(), radice.get_height())
        foto[0] += 1
        percorso = os.path.join(cartella, "schermo-%d.png" % foto[0])
        immagine.savev(percorso, "png", [], [])
        scrivi("foto " + percorso)
        return True

    entry.connect("changed", lambda e: scrivi("testo " + json.dumps(e.get_text())))
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, fotografa)
    gira(win)


if __name__ == "__main__":
    main()
