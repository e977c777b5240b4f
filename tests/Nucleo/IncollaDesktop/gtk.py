"""A GTK 3 program's copy, made and served by GTK's own selection code.

  gtk.py testo FILE      copies FILE's whole text from a text buffer, as a GTK editor's
                         Ctrl+A, Ctrl+C does (the text under its names beside the buffer's
                         own rich text, each above INCR's threshold for a large file)
  gtk.py immagine FILE   copies the picture FILE, as a GTK image viewer does (PNG, JPEG,
                         BMP, TIFF… each made from the picture when asked)

Prints "pronto <xid>" once it owns the clipboard (the xid of GTK's own clipboard
window) and exits when it loses it.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
import Xlib.display  # noqa: E402
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

modo, percorso = sys.argv[1], sys.argv[2]
appunti = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
testo = Gtk.TextBuffer()


# GTK answers from a window of its own: the clipboard's owner as X has it.
x = Xlib.display.Display()
CLIPBOARD = x.intern_atom("CLIPBOARD")
prima = nostra = 0


def proprietario():
    w = x.get_selection_owner(CLIPBOARD)
    return w.id if w else 0


def copia():
    global prima
    prima = proprietario()
    if modo == "testo":
        with open(percorso, encoding="utf-8") as f:
            testo.set_text(f.read())
        testo.select_range(testo.get_start_iter(), testo.get_end_iter())
        testo.copy_clipboard(appunti)
    else:
        appunti.set_image(GdkPixbuf.Pixbuf.new_from_file(percorso))
    GLib.timeout_add(10, pronto)
    return False


def pronto():
    global nostra
    nostra = proprietario()
    if nostra in (0, prima):
        return True
    print("pronto %d" % nostra, flush=True)
    appunti.connect("owner-change", cambiato)
    return False


def cambiato(*_):
    # Somebody else's copy: ours is gone.
    if proprietario() != nostra:
        Gtk.main_quit()


GLib.idle_add(copia)
Gtk.main()
