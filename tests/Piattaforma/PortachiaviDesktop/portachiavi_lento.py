#!/usr/bin/python3
"""A slow desktop keyring: started by a test's own bus, it answers every call,
and each one only SECONDI seconds after it came. It holds one unlocked item
whose secret is CHIAVE.

  portachiavi_lento.py SECONDI CHIAVE

Only what libsecret's search and read use is served: the service's and the
item's properties, the search, the unlocking, the plain session (an encrypted
one is refused, as a small keyring may) and the secrets."""
import sys

from gi.repository import Gio, GLib

SECONDI = float(sys.argv[1])
CHIAVE = sys.argv[2].encode()
RADICE = "/org/freedesktop/secrets"
COLLEZIONE = RADICE + "/collection/login"
VOCE = COLLEZIONE + "/1"
SESSIONE = RADICE + "/session/1"

bus = Gio.bus_get_sync(Gio.BusType.STARTER, None)


def proprieta(percorso):
    if percorso == RADICE:
        return {"Collections": GLib.Variant("ao", [COLLEZIONE])}
    if percorso == VOCE:
        return {
            "Locked": GLib.Variant("b", False),
            "Attributes": GLib.Variant("a{ss}", {"service": "velanto-prova-chiave", "account": "velanto-prova"}),
            "Label": GLib.Variant("s", "velanto-prova-chiave"),
            "Created": GLib.Variant("t", 0),
            "Modified": GLib.Variant("t", 0),
        }
    return {}


def risposta(messaggio):
    metodo = messaggio.get_member()
    argomenti = messaggio.get_body()
    if metodo == "GetAll":
        return GLib.Variant("(a{sv})", (proprieta(messaggio.get_path()),))
    if metodo == "Get":
        valore = proprieta(messaggio.get_path()).get(argomenti[1])
        return GLib.Variant("(v)", (valore,)) if valore is not None else None
    if metodo == "SearchItems":
        return GLib.Variant("(aoao)", ([VOCE], []))
    if metodo == "Unlock":
        return GLib.Variant("(aoo)", (list(argomenti[0]), "/"))
    if metodo == "OpenSession":
        if argomenti[0] != "plain":
            return "org.freedesktop.DBus.Error.NotSupported"
        return GLib.Variant("(vo)", (GLib.Variant("s", ""), SESSIONE))
    if metodo == "GetSecrets":
        return GLib.Variant("(a{o(oayays)})", ({VOCE: (SESSIONE, b"", CHIAVE, "text/plain")},))
    return None


def rispondi(messaggio):
    corpo = risposta(messaggio)
    if corpo is None or isinstance(corpo, str):
        r = messaggio.new_method_error_literal(corpo or "org.freedesktop.DBus.Error.UnknownMethod", "non servito")
    else:
        r = messaggio.new_method_reply()
        r.set_body(corpo)
    bus.send_message(r, Gio.DBusSendMessageFlags.NONE)
    return False


def lento(connessione, messaggio, entrante):
    if entrante and messaggio.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        GLib.timeout_add(int(SECONDI * 1000), rispondi, messaggio)
        return None
    return messaggio


bus.add_filter(lento)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.freedesktop.secrets", 4)), None, Gio.DBusCallFlags.NONE, -1, None)
GLib.MainLoop().run()
