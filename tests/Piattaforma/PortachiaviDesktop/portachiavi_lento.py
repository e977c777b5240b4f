#!/usr/bin/python3
"""A slow desktop keyring: started by a test's own bus, it answers every call,
and each one only SECONDI seconds after it came. It holds unlocked items, one
for each SERVIZIO/ACCOUNT=CHIAVE given, whose secret is CHIAVE.

  portachiavi_lento.py SECONDI SERVIZIO/ACCOUNT=CHIAVE... [--segnali] [--registro FILE]

--segnali: it answers only the reading of the service's properties (each
proxy's first call, asked again by a proxy made before the keyring started)
and no other call, sending a signal of the service's every 0.2 s from the
first call on, as a keyring stuck halfway that still speaks on the bus.
--registro FILE: each answer is written to FILE as it goes, one line each:
the monotonic time in seconds, the method, and for a search or the secrets the
SERVIZIO.

Only what libsecret's search and read use is served: the service's and the
items' properties, the search, the unlocking, the plain session (an encrypted
one is refused, as a small keyring may) and the secrets."""
import sys
import time

from gi.repository import Gio, GLib

argomenti = sys.argv[1:]
SEGNALI = "--segnali" in argomenti
REGISTRO = None
if "--registro" in argomenti:
    i = argomenti.index("--registro")
    REGISTRO = open(argomenti[i + 1], "a", buffering=1)
    del argomenti[i:i + 2]
argomenti = [a for a in argomenti if a != "--segnali"]
SECONDI = float(argomenti[0])
RADICE = "/org/freedesktop/secrets"
COLLEZIONE = RADICE + "/collection/login"
SESSIONE = RADICE + "/session/1"
VOCI = {}
for n, voce in enumerate(argomenti[1:], start=1):
    nomi, chiave = voce.split("=", 1)
    servizio, account = nomi.split("/", 1)
    VOCI[f"{COLLEZIONE}/{n}"] = (servizio, account, chiave.encode())

bus = Gio.bus_get_sync(Gio.BusType.STARTER, None)
segnali = False


def proprieta(percorso):
    if percorso == RADICE:
        return {"Collections": GLib.Variant("ao", [COLLEZIONE])}
    if percorso in VOCI:
        servizio, account, _ = VOCI[percorso]
        return {
            "Locked": GLib.Variant("b", False),
            "Attributes": GLib.Variant("a{ss}", {"service": servizio, "account": account}),
            "Label": GLib.Variant("s", servizio),
            "Created": GLib.Variant("t", 0),
            "Modified": GLib.Variant("t", 0),
        }
    return {}


def cerca(attributi):
    return [p for p, (s, a, _) in VOCI.items()
            if all({"service": s, "account": a}.get(k, None) == v for k, v in attributi.items() if k != "xdg:schema")]


def risposta(messaggio):
    metodo = messaggio.get_member()
    argomenti = messaggio.get_body()
    if metodo == "GetAll":
        return GLib.Variant("(a{sv})", (proprieta(messaggio.get_path()),))
    if metodo == "Get":
        valore = proprieta(messaggio.get_path()).get(argomenti[1])
        return GLib.Variant("(v)", (valore,)) if valore is not None else None
    if metodo == "SearchItems":
        return GLib.Variant("(aoao)", (cerca(dict(argomenti[0])), []))
    if metodo == "Unlock":
        return GLib.Variant("(aoo)", (list(argomenti[0]), "/"))
    if metodo == "OpenSession":
        if argomenti[0] != "plain":
            return "org.freedesktop.DBus.Error.NotSupported"
        return GLib.Variant("(vo)", (GLib.Variant("s", ""), SESSIONE))
    if metodo == "GetSecrets":
        segreti = {p: (SESSIONE, b"", VOCI[p][2], "text/plain") for p in argomenti[0] if p in VOCI}
        return GLib.Variant("(a{o(oayays)})", (segreti,))
    return None


def annota(messaggio):
    if not REGISTRO:
        return
    servizi = ""
    if messaggio.get_member() == "GetSecrets":
        servizi = " ".join(VOCI[p][0] for p in messaggio.get_body()[0] if p in VOCI)
    if messaggio.get_member() == "SearchItems":
        servizi = dict(messaggio.get_body()[0]).get("service", "")
    REGISTRO.write(f"{time.monotonic():.3f} {messaggio.get_member()} {servizi}\n")


def rispondi(messaggio):
    corpo = risposta(messaggio)
    if corpo is None or isinstance(corpo, str):
        r = messaggio.new_method_error_literal(corpo or "org.freedesktop.DBus.Error.UnknownMethod", "non servito")
    else:
        r = messaggio.new_method_reply()
        r.set_body(corpo)
    bus.send_message(r, Gio.DBusSendMessageFlags.NONE)
    annota(messaggio)
    return False


def segnale():
    bus.emit_signal(None, RADICE, "org.freedesktop.Secret.Service", "CollectionChanged",
                    GLib.Variant("(o)", (COLLEZIONE,)))
    return True


def lento(connessione, messaggio, entrante):
    global segnali
    if entrante and messaggio.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        if SEGNALI:
            if not segnali:
                segnali = True
                GLib.timeout_add(200, segnale)
            if messaggio.get_member() != "GetAll" or messaggio.get_path() != RADICE:
                return None
        GLib.timeout_add(int(SECONDI * 1000), rispondi, messaggio)
        return None
    return messaggio


bus.add_filter(lento)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.freedesktop.secrets", 4)), None, Gio.DBusCallFlags.NONE, -1, None)
GLib.MainLoop().run()
