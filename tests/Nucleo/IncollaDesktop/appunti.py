"""Clipboard fixtures for the desktop tests, over python3-xlib.

  appunti.py proprietario TESTO HTML   owns CLIPBOARD with text and HTML
  appunti.py a-comando TESTO HTML      the same once a line comes on its input ("attende <xid>" first)
  appunti.py datati TESTO HTML         as proprietario, printing "chiesto <tipo> <time>" for each request
  appunti.py trattiene TESTO HTML      as proprietario, but answers TARGETS only once it has lost the
                                       clipboard (printing "chiesto TARGETS" when asked)
  appunti.py grezzo HEX                owns it with these bytes as UTF8_STRING
  appunti.py muto [FINESTRA]           owns it and never answers; prints "chiesto <tipo> da <nome>" for
                                       each request, with the requestor window's name (with FINESTRA, it
                                       pings that window too, as primaria-muto)
  appunti.py crolla                    answers TARGETS, starts INCR for the data, then dies
  appunti.py gestore                   reads every new owner's text at once (a clipboard manager)
  appunti.py richiedente-crolla        asks for the text and dies before taking it
  appunti.py sordo                     a window that takes the focus and never reads
  appunti.py custode                   a clipboard manager that keeps the clipboard on SAVE_TARGETS
  appunti.py custode-fermo             a clipboard manager that, asked to SAVE_TARGETS, reads the list of
                                       types, takes the clipboard with none of them and never answers
                                       (as one whose transfers stalled); prints "pronto" again once it
                                       owns it, and ends when it loses it
  appunti.py gestore-presto PAUSA      a clipboard manager that answers SAVE_TARGETS at once, then reads every
                                       type (large ones by INCR, PAUSA s before each piece) and takes the
                                       clipboard with them; prints "salvato <bytes>" once it owns it
  appunti.py gestore-lento PAUSA       a clipboard manager that, asked to SAVE_TARGETS, asks for every type at
                                       once, takes the clipboard as it reads them (as Xfce's does), reads them
                                       by INCR at a piece every PAUSA s, then answers; prints "salvato <bytes>"
  appunti.py gestore-anticipato PAUSA QUANDO  a clipboard manager that reads every type, large ones by INCR
                                       a piece every PAUSA s, from the owner at SIGUSR1 ("prima": printing
                                       "leggo" once the first transfer began) or only once asked to
                                       SAVE_TARGETS ("dopo"); at SAVE_TARGETS it answers at once and takes the
                                       clipboard as soon as its reads are asked, before it has read it all,
                                       reading on what it began; prints "salvato <bytes>" once it has all, and
                                       serves it; with "muore" after QUANDO it ends ("muoio") at the third piece
                                       it reads after it was asked
  appunti.py prende-vuoto QUANDO [VOCE] [gestore] [ostinato]  as a clipboard manager that restores an empty
                                       entry of its own when the clipboard's owner goes (its window or client, by
                                       XFixes notices): takes the clipboard with nothing, once for each owner gone,
                                       at once ("subito") or right after the next owner's taking ("dopo"); prints
                                       "preso" each time; VOCE: HTML, its entry is that as text/html alone (one
                                       type of the copy it read, as Xfce's history keeps); "-", it lists
                                       UTF8_STRING and refuses it; "tardiva", it lists UTF8_STRING and text/html,
                                       answers TARGETS only once it has lost the clipboard (late for whoever asked,
                                       as Xfce's history on a loaded machine) and refuses both; "gestore": it owns
                                       CLIPBOARD_MANAGER too; "ostinato": it takes
                                       the clipboard back each time it loses it, 6 takings in all, then prints
                                       "basta"; asked for PROVA, it answers how many takings it made
  appunti.py gestore-fermo             a clipboard manager that, at each SAVE_TARGETS, takes the clipboard with
                                       nothing and never answers (it stays, asked again later); prints
                                       "salva da <requestor window's title>" for each
  appunti.py gestore-muto              a clipboard manager that never answers SAVE_TARGETS nor takes anything;
                                       prints "salva da <title>" for each
  appunti.py ferma-gestore PID         stops process PID (SIGSTOP) the moment the clipboard manager (the X
                                       client owning CLIPBOARD_MANAGER) takes the clipboard, and prints "fermato"
  appunti.py immagini N BYTE [TESTO]   owns N image types (image/png, image/jpeg, … as an image viewer
                                       offers one image) of BYTE bytes each, each type's its own, by INCR,
                                       and TESTO as UTF8_STRING when given
  appunti.py primaria-immagini N BYTE [TESTO]  the same on the PRIMARY selection
  appunti.py file TIPO PERCORSO        owns the bytes of file PERCORSO as TIPO, by INCR to each requestor at once
                                       (xclip serves one at a time: a clipboard history reading it holds others);
                                       prints "chiesto <tipo>" for each request for data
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
                                       deletes that property or its window (it gave up waiting), in the order the X server
                                       gave them
  appunti.py chiedi TIPO [TEMPO]      asks the clipboard for TIPO (as of the server time TEMPO, else now) and
                                       prints "risposta <type> <hex>": the reply's property type and its data,
                                       compound text decoded to UTF-8 by libX11 ("risposta - -": refused)
  appunti.py lenti TIPI LENTI PAUSA    owns "Testo dell'utente" and "<b>Testo</b> dell'utente" (TIPI: "testo"
                                       and "html" in the order TARGETS lists them), those in LENTI sent by
                                       INCR a byte every PAUSA s, and goes on after losing the clipboard;
                                       prints "chiesto <tipo>" for each request for data
  appunti.py legge-lento TIPO PAUSA    reads the clipboard's TIPO, by INCR a piece every PAUSA s: prints
                                       "inizio" once the transfer began, then "letti <bytes>" at its end, or
                                       "fermo <bytes>" when no piece came for 10 s
  appunti.py tempo                     prints "tempo <t>": the X server's time now
  appunti.py riusa FINESTRA            a new X client that makes a window with the id FINESTRA had (it takes
                                       connections until the server gives it that id's base), copies "Copia
                                       nuova" from it, prints "pronto <xid>" and ends ("altra base": none)
  appunti.py tempi                     at each new owner (XFixes notice) asks its TIMESTAMP, then its text as
                                       of the notice's time and as of its selection time, and prints
                                       "notizia <owner> <selection time> <TIMESTAMP> <text as of the time>
                                       <text as of the selection time>", each text in hex ("-": refused)
  appunti.py gtk                       a GTK program that asks the new owner's TARGETS in its owner-change
                                       handler, as GTK clipboard managers do; prints "tipi <n>" (0: refused)
  appunti.py inonda MODO N [FIFO]      asks for the text N times in one go, never taking a piece: MODO
                                       "multipla" (one MULTIPLE, one property), "coppie" (one MULTIPLE, a
                                       property each), "richieste" (a request each) or "finestre" (a request
                                       from each of N windows of its own); prints "rifiutate K di N" (pairs
                                       written back as None, or requests refused); then at each line read from
                                       FIFO asks once more from a new window: "ancora servita|rifiutata"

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


def manda_pezzo(chiave):
    richiedente, tipo, dati, fatti, pezzo, _ = invii[chiave]
    parte = dati[fatti:fatti + pezzo]
    richiedente.change_property(chiave[1], tipo, 8, parte)
    d.flush()
    if not parte:
        del invii[chiave]
    else:
        invii[chiave][3] = fatti + len(parte)


def pezzo_successivo(ev):
    chiave = (ev.window.id, ev.atom)
    if ev.state != X.PropertyDelete or chiave not in invii:
        return
    pausa = invii[chiave][5]
    if pausa:
        dovuti[chiave] = time.monotonic() + pausa
    else:
        manda_pezzo(chiave)


def prossimo_evento():
    """The next X event, sending each slow piece that falls due meanwhile."""
    while True:
        if d.pending_events():
            return d.next_event()
        adesso = time.monotonic()
        for chiave, quando in sorted(dovuti.items(), key=lambda x: x[1]):
            if quando <= adesso:
                del dovuti[chiave]
                if chiave in invii:
                    manda_pezzo(chiave)
        # A piece's flush reads in what the server sent meanwhile (the next
        # deletion, say): queued here, it would not wake the select below.
        if d.pending_events():
            continue
        attesa = min(dovuti.values()) - time.monotonic() if dovuti else None
        select.select([d.fileno()], [], [], max(attesa, 0) if attesa is not None else None)


def possiedi(dati, muto=False, crolla=False, racconta=False, pezzo=PEZZO, pausa=0, annuncio=None, resta=False,
             selezione=CLIP, segui=None, lenti=None, datati=False, trattiene=False):
    """With `lenti`, only those targets go `pezzo` bytes every `pausa` s; the others as usual."""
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
        ev = prossimo_evento()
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
            pezzo_successivo(ev)
            continue
        if ev.type == X.DestroyNotify and any(w_ == ev.window.id for w_, _ in seguite):
            # A requestor that gave up may do so with its window's end.
            seguite = {(w_, p) for w_, p in seguite if w_ != ev.window.id}
            scrivi("lasciato")
            continue
        if ev.type == X.ClientMessage and ev.window.id == schermo.root.id and ev.data[1][0] == A["_NET_WM_PING"]:
            scrivi("ping risposto")
            continue
        if ev.type == X.SelectionRequest and muto:
            if segui:
                # A property of ours the requestor deletes when it stops waiting.
                ev.requestor.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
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
        if datati:
            scrivi("chiesto %s %d" % (d.get_atom_name(ev.target), ev.time))
        if trattiene and ev.target == A["TARGETS"]:
            scrivi("chiesto TARGETS")
            while not d.pending_events() or d.next_event().type != X.SelectionClear:
                if not d.pending_events():
                    select.select([d.fileno()], [], [])
            perso = True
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
        elif ev.target in dati and (annuncio or (pausa and (lenti is None or ev.target in lenti))
                                    or len(dati[ev.target]) > SOGLIA_INCR):
            lento = pausa and (lenti is None or ev.target in lenti)
            ev.requestor.change_attributes(event_mask=X.PropertyChangeMask)
            ev.requestor.change_property(prop, A["INCR"], 32, [annuncio or len(dati[ev.target])])
            if not annuncio:
                invii[(ev.requestor.id, prop)] = [ev.requestor, ev.target, dati[ev.target], 0,
                                                  pezzo if lento else PEZZO, pausa if lento else 0]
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


def leggi_tutto(target, pausa=0):
    """The owner's data of `target`, large ones by INCR (`pausa` s before each piece)."""
    w.delete_property(A["PROVA"])
    w.convert_selection(CLIP, target, A["PROVA"], X.CurrentTime)
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type == X.SelectionNotify and ev.requestor.id == w.id:
            break
    if ev.property == X.NONE:
        return None
    r = w.get_full_property(A["PROVA"], X.AnyPropertyType)
    if r is None or r.property_type != A["INCR"]:
        w.delete_property(A["PROVA"])
        return bytes(r.value) if r else None
    dati = bytearray()
    w.delete_property(A["PROVA"])
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type != X.PropertyNotify or ev.atom != A["PROVA"] or ev.state != X.PropertyNewValue:
            continue
        time.sleep(pausa)
        r = w.get_full_property(A["PROVA"], X.AnyPropertyType)
        w.delete_property(A["PROVA"])
        d.flush()
        if r is None or not r.value:
            return bytes(dati)
        dati += bytes(r.value)


def attendi_salva(primo=True):
    """As a clipboard manager: owns CLIPBOARD_MANAGER and says "pronto" (the first time), and gives the next
    SAVE_TARGETS request."""
    if primo:
        w.set_selection_owner(d.intern_atom("CLIPBOARD_MANAGER"), X.CurrentTime)
        d.sync()
        scrivi("pronto %d" % w.id)
    while True:
        ev = d.next_event()
        if ev.type == X.SelectionRequest and ev.target == d.intern_atom("SAVE_TARGETS"):
            return ev


def tipi_da_salvare():
    """The clipboard owner's types with data."""
    return [t for t in leggi(A["TARGETS"]) or []
            if d.get_atom_name(t) not in ("TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS")]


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
elif modo in ("datati", "trattiene"):
    testo, html = sys.argv[2].encode(), sys.argv[3].encode()
    possiedi({A["UTF8_STRING"]: testo, A["text/html"]: html}, datati=modo == "datati", trattiene=modo == "trattiene",
             resta=True)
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
elif modo in ("custode", "custode-fermo"):
    ev = attendi_salva()
    tipi = [t for t in leggi(A["TARGETS"]) if t in (A["UTF8_STRING"], A["text/html"])]
    if modo == "custode-fermo":
        # Owns the clipboard with nothing, and never answers.
        possiedi({}, muto=True)
    else:
        salvati = {t: bytes(leggi(t)) for t in tipi}
        rispondi(ev, ev.property)
        scrivi("salvato %d" % len(salvati))
        possiedi(salvati)
elif modo == "gestore-presto":
    ev = attendi_salva()
    # Said kept before anything is read.
    rispondi(ev, ev.property)
    salvati = {}
    for t in tipi_da_salvare():
        dati = leggi_tutto(t, float(sys.argv[2]))
        if dati is not None:
            salvati[t] = dati
    w.set_selection_owner(CLIP, X.CurrentTime)
    d.sync()
    scrivi("salvato %d" % sum(len(v) for v in salvati.values()))
    possiedi(salvati)
elif modo == "gestore-lento":
    salva = attendi_salva()
    tipi = tipi_da_salvare()
    # Every type asked at once, each into a property of its own, before taking the clipboard.
    prop = {t: d.intern_atom("SALVA_%d" % i) for i, t in enumerate(tipi)}
    for t in tipi:
        w.convert_selection(CLIP, t, prop[t], X.CurrentTime)
    w.set_selection_owner(CLIP, X.CurrentTime)
    d.flush()
    per_prop = {p: t for t, p in prop.items()}
    salvati, aperti, incr = {}, set(tipi), set()
    while aperti:
        ev = d.next_event()
        if ev.type == X.SelectionNotify and ev.requestor.id == w.id and ev.target in aperti:
            if ev.property == X.NONE:
                aperti.discard(ev.target)
                continue
            r = w.get_full_property(prop[ev.target], X.AnyPropertyType)
            if r is not None and r.property_type == A["INCR"]:
                incr.add(ev.target)
                salvati[ev.target] = b""
            else:
                salvati[ev.target] = bytes(r.value) if r else b""
                aperti.discard(ev.target)
            w.delete_property(prop[ev.target])
            d.flush()
        elif ev.type == X.PropertyNotify and ev.state == X.PropertyNewValue and ev.atom in per_prop and \
                per_prop[ev.atom] in incr:
            t = per_prop[ev.atom]
            time.sleep(float(sys.argv[2]))
            r = w.get_full_property(ev.atom, X.AnyPropertyType)
            w.delete_property(ev.atom)
            d.flush()
            if r is None or not r.value:
                aperti.discard(t)
                incr.discard(t)
            else:
                salvati[t] += bytes(r.value)
    rispondi(salva, salva.property)
    scrivi("salvato %d" % sum(len(v) for v in salvati.values()))
    while True:
        d.next_event()
elif modo == "gestore-anticipato":
    import signal

    pausa, prima = float(sys.argv[2]), sys.argv[3] == "prima"
    muore, pezzi_dopo = len(sys.argv) > 4 and sys.argv[4] == "muore", 0
    w.set_selection_owner(d.intern_atom("CLIPBOARD_MANAGER"), X.CurrentTime)
    d.sync()
    segnale = []
    signal.signal(signal.SIGUSR1, lambda *_: segnale.append(1))
    scrivi("pronto %d" % w.id)
    salvati, aperti, incr = {}, {}, set()  # the data, property -> type still coming, those by INCR
    iniziato, salva, prendi_dopo, detto, noti = False, None, False, False, False

    def inizia():
        w.convert_selection(CLIP, A["TARGETS"], A["PROVA"], X.CurrentTime)
        d.flush()

    while True:
        if prima and segnale and not iniziato:
            iniziato = True
            inizia()
        if not d.pending_events():
            select.select([d.fileno()], [], [], 0.05)
            continue
        ev = d.next_event()
        if ev.type == X.SelectionRequest and ev.target == d.intern_atom("SAVE_TARGETS") and salva is None:
            # Said kept before it has read it all; the clipboard taken at once.
            salva = ev
            rispondi(ev, ev.property)
            if iniziato:
                w.set_selection_owner(CLIP, X.CurrentTime)
                d.sync()
            else:
                iniziato, prendi_dopo = True, True
                inizia()
            continue
        if ev.type == X.SelectionRequest:
            rispondi(ev, X.NONE)
            continue
        if ev.type == X.SelectionNotify and ev.requestor.id == w.id and ev.target == A["TARGETS"]:
            r = w.get_full_property(A["PROVA"], X.AnyPropertyType) if ev.property != X.NONE else None
            w.delete_property(A["PROVA"])
            tipi = [t for t in (r.value if r else []) if d.get_atom_name(t) not in
                    ("TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS")]
            noti = True
            for i, t in enumerate(tipi):
                p = d.intern_atom("ANTICIPO_%d" % i)
                aperti[p] = t
                w.convert_selection(CLIP, t, p, X.CurrentTime)
            # Its reads asked of the owner, it takes the clipboard before they end.
            if prendi_dopo:
                w.set_selection_owner(CLIP, X.CurrentTime)
            d.flush()
        elif ev.type == X.SelectionNotify and ev.requestor.id == w.id and ev.property in aperti:
            r = w.get_full_property(ev.property, X.AnyPropertyType)
            if r is not None and r.property_type == A["INCR"]:
                if not incr:
                    scrivi("leggo")
                incr.add(ev.property)
                salvati[aperti[ev.property]] = b""
            else:
                salvati[aperti[ev.property]] = bytes(r.value) if r else b""
                del aperti[ev.property]
            w.delete_property(ev.property)
            d.flush()
        elif ev.type == X.SelectionNotify and ev.requestor.id == w.id:
            # A type refused.
            aperti = {p: t for p, t in aperti.items() if t != ev.target}
        elif ev.type == X.PropertyNotify and ev.state == X.PropertyNewValue and ev.atom in incr:
            time.sleep(pausa)
            r = w.get_full_property(ev.atom, X.AnyPropertyType)
            w.delete_property(ev.atom)
            d.flush()
            if r is None or not r.value:
                incr.discard(ev.atom)
                aperti.pop(ev.atom, None)
            else:
                salvati[aperti[ev.atom]] += bytes(r.value)
                if salva is not None:
                    pezzi_dopo += 1
                if muore and pezzi_dopo == 3:
                    scrivi("muoio")
                    os._exit(0)
        if noti and salva is not None and not aperti and not detto:
            detto = True
            scrivi("salvato %d" % sum(len(v) for v in salvati.values()))
            possiedi(salvati)
            break
elif modo == "prende-vuoto":
    subito = sys.argv[2] == "subito"
    opzioni = sys.argv[3:]
    tardiva = "tardiva" in opzioni
    html = [o for o in opzioni if o not in ("-", "tardiva", "gestore", "ostinato")]
    tipi = [A["UTF8_STRING"]]
    voce = {}
    if html:
        tipi = [d.intern_atom("text/html")]
        voce = {tipi[0]: html[0].encode()}
    elif tardiva:
        tipi = [A["UTF8_STRING"], d.intern_atom("text/html")]
    elif "-" not in opzioni:
        voce = {A["UTF8_STRING"]: b""}
    ostinato = "ostinato" in opzioni
    if "gestore" in opzioni:
        w.set_selection_owner(d.intern_atom("CLIPBOARD_MANAGER"), X.CurrentTime)
    d.xfixes_query_version()
    d.xfixes_select_selection_input(w, CLIP, xfixes.XFixesSetSelectionOwnerNotifyMask |
                                    xfixes.XFixesSelectionWindowDestroyNotifyMask |
                                    xfixes.XFixesSelectionClientCloseNotifyMask)
    d.sync()
    scrivi("pronto %d" % w.id)
    dovuto, andato, prese = False, False, 0
    # The TARGETS requests "tardiva" answers once the clipboard is no longer its.
    trattenute = []

    def prendi_vuoto():
        global prese
        w.set_selection_owner(CLIP, X.CurrentTime)
        d.sync()
        prese += 1
        scrivi("preso")
        if ostinato and prese == 6:
            scrivi("basta")

    while True:
        ev = d.next_event()
        nome = type(ev).__name__
        if nome in ("SelectionWindowDestroyNotify", "SelectionClientCloseNotify") and not andato:
            # Its window and its client go together: one owner gone.
            andato = True
            if subito:
                prendi_vuoto()
            else:
                dovuto = True
        elif nome == "SetSelectionOwnerNotify" and ev.owner and ev.owner.id != w.id:
            andato = False
            if dovuto:
                dovuto = False
                prendi_vuoto()
        elif ev.type == X.SelectionClear and ev.atom == CLIP:
            for r in trattenute:
                r.requestor.change_property(r.property or r.target, Xatom.ATOM, 32, [A["TARGETS"]] + tipi)
                rispondi(r, r.property or r.target)
            trattenute = []
            if ostinato and 0 < prese < 6:
                prendi_vuoto()
        elif ev.type == X.SelectionRequest:
            prop = ev.property or ev.target
            if ev.target == A["TARGETS"] and tardiva:
                trattenute.append(ev)
                continue
            if ev.target == A["TARGETS"]:
                ev.requestor.change_property(prop, Xatom.ATOM, 32, [A["TARGETS"]] + tipi)
            elif ev.target == A["PROVA"]:
                ev.requestor.change_property(prop, ev.target, 8, str(prese).encode())
            elif voce.get(ev.target) is not None:
                ev.requestor.change_property(prop, ev.target, 8, voce[ev.target])
            else:
                prop = X.NONE
            rispondi(ev, prop)
elif modo in ("gestore-fermo", "gestore-muto"):
    ev = attendi_salva()
    while True:
        scrivi("salva da %s" % nome_di(ev.requestor))
        if modo == "gestore-fermo":
            w.set_selection_owner(CLIP, X.CurrentTime)
            d.sync()
        ev = attendi_salva(primo=False)
elif modo == "ferma-gestore":
    import signal

    maschera = d.display.info.resource_id_mask
    gestore = d.get_selection_owner(d.intern_atom("CLIPBOARD_MANAGER"))
    d.xfixes_query_version()
    d.xfixes_select_selection_input(w, CLIP, xfixes.XFixesSetSelectionOwnerNotifyMask)
    d.sync()
    scrivi("pronto %d" % w.id)
    while True:
        ev = d.next_event()
        if type(ev).__name__ == "SetSelectionOwnerNotify" and ev.owner and gestore and \
                ev.owner.id & ~maschera == gestore.id & ~maschera:
            os.kill(int(sys.argv[2]), signal.SIGSTOP)
            scrivi("fermato")
            break
elif modo in ("immagini", "primaria-immagini"):
    nomi = ["image/png", "image/jpeg", "image/bmp", "image/tiff", "image/x-icon", "image/x-ico", "image/gif",
            "image/x-bmp", "image/x-win-bitmap", "image/vnd.microsoft.icon", "image/x-portable-pixmap",
            "image/webp"][:int(sys.argv[2])]
    n = int(sys.argv[3])
    dati = {d.intern_atom(t): (t.encode() * (n // len(t) + 1))[:n] for t in nomi}
    if len(sys.argv) > 4:
        dati[A["UTF8_STRING"]] = sys.argv[4].encode()
    possiedi(dati, resta=True, selezione=Xatom.PRIMARY if modo.startswith("primaria") else CLIP)
elif modo == "file":
    possiedi({d.intern_atom(sys.argv[2]): open(sys.argv[3], "rb").read()}, racconta=True)
elif modo == "nomi":
    testo, html = open(sys.argv[2], "rb").read(), open(sys.argv[3], "rb").read()
    latino = testo.decode().encode("latin-1", "replace")
    possiedi({A["UTF8_STRING"]: testo, A["TEXT"]: testo, A["STRING"]: latino,
              A["text/plain;charset=utf-8"]: testo, A["text/plain"]: testo, A["text/html"]: html}, racconta=True)
elif modo == "lento" and len(sys.argv) > 2:
    possiedi({A["UTF8_STRING"]: b"x" * int(sys.argv[2])}, pezzo=1, pausa=float(sys.argv[3]), resta=True)
elif modo == "lento":
    possiedi({A["UTF8_STRING"]: b"x" * 1024}, pezzo=1, pausa=0.4)
elif modo == "lenti":
    # TIPI: comma-separated "html" and "testo", in the order TARGETS lists them;
    # the text is "Testo dell'utente", the HTML "<b>Testo</b> dell'utente",
    # each sent a byte every PAUSA s when named in LENTI (comma-separated).
    dati_lenti = {"testo": (A["UTF8_STRING"], "Testo dell'utente".encode()),
                  "html": (A["text/html"], "<b>Testo</b> dell'utente".encode())}
    ordine = [dati_lenti[n] for n in sys.argv[2].split(",")]
    possiedi(dict(ordine), pezzo=1, pausa=float(sys.argv[4]), resta=True, racconta=True,
             lenti={dati_lenti[n][0] for n in sys.argv[3].split(",")})
elif modo == "inonda":
    # Asks the clipboard for its text in one go and never takes a piece of it:
    # "multipla N", one MULTIPLE of N pairs all into one property; "coppie N",
    # one MULTIPLE of N pairs each into a property of its own; "richieste N", N
    # requests each into a property of its own. Prints "rifiutate K di N" (the
    # pairs written back as None, or the requests refused), then stays.
    tipo, n = sys.argv[2], int(sys.argv[3])
    U = A["UTF8_STRING"]

    def prop(i):
        return d.intern_atom("VELANTO_PROVA_%d" % i)

    if tipo in ("multipla", "coppie"):
        coppie = []
        for i in range(n):
            coppie += [U, A["PROVA"] if tipo == "multipla" else prop(i)]
        lista = d.intern_atom("VELANTO_PROVA_MULTIPLE")
        coppia = d.intern_atom("ATOM_PAIR")
        # In parts: one request of the protocol holds less than the whole list.
        for i in range(0, len(coppie), 8192):
            w.change_property(lista, coppia, 32, coppie[i:i + 8192],
                              X.PropModeReplace if i == 0 else X.PropModeAppend)
        w.convert_selection(CLIP, d.intern_atom("MULTIPLE"), lista, X.CurrentTime)
        d.flush()
        while True:
            ev = d.next_event()
            if ev.type == X.SelectionNotify and ev.requestor.id == w.id:
                break
        r = w.get_full_property(lista, X.AnyPropertyType) if ev.property != X.NONE else None
        valori = list(r.value) if r else []
        rifiutate = sum(1 for i in range(1, len(valori), 2) if valori[i] == X.NONE) if r else n
        scrivi("rifiutate %d di %d" % (rifiutate, n))
    else:
        finestre = [schermo.root.create_window(0, 0, 1, 1, 0, schermo.root_depth) if tipo == "finestre" else w
                    for i in range(n)]
        for i, f in enumerate(finestre):
            f.convert_selection(CLIP, U, prop(i), X.CurrentTime)
        d.flush()
        mie = {f.id for f in finestre}
        risposte = rifiutate = 0
        while risposte < n:
            ev = d.next_event()
            if ev.type == X.SelectionNotify and ev.requestor.id in mie:
                risposte += 1
                rifiutate += ev.property == X.NONE
        scrivi("rifiutate %d di %d" % (rifiutate, n))
    for riga in open(sys.argv[4]) if len(sys.argv) > 4 else []:
        f = schermo.root.create_window(0, 0, 1, 1, 0, schermo.root_depth)
        f.convert_selection(CLIP, U, A["PROVA"], X.CurrentTime)
        d.flush()
        while True:
            ev = d.next_event()
            if ev.type == X.SelectionNotify and ev.requestor.id == f.id:
                scrivi("ancora " + ("rifiutata" if ev.property == X.NONE else "servita"))
                break
    while True:
        d.next_event()
elif modo == "tempo":
    # The X server's time now, from a property change of our window.
    w.change_property(A["PROVA"], Xatom.STRING, 8, b"")
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type == X.PropertyNotify and ev.atom == A["PROVA"]:
            scrivi("tempo %d" % ev.time)
            break
elif modo == "riusa":
    from Xlib.protocol import request

    voluta = int(sys.argv[2])
    tenute = []
    for _ in range(200):
        c = display.Display()
        info = c.display.info
        if voluta & ~info.resource_id_mask == info.resource_id_base:
            break
        tenute.append(c)
    else:
        scrivi("altra base")
        sys.exit(1)
    request.CreateWindow(display=c.display, onerror=None, depth=0, wid=voluta, parent=c.screen().root, x=0, y=0,
                         width=1, height=1, border_width=0, window_class=X.InputOutput, visual=X.CopyFromParent,
                         attrs={})
    f = c.create_resource_object("window", voluta)
    f.set_selection_owner(c.intern_atom("CLIPBOARD"), X.CurrentTime)
    c.sync()
    scrivi("pronto %d" % voluta)
    sys.exit(0)
elif modo == "tempi":
    d.xfixes_query_version()
    d.xfixes_select_selection_input(w, CLIP, xfixes.XFixesSetSelectionOwnerNotifyMask)
    scrivi("pronto %d" % w.id)

    def chiedi_come(target, tempo):
        w.convert_selection(CLIP, target, A["PROVA"], tempo)
        d.flush()
        while True:
            ev = d.next_event()
            if ev.type == X.SelectionNotify and ev.requestor.id == w.id:
                r = w.get_full_property(A["PROVA"], X.AnyPropertyType) if ev.property != X.NONE else None
                w.delete_property(A["PROVA"])
                return r

    while True:
        ev = d.next_event()
        if type(ev).__name__ == "SetSelectionOwnerNotify" and ev.owner:
            t = chiedi_come(d.intern_atom("TIMESTAMP"), X.CurrentTime)
            come_ora, come_presa = (chiedi_come(A["UTF8_STRING"], x) for x in (ev.timestamp, ev.selection_timestamp))
            scrivi("notizia %d %d %s %s %s" % (ev.owner.id, ev.selection_timestamp, t.value[0] if t else "-",
                                               bytes(come_ora.value).hex() if come_ora else "-",
                                               bytes(come_presa.value).hex() if come_presa else "-"))
elif modo == "gtk":
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, Gtk

    appunti = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

    def cambiato(c, evento):
        if evento.reason != Gdk.OwnerChange.NEW_OWNER:
            return
        ok, tipi = c.wait_for_targets()
        scrivi("tipi %d" % (len(tipi) if ok else 0))

    appunti.connect("owner-change", cambiato)
    scrivi("pronto 0")
    Gtk.main()
elif modo == "enorme":
    possiedi({A["UTF8_STRING"]: b""}, annuncio=int(sys.argv[2]))
elif modo == "primaria-proprietario":
    testo = sys.argv[2].encode()
    possiedi({A["UTF8_STRING"]: testo, A["text/plain;charset=utf-8"]: testo}, selezione=Xatom.PRIMARY)
elif modo == "primaria-muto":
    possiedi({}, muto=True, selezione=Xatom.PRIMARY, segui=int(sys.argv[2]))
elif modo == "chiedi":
    # As of the time given, or now.
    w.convert_selection(CLIP, d.intern_atom(sys.argv[2]), A["PROVA"],
                        int(sys.argv[3]) if len(sys.argv) > 3 else X.CurrentTime)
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
elif modo == "legge-lento":
    w.delete_property(A["PROVA"])
    w.convert_selection(CLIP, d.intern_atom(sys.argv[2]), A["PROVA"], X.CurrentTime)
    d.flush()
    dati, incr = bytearray(), False
    while True:
        if not d.pending_events() and not select.select([d.fileno()], [], [], 10)[0]:
            scrivi("fermo %d" % len(dati))
            break
        ev = d.next_event()
        if ev.type == X.SelectionNotify and ev.requestor.id == w.id and not incr:
            r = w.get_full_property(A["PROVA"], X.AnyPropertyType) if ev.property != X.NONE else None
            if r is None or r.property_type != A["INCR"]:
                scrivi("letti %d" % (len(r.value) if r else 0))
                break
            incr = True
            scrivi("inizio")
            w.delete_property(A["PROVA"])
            d.flush()
        elif incr and ev.type == X.PropertyNotify and ev.atom == A["PROVA"] and ev.state == X.PropertyNewValue:
            time.sleep(float(sys.argv[3]))
            r = w.get_full_property(A["PROVA"], X.AnyPropertyType)
            w.delete_property(A["PROVA"])
            d.flush()
            if r is None or not r.value:
                scrivi("letti %d" % len(dati))
                break
            dati += bytes(r.value)
elif modo == "sordo":
    w.map()
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    scrivi("pronto %d" % w.id)
    while True:
        d.next_event()
