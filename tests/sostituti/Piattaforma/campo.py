#!/usr/bin/python3
# GTK3 fixture for the accessibility tests: one window titled as asked, holding a
# text entry (or a password entry, or a multi-line view) with the given text, the
# caret or the selection where asked. Prints "pronto" once the field has the focus.
# With a count of elements, that many labels are added beside the field and taken
# away again, one at a time, before the field takes the focus: each is announced
# on the bus as a new element, as a list filled anew announces its rows.
#   campo.py <titolo> <tipo: testo|password|area> <testo> <inizio> <fine> [elementi]
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

titolo, tipo, testo, inizio, fine = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
elementi = int(sys.argv[6]) if len(sys.argv) > 6 else 0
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
if elementi:
    scatola = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    scatola.add(campo)
    finestra.add(scatola)
else:
    finestra.add(campo)

# The accessibility bridge GTK loads announces a focus change only once it has
# registered the application and learnt from the registry that someone listens:
# a focus taken before is never announced. The field takes the focus once the
# registry lists this process and the registry has answered the bridge's own
# questions, asked behind the registration's reply.
sessione = Gio.bus_get_sync(Gio.BusType.SESSION, None)
indirizzo = sessione.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                               GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
a11y = Gio.DBusConnection.new_for_address_sync(
    indirizzo, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)


def chiama(destinazione, percorso, interfaccia, metodo, argomenti, tipo):
    return a11y.call_sync(destinazione, percorso, interfaccia, metodo, argomenti,
                          GLib.VariantType(tipo) if tipo else None, Gio.DBusCallFlags.NONE, -1, None).unpack()


def registrata():
    try:
        figli = chiama("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                       "GetChildren", None, "(a(so))")[0]
    except GLib.Error:
        return False
    for nome, _ in figli:
        try:
            pid = chiama("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (nome,)), "(u)")[0]
        except GLib.Error:
            continue  # an application that has just ended, still listed
        if pid == os.getpid():
            return True
    return False


stato = {"mappata": False, "accessibile": False, "fatto": False}
annunciato = False


def annuncia(*_):
    # "pronto" once the field really has the keyboard focus, not when it was
    # asked for: the test's next step reads the focus. Nor before it was asked
    # for: while no window holds the focus, GTK counts the window under the
    # pointer as active, and a request carried out after "pronto" took the
    # keyboard from the window the test had given it to meanwhile.
    global annunciato
    if not annunciato and stato["fatto"] and finestra.is_active() and campo.has_focus():
        annunciato = True
        try:
            print("pronto", flush=True)
        except BrokenPipeError:
            pass  # the test stopped listening: it has what it needs
    return False


def prepara():
    if stato["fatto"] or not (stato["mappata"] and stato["accessibile"]):
        return
    stato["fatto"] = True
    # GTK makes an element's accessible object, which announces it, on demand only.
    if elementi:
        scatola.get_accessible()
    for n in range(elementi):
        etichetta = Gtk.Label(label="riga %d" % n)
        scatola.add(etichetta)
        etichetta.get_accessible()
        etichetta.show()
        etichetta.destroy()
    # Without a window manager the window takes the keyboard focus itself,
    # which it cannot while unmapped.
    finestra.get_window().focus(0)
    campo.grab_focus()
    if tipo == "area":
        buf = campo.get_buffer()
        buf.select_range(buf.get_iter_at_offset(fine), buf.get_iter_at_offset(inizio))
    else:
        campo.select_region(inizio, fine)
    finestra.present()
    # The requests carried out before "pronto" can be said.
    finestra.get_display().sync()
    annuncia()


def mappata(*_):
    stato["mappata"] = True
    prepara()
    return False


def accessibile():
    stato["accessibile"] = True
    prepara()
    return False


def dietro_al_ponte():
    # The bridge, handed the registration's reply before this idle call, has
    # asked the registry for its listeners: one question behind them, their
    # answers are on its way to the bridge, which takes them before the next idle.
    try:
        chiama("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
               "GetRegisteredEvents", None, None)
    except GLib.Error:
        pass  # the registry answered the registration: the bridge is on its way
    GLib.idle_add(accessibile)
    return False


def controlla():
    if not registrata():
        return True  # polled again by the main loop
    GLib.idle_add(dietro_al_ponte)
    return False


finestra.connect("notify::is-active", annuncia)
campo.connect("focus-in-event", annuncia)
finestra.connect("map-event", mappata)
finestra.show_all()
GLib.timeout_add(20, controlla)
Gtk.main()
