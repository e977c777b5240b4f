#!/usr/bin/python3
# A music player for the tests: owns the bus name given, offers the media-player
# interface (Pause, Play, PlaybackStatus) and announces each change of state.
# org.velanto.Prova.Imposta(s) changes the state as the user would; Chiamate()
# lists the calls received. With --lento it takes 3 s to tell its state.
import sys
import time

from gi.repository import Gio, GLib

nome = sys.argv[1]
stato = sys.argv[2] if len(sys.argv) > 2 else "Playing"
lento = "--lento" in sys.argv
chiamate = []

XML = """<node>
<interface name="org.mpris.MediaPlayer2.Player">
  <method name="Pause"/>
  <method name="Play"/>
  <property name="PlaybackStatus" type="s" access="read"/>
</interface>
<interface name="org.velanto.Prova">
  <method name="Imposta"><arg name="stato" type="s" direction="in"/></method>
  <method name="Chiamate"><arg name="elenco" type="s" direction="out"/></method>
</interface>
</node>"""
nodo = Gio.DBusNodeInfo.new_for_xml(XML)


def annuncia(conn, nuovo):
    global stato
    stato = nuovo
    conn.emit_signal(None, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                     GLib.Variant("(sa{sv}as)", ("org.mpris.MediaPlayer2.Player",
                                                 {"PlaybackStatus": GLib.Variant("s", nuovo)}, [])))


def metodo(conn, mittente, percorso, interfaccia, nome_metodo, parametri, invocazione):
    chiamate.append(nome_metodo)
    if nome_metodo == "Pause":
        annuncia(conn, "Paused")
    elif nome_metodo == "Play":
        annuncia(conn, "Playing")
    elif nome_metodo == "Imposta":
        annuncia(conn, parametri.unpack()[0])
    elif nome_metodo == "Chiamate":
        invocazione.return_value(GLib.Variant("(s)", (",".join(chiamate),)))
        return
    invocazione.return_value(None)


def proprieta(conn, mittente, percorso, interfaccia, nome_proprieta):
    chiamate.append("Get")
    if lento:
        time.sleep(3)
    return GLib.Variant("s", stato)


def acquisito_bus(conn, _nome):
    for i in nodo.interfaces:
        conn.register_object("/org/mpris/MediaPlayer2", i, metodo, proprieta, None)


Gio.bus_own_name(Gio.BusType.SESSION, nome, Gio.BusNameOwnerFlags.NONE, acquisito_bus, None,
                 lambda *a: sys.exit(3))
GLib.MainLoop().run()
