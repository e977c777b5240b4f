#!/usr/bin/python3
"""A desktop keyring with no default collection, as on a minimal desktop: a
secret stored in the default collection makes it ask for the new keyring's
password in a window of its own. Started by a test's own bus.

  portachiavi_chiede.py SECONDI FILE [annulla | guasto]

The user "answers" the window SECONDI seconds after it opens; the new
collection then takes the item, whose secret is written to FILE. With
"annulla" the user cancels the window instead, and the keyring says the
request was dismissed, with the empty path a desktop keyring gives then. With
"guasto" the window is answered but the new collection fails to take the item. Only what
libsecret's store uses is served: the plain session, the missing default
alias, the collection made through a prompt, the item made in it."""
import sys

from gi.repository import Gio, GLib

SECONDI = float(sys.argv[1])
FILE = sys.argv[2]
ANNULLA = sys.argv[3:] == ["annulla"]
GUASTO = sys.argv[3:] == ["guasto"]
RADICE = "/org/freedesktop/secrets"
COLLEZIONE = RADICE + "/collection/nuova"
ALIAS = RADICE + "/aliases/default"
RICHIESTA = RADICE + "/prompt/1"

XML = """<node>
 <interface name="org.freedesktop.Secret.Service">
  <method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>
   <arg type="v" direction="out"/><arg type="o" direction="out"/></method>
  <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  <method name="CreateCollection"><arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
   <arg type="o" direction="out"/><arg type="o" direction="out"/></method>
  <property name="Collections" type="ao" access="read"/>
 </interface>
 <interface name="org.freedesktop.Secret.Collection">
  <method name="CreateItem"><arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/>
   <arg type="b" direction="in"/><arg type="o" direction="out"/><arg type="o" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.Secret.Prompt">
  <method name="Prompt"><arg type="s" direction="in"/></method>
  <method name="Dismiss"/>
  <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
 </interface>
</node>"""

info = Gio.DBusNodeInfo.new_for_xml(XML)
bus = Gio.bus_get_sync(Gio.BusType.STARTER, None)
creata = False


def chiamata(connessione, mittente, percorso, interfaccia, metodo, parametri, invocazione):
    global creata
    if metodo == "OpenSession":
        if parametri[0] != "plain":
            invocazione.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "solo plain")
            return
        invocazione.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""), RADICE + "/session/1")))
    elif metodo == "ReadAlias":
        invocazione.return_value(GLib.Variant("(o)", (COLLEZIONE if creata else "/",)))
    elif metodo == "CreateCollection":
        invocazione.return_value(GLib.Variant("(oo)", ("/", RICHIESTA)))
    elif metodo == "Prompt":
        invocazione.return_value(None)

        def risponde():
            global creata
            if ANNULLA:
                esito = (True, GLib.Variant("o", "/"))
            else:
                creata = True
                esito = (False, GLib.Variant("o", COLLEZIONE))
            connessione.emit_signal(None, RICHIESTA, "org.freedesktop.Secret.Prompt", "Completed",
                                    GLib.Variant("(bv)", esito))
            return False

        GLib.timeout_add(int(SECONDI * 1000), risponde)
    elif metodo == "Dismiss":
        invocazione.return_value(None)
    elif metodo == "CreateItem":
        if not creata:
            invocazione.return_dbus_error("org.freedesktop.DBus.Error.UnknownObject", "nessuna collezione")
            return
        if GUASTO:
            invocazione.return_dbus_error("org.freedesktop.DBus.Error.Failed", "voce non creata")
            return
        with open(FILE, "wb") as f:
            f.write(bytes(parametri[1][2]))
        invocazione.return_value(GLib.Variant("(oo)", (COLLEZIONE + "/1", "/")))


def proprieta(connessione, mittente, percorso, interfaccia, nome):
    return GLib.Variant("ao", [COLLEZIONE] if creata else [])


def registra(percorso, interfaccia):
    bus.register_object(percorso, info.lookup_interface(interfaccia), chiamata, proprieta, None)


registra(RADICE, "org.freedesktop.Secret.Service")
registra(RICHIESTA, "org.freedesktop.Secret.Prompt")
registra(COLLEZIONE, "org.freedesktop.Secret.Collection")
# The default alias is no collection until the window has been answered.
registra(ALIAS, "org.freedesktop.Secret.Collection")
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.freedesktop.secrets", 4)), None, Gio.DBusCallFlags.NONE, -1, None)
GLib.MainLoop().run()
