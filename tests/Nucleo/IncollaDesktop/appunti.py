"""Clipboard fixtures for the desktop tests, over python3-xlib.

  appunti.py proprietario TESTO HTML   owns CLIPBOARD with text and HTML
  appunti.py a-comando TESTO HTML      the same once a line comes on its input ("attende <xid>" first)
  appunti.py grezzo HEX                owns it with these bytes as UTF8_STRING
  appunti.py muto [FINESTRA]           owns it and never answers; prints "chiesto <tipo> da <nome>" for
                                       each request, with the requestor window's name (with FINESTRA, it
                                       pings that window too, as primaria-muto)
  appunti.py crolla                    answers TARGETS, starts INCR for the data, then dies
  appunti.py gestore                   reads every new owner's text at once (a clipboard manager)
  appunti.py richiedente-crolla        asks for the text and dies before taking it
  appunti.py sordo                     a window that takes the focus and never reads
  appunti.py custode                   a clipboard manager that keeps the clipboard on SAVE_TARGETS
  appunti.py nomi TESTO HTML           owns the text of file TESTO under the five names GTK offers one text
                                       under, and the HTML of file HTML, large data by INCR; prints
                                       "chiesto <tipo>" for each request for data
  appunti.py lento                     owns 1 KiB of text sent by INCR a byte every 0.4 s
  appunti.py lento N PAUSA             owns N bytes of text ("x") sent by INCR a byte every PAUSA s, and
                                       goes on sending what a requestor began after losing the clipboard
  appunti.py enorme N                  owns a text it announces by INCR as N bytes and never sends
  appunti.py primaria-proprietario TESTO  owns the PRIMARY selection (a middle click's) with this text
  appunti.py primaria-muto FINESTRA    owns PRIMARY and never answers, as muto; at each request it writes the
                                       requested property and sends window FINESTRA a _NET_WM_PING, and prints
                                       "ping risposto" at its answer and "lasciato" once the requestor
                                       deletes that property (it gave up waiting), in the order the X server
                                       gave them
  appunti.py chiedi TIPO               asks the clipboard for TIPO and prints "risposta <type> <hex>": the
                                       reply's property type and its data, compound text decoded to UTF-8
                                       by libX11

Each prints "pronto <xid>" when ready; owners exit when they lose the clipboard.
"""
import os
import select
import subprocess
import sys
import time

from Xlib import X, Xatom, display
from Xlib.ext import xfixes
from Xlib.protocol import event


def scrivi(riga):
    sys.stdout.write(riga + "\n")
    sys.stdout.flush()


d = display.Display()
schermo = d.screen()
w = schermo.root.create_window(0, 0, 10, 10, 0, schermo.root_depth, event_mask=X.PropertyChangeMask)
w.set_wm_class("appunti-prova", "AppuntiProva")
w.change_property(d.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32, [os.getpid()])
A = {n: d.intern_atom(n) for n in ("CLIPBOARD", "TARGETS", "UTF8_STRING", "text/plain;charset=utf-8",
                                   "text/html", "INCR", "PROVA", "TEXT", "STRING", "text/plain",
                                   "WM_PROTOCOLS", "_NET_WM_PING")}
CLIP = A["CLIPBOARD"]


def rispondi(ev, proprieta):
    n = event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                              target=ev.target, property=proprieta)
    ev.requestor.send_event(n)
    d.flush()


# Data above this go by INCR, as toolkits send them, in pieces of PEZZO (or of
# `pezzo` bytes every `pausa` seconds for a slow owner).
SOGLIA_INCR = 256 * 1024
PEZZO = 64 * 1024
invii = {}


# A slow owner's pieces are each due `pausa` after the requestor asked for it,
# each transfer on its own clock: two requestors read at once do not slow each other.
dovuti = {}


def manda_pezzo(chiave, pezzo):
    richiedente, tipo, dati, fatti = invii[chiave]
    parte = dati[fatti:fatti + pezzo]
    richiedente.change_property(chiave[1], tipo, 8, parte)
    d.flush()
    if not parte:
        del invii[chiave]
    else:
        invii[chiave][3] = fatti + len(parte)


def pezzo_successivo(ev, pezzo, pausa):
    chiave = (ev.window.id, ev.atom)
    if ev.state != X.PropertyDelete or chiave not in invii:
        return
    if pausa:
        dovuti[chiave] = time.monotonic() + pausa
    else:
        manda_pezzo(chiave, pezzo)


def prossimo_evento(pezzo):
    """The next X event, sending each slow piece that falls due meanwhile."""
    while True:
        if d.pending_events():
            return d.next_event()
        adesso = time.monotonic()
        for chiave, quando in sorted(dovuti.items(), key=lambda x: x[1]):
            if quando <= adesso:
                del dovuti[chiave]
                if chiave in invii:
                    manda_pezzo(chiave, pezzo)
        attesa = min(dovuti.values()) - time.monotonic() if dovuti else None
        select.select([d.fileno()], [], [], max(attesa, 0) if attesa is not None else None)


def possiedi(dati, muto=False, crolla=False, racconta=False, pezzo=PEZZO, pausa=0, annuncio=None, resta=False,
             selezione=CLIP, segui=None):
    w.set_selection_owner(selezione, X.CurrentTime)
    seguite = set()
    if segui:
        # The window's answer goes to the root window.
        schermo.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    d.sync()
    scrivi("pronto %d" % w.id)
    perso = False
    while True:
        if perso and not invii:
            return
        ev = prossimo_evento(pezzo)
        if ev.type == X.SelectionClear:
            # As toolkits do, what a requestor began still goes to it.
            perso = True
            if not resta:
                return
            continue
        if ev.type == X.PropertyNotify:
            if ev.state == X.PropertyDelete and (ev.window.id, ev.atom) in seguite:
                seguite.discard((ev.window.id, ev.atom))
                scrivi("lasciato")
            pezzo_successivo(ev, pezzo, pausa)
            continue
        if ev.type == X.ClientMessage and ev.window.id == schermo.root.id and ev.data[1][0] == A["_NET_WM_PING"]:
            scrivi("ping risposto")
            continue
        if ev.type == X.SelectionRequest and muto:
            if segui:
                # A property of ours the requestor deletes when it stops waiting.
                ev.requestor.change_attributes(event_mask=X.PropertyChangeMask)
                ev.requestor.change_property(ev.property, Xatom.STRING, 8, b"")
                seguite.add((ev.requestor.id, ev.property))
                finestra = d.create_resource_object("window", segui)
                ping = event.ClientMessage(window=finestra, client_type=A["WM_PROTOCOLS"],
                                           data=(32, [A["_NET_WM_PING"], X.CurrentTime, segui, 0, 0]))
                finestra.send_event(ping, event_mask=0)
                d.flush()
            scrivi("chiesto %s da %s" % (d.get_atom_name(ev.target), nome_di(ev.requestor)))
        if ev.type != X.SelectionRequest or muto:
            continue
        if racconta and ev.target != A["TARGETS"]:
            scrivi("chiesto %s" % d.get_atom_name(ev.target))
        prop = ev.property or ev.target
        if ev.target == A["TARGETS"]:
            ev.requestor.change_property(prop, Xatom.ATOM, 32, [A["TARGETS"]] + list(dati))
            rispondi(ev, prop)
        elif crolla:
            ev.requestor.change_property(prop, A["INCR"], 32, [1 << 20])
            rispondi(ev, prop)
            os._exit(3)
        elif ev.target in dati and (annuncio or pausa or len(dati[ev.target]) > SOGLIA_INCR):
            ev.requestor.change_attributes(event_mask=X.PropertyChangeMask)
            ev.requestor.change_property(prop, A["INCR"], 32, [annuncio or len(dati[ev.target])])
            if not annuncio:
                invii[(ev.requestor.id, prop)] = [ev.requestor, ev.target, dati[ev.target], 0]
            rispondi(ev, prop)
        elif ev.target in dati:
            ev.requestor.change_property(prop, ev.target, 8, dati[ev.target])
            rispondi(ev, prop)
        else:
            rispondi(ev, X.NONE)


def nome_di(finestra):
    """The requestor window's title, "-" when it has none (or is gone)."""
    try:
        nome = finestra.get_full_property(d.intern_atom("_NET_WM_NAME"), A["UTF8_STRING"])
        if nome:
            return nome.value.decode()
        return finestra.get_wm_name() or "-"
    except Exception:
        return "-"


def leggi(target):
    w.convert_selection(CLIP, target, A["PROVA"], X.CurrentTime)
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type == X.SelectionNotify and ev.requestor.id == w.id:
            if ev.property == X.NONE:
                return None
            r = w.get_full_property(A["PROVA"], X.AnyPropertyType)
            w.delete_property(A["PROVA"])
            return r.value if r else None


def da_testo_composto(dati):
    """COMPOUND_TEXT as UTF-8, through libX11's own converter."""
    import ctypes

    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class Proprieta(ctypes.Structure):
        _fields_ = [("value", ctypes.c_char_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("nitems", ctypes.c_ulong)]

    dpy = x.XOpenDisplay(None)
    p = Proprieta(bytes(dati), x.XInternAtom(dpy, b"COMPOUND_TEXT", 0), 8, len(dati))
    elenco, quanti = ctypes.POINTER(ctypes.c_char_p)(), ctypes.c_int()
    x.Xutf8TextPropertyToTextList.argtypes = [ctypes.c_void_p, ctypes.POINTER(Proprieta),
                                              ctypes.POINTER(ctypes.POINTER(ctypes.c_char_p)),
                                              ctypes.POINTER(ctypes.c_int)]
    if x.Xutf8TextPropertyToTextList(dpy, ctypes.byref(p), ctypes.byref(elenco), ctypes.byref(quanti)) < 0:
        return b"?"
    return b"".join(elenco[i] for i in range(quanti.value))


modo = sys.argv[1]
if modo == "proprietario":
    testo, html = sys.argv[2].encode(), sys.argv[3].encode()
    possiedi({A["UTF8_STRING"]: testo, A["text/plain;charset=utf-8"]: testo, A["text/html"]: html})
elif modo == "a-comando":
    testo, html = sys.argv[2].encode(), sys.argv[3].encode()
    scrivi("attende %d" % w.id)
    sys.stdin.readline()
    possiedi({A["UTF8_STRING"]: testo, A["text/plain;charset=utf-8"]: testo, A["text/html"]: html})
elif modo == "grezzo":
    possiedi({A["UTF8_STRING"]: bytes.fromhex(sys.argv[2])})
elif modo == "muto":
    possiedi({}, muto=True, segui=int(sys.argv[2]) if len(sys.argv) > 2 else None)
elif modo == "crolla":
    possiedi({A["UTF8_STRING"]: b"x"}, crolla=True)
elif modo == "gestore":
    d.xfixes_query_version()
    d.xfixes_select_selection_input(w, CLIP, xfixes.XFixesSetSelectionOwnerNotifyMask)
    scrivi("pronto %d" % w.id)
    while True:
        ev = d.next_event()
        if type(ev).__name__ == "SetSelectionOwnerNotify" and ev.owner:
            # A client of its own reads, as a manager's reader would.
            r = subprocess.run(["timeout", "5", "xclip", "-selection", "clipboard", "-o"], capture_output=True)
            scrivi("letto %d" % len(r.stdout))
elif modo == "richiedente-crolla":
    scrivi("pronto %d" % w.id)
    w.convert_selection(CLIP, A["UTF8_STRING"], A["PROVA"], X.CurrentTime)
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type == X.SelectionNotify:
            scrivi("notifica")
            os._exit(4)
elif modo == "custode":
    w.set_selection_owner(d.intern_atom("CLIPBOARD_MANAGER"), X.CurrentTime)
    d.sync()
    scrivi("pronto %d" % w.id)
    while True:
        ev = d.next_event()
        if ev.type == X.SelectionRequest and ev.target == d.intern_atom("SAVE_TARGETS"):
            tipi = [t for t in leggi(A["TARGETS"]) if t in (A["UTF8_STRING"], A["text/html"])]
            salvati = {t: bytes(leggi(t)) for t in tipi}
            rispondi(ev, ev.property)
            scrivi("salvato %d" % len(salvati))
            possiedi(salvati)
            break
elif modo == "nomi":
    testo, html = open(sys.argv[2], "rb").read(), open(sys.argv[3], "rb").read()
    latino = testo.decode().encode("latin-1", "replace")
    possiedi({A["UTF8_STRING"]: testo, A["TEXT"]: testo, A["STRING"]: latino,
              A["text/plain;charset=utf-8"]: testo, A["text/plain"]: testo, A["text/html"]: html}, racconta=True)
elif modo == "lento" and len(sys.argv) > 2:
    possiedi({A["UTF8_STRING"]: b"x" * int(sys.argv[2])}, pezzo=1, pausa=float(sys.argv[3]), resta=True)
elif modo == "lento":
    possiedi({A["UTF8_STRING"]: b"x" * 1024}, pezzo=1, pausa=0.4)
elif modo == "enorme":
    possiedi({A["UTF8_STRING"]: b""}, annuncio=int(sys.argv[2]))
elif modo == "primaria-proprietario":
    testo = sys.argv[2].encode()
    possiedi({A["UTF8_STRING"]: testo, A["text/plain;charset=utf-8"]: testo}, selezione=Xatom.PRIMARY)
elif modo == "primaria-muto":
    possiedi({}, muto=True, selezione=Xatom.PRIMARY, segui=int(sys.argv[2]))
elif modo == "chiedi":
    w.convert_selection(CLIP, d.intern_atom(sys.argv[2]), A["PROVA"], X.CurrentTime)
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type == X.SelectionNotify and ev.requestor.id == w.id:
            break
    r = w.get_full_property(A["PROVA"], X.AnyPropertyType) if ev.property != X.NONE else None
    if r is None:
        scrivi("risposta - -")
    else:
        tipo = d.get_atom_name(r.property_type)
        dati = bytes(r.value)
        if tipo == "COMPOUND_TEXT":
            dati = da_testo_composto(dati)
        scrivi("risposta %s %s" % (tipo, dati.hex() or "-"))
elif modo == "sordo":
    w.map()
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    scrivi("pronto %d" % w.id)
    while True:
        d.next_event()
