"""A focused text field whose accessibility tree goes by a name of its own on the
accessibility bus instead of its connection's unique name, and which reads through
a private connection of its own, as a toolkit's bridge offers one.

  campo_con_nome.py NOME TESTO    the field, its tree under NOME
  campo_con_nome.py togli NOME    takes NOME's entry off the registry

libatspi lets an application go when the bus says that the unique name it knows
it by has left. An application known by NOME is never let go: once this process
is dead libatspi still holds its elements, and a read through the dead private
connection fails without an error, so it answers the role it read last. The
registry keeps its entry too ("togli" takes it off afterwards).

The window is GTK's with the toolkit's own bridge off; the tree (the application,
its active frame, the focused entry holding TESTO) is served here. Prints
"pronto <pid>" once registered and focused, "testo <json>" at every change; quits
when its standard input closes.
"""
import json
import os
import sys
import tempfile
import threading

# Before GTK starts: its own bridge would serve the window's tree under the
# connection's unique name.
os.environ["NO_AT_BRIDGE"] = "1"
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Dettatura"))

from campo import finestra_con_campo, gira, scrivi  # noqa: E402
from gi.repository import Gio, GLib  # noqa: E402

REGISTRO = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
RADICE = "/org/a11y/atspi/accessible/root"
FINESTRA = "/org/a11y/atspi/accessible/finestra"
CAMPO = "/org/a11y/atspi/accessible/campo"
CACHE = "/org/a11y/atspi/cache"
ACCESSIBILE = "org.a11y.atspi.Accessible"
APPLICAZIONE = "org.a11y.atspi.Application"
TESTO = "org.a11y.atspi.Text"

# AT-SPI roles and state bits.
RUOLO_APPLICAZIONE, RUOLO_FINESTRA, RUOLO_CAMPO = 75, 23, 79
ATTIVO, MODIFICABILE, ABILITATO, FOCALIZZABILE, A_FUOCO = 1, 7, 8, 11, 12
SENSIBILE, MOSTRATO, UNA_RIGA, VISIBILE = 24, 25, 26, 30


def bus_accessibilita():
    sessione = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    risposta = sessione.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    return Gio.DBusConnection.new_for_address_sync(
        risposta.unpack()[0],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def togli(nome):
    bus = bus_accessibilita()
    # The registry answers no Unembed.
    messaggio = Gio.DBusMessage.new_method_call(REGISTRO[0], REGISTRO[1], "org.a11y.atspi.Socket", "Unembed")
    messaggio.set_body(GLib.Variant("((so))", ((nome, RADICE),)))
    messaggio.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    bus.send_message(messaggio, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)


def bitti(*stati):
    v = 0
    for s in stati:
        v |= 1 << s
    return [v & 0xFFFFFFFF, v >> 32]


class Albero:
    """The three elements, answered from the connection's thread: the text and the
    caret are copies the GTK thread keeps up to date."""

    def __init__(self, nome, indirizzo):
        self.nome = nome
        self.indirizzo = indirizzo
        self.testo = ""
        self.cursore = 0
        self.blocco = threading.Lock()
        rif = lambda p: (nome, p)  # noqa: E731
        self.elementi = {
            RADICE: dict(ruolo=RUOLO_APPLICAZIONE, nome="campo con nome", genitore=REGISTRO, figli=[rif(FINESTRA)],
                         stati=[], interfacce=[ACCESSIBILE, APPLICAZIONE]),
            FINESTRA: dict(ruolo=RUOLO_FINESTRA, nome="Campo di dettatura", genitore=rif(RADICE), figli=[rif(CAMPO)],
                           stati=[ATTIVO, ABILITATO, SENSIBILE, MOSTRATO, VISIBILE], interfacce=[ACCESSIBILE]),
            CAMPO: dict(ruolo=RUOLO_CAMPO, nome="", genitore=rif(FINESTRA), figli=[],
                        stati=[MODIFICABILE, ABILITATO, FOCALIZZABILE, A_FUOCO, SENSIBILE, MOSTRATO, UNA_RIGA, VISIBILE],
                        interfacce=[ACCESSIBILE, TESTO]),
        }

    def proprieta(self, percorso, interfaccia):
        e = self.elementi[percorso]
        if interfaccia == ACCESSIBILE:
            return {"Name": GLib.Variant("s", e["nome"]), "Description": GLib.Variant("s", ""),
                    "Parent": GLib.Variant("(so)", e["genitore"]), "ChildCount": GLib.Variant("i", len(e["figli"])),
                    "Locale": GLib.Variant("s", "C"), "AccessibleId": GLib.Variant("s", "")}
        if interfaccia == APPLICAZIONE and percorso == RADICE:
            return {"ToolkitName": GLib.Variant("s", "prova"), "Version": GLib.Variant("s", "1"),
                    "AtspiVersion": GLib.Variant("s", "2.1"), "Id": GLib.Variant("i", 0)}
        if interfaccia == TESTO and percorso == CAMPO:
            with self.blocco:
                return {"CharacterCount": GLib.Variant("i", len(self.testo)),
                        "CaretOffset": GLib.Variant("i", self.cursore)}
        return None

    def risposta(self, percorso, interfaccia, metodo, argomenti):
        """The reply's body for a call, or None for an error."""
        if percorso == CACHE and metodo == "GetItems":
            return GLib.Variant("(a((so)(so)(so)iiassusau))", ([],))
        if interfaccia == "org.freedesktop.DBus.Peer" and metodo == "Ping":
            return GLib.Variant("()", ())
        if percorso not in self.elementi:
            return None
        e = self.elementi[percorso]
        if interfaccia == "org.freedesktop.DBus.Properties":
            if metodo == "Set":
                return GLib.Variant("()", ())
            tutte = self.proprieta(percorso, argomenti[0])
            if tutte is None:
                return None
            if metodo == "GetAll":
                return GLib.Variant("(a{sv})", (tutte,))
            if metodo == "Get" and argomenti[1] in tutte:
                return GLib.Variant("(v)", (tutte[argomenti[1]],))
            return None
        if interfaccia == ACCESSIBILE:
            if metodo == "GetRole":
                return GLib.Variant("(u)", (e["ruolo"],))
            if metodo in ("GetRoleName", "GetLocalizedRoleName"):
                return GLib.Variant("(s)", ({RUOLO_APPLICAZIONE: "application", RUOLO_FINESTRA: "frame"}
                                            .get(e["ruolo"], "entry"),))
            if metodo == "GetState":
                return GLib.Variant("(au)", (bitti(*e["stati"]),))
            if metodo == "GetInterfaces":
                return GLib.Variant("(as)", (e["interfacce"],))
            if metodo == "GetChildAtIndex":
                i = argomenti[0]
                return GLib.Variant("((so))", (e["figli"][i] if 0 <= i < len(e["figli"]) else
                                               (self.nome, "/org/a11y/atspi/null"),))
            if metodo == "GetChildren":
                return GLib.Variant("(a(so))", (e["figli"],))
            if metodo == "GetIndexInParent":
                return GLib.Variant("(i)", (0,))
            if metodo == "GetAttributes":
                return GLib.Variant("(a{ss})", ({},))
            if metodo == "GetRelationSet":
                return GLib.Variant("(a(ua(so)))", ([],))
            if metodo == "GetApplication":
                return GLib.Variant("((so))", ((self.nome, RADICE),))
        if interfaccia == APPLICAZIONE and percorso == RADICE:
            if metodo == "GetApplicationBusAddress":
                return GLib.Variant("(s)", (self.indirizzo,))
            if metodo == "GetLocale":
                return GLib.Variant("(s)", ("C",))
        if interfaccia == TESTO and percorso == CAMPO:
            with self.blocco:
                testo, cursore = self.testo, self.cursore
            if metodo == "GetText":
                inizio, fine = argomenti
                fine = len(testo) if fine < 0 else fine
                return GLib.Variant("(s)", (testo[max(inizio, 0):fine],))
            if metodo == "GetNSelections":
                return GLib.Variant("(i)", (0,))
            if metodo == "GetSelection":
                return GLib.Variant("(ii)", (cursore, cursore))
        return None

    def filtro(self, connessione, messaggio, entrante):
        if not entrante or messaggio.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return messaggio
        percorso, interfaccia, metodo = messaggio.get_path(), messaggio.get_interface(), messaggio.get_member()
        if percorso not in self.elementi and percorso != CACHE:
            return messaggio
        corpo = messaggio.get_body()
        try:
            valore = self.risposta(percorso, interfaccia, metodo, corpo.unpack() if corpo is not None else ())
        except Exception as e:  # a malformed call gets an error, the fixture goes on
            valore = None
            scrivi("errore %s.%s: %s" % (interfaccia, metodo, e))
        if valore is None:
            risposta = messaggio.new_method_error_literal("org.freedesktop.DBus.Error.UnknownMethod",
                                                          "%s.%s" % (interfaccia, metodo))
        else:
            risposta = messaggio.new_method_reply()
            risposta.set_body(valore)
        connessione.send_message(risposta, Gio.DBusSendMessageFlags.NONE)
        return None


def main():
    if sys.argv[1] == "togli":
        togli(sys.argv[2])
        return
    nome, iniziale = sys.argv[1], sys.argv[2]
    bus = bus_accessibilita()

    # The private connection the readers are offered, as a toolkit's bridge offers one.
    # An abstract socket: nothing is left behind when the process is killed.
    server = Gio.DBusServer.new_sync("unix:tmpdir=" + tempfile.gettempdir(), Gio.DBusServerFlags.NONE,
                                     Gio.dbus_generate_guid(), None, None)
    albero = Albero(nome, server.get_client_address())
    private = []

    def nuova(_server, connessione):
        private.append(connessione)
        connessione.add_filter(albero.filtro)
        return True

    server.connect("new-connection", nuova)
    server.start()
    bus.add_filter(albero.filtro)
    esito = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (nome, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000,
                          None)
    if esito.unpack()[0] != 1:
        scrivi("nome %s non preso" % nome)
        return

    def aggiorna(*_):
        with albero.blocco:
            albero.testo = entry.get_text()
            albero.cursore = entry.get_position()

    def a_fuoco():
        aggiorna()
        bus.call_sync(REGISTRO[0], REGISTRO[1], "org.a11y.atspi.Socket", "Embed",
                      GLib.Variant("((so))", ((nome, RADICE),)), GLib.VariantType("((so))"), Gio.DBusCallFlags.NONE,
                      5000, None)
        GLib.timeout_add(100, lambda: scrivi("pronto %d" % os.getpid()) or False)

    win, entry = finestra_con_campo(iniziale, a_fuoco)

    def cambiato(_e):
        aggiorna()
        scrivi("testo " + json.dumps(entry.get_text()))

    entry.connect("changed", cambiato)
    entry.connect("notify::cursor-position", aggiorna)
    aggiorna()
    gira(win)


main()
