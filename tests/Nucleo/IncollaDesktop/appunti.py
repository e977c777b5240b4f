"""Clipboard fixtures for the desktop tests, over python3-xlib.

  appunti.py proprietario TESTO HTML   owns CLIPBOARD with text and HTML
  appunti.py a-comando TESTO HTML      the same once a line comes on its input ("attende <xid>" first)
  appunti.py grezzo HEX                owns it with these bytes as UTF8_STRING
  appunti.py muto                      owns it and never answers
  appunti.py crolla                    answers TARGETS, starts INCR for the data, then dies
  appunti.py gestore                   reads every new owner's text at once (a clipboard manager)
  appunti.py richiedente-crolla        asks for the text and dies before taking it
  appunti.py sordo                     a window that takes the focus and never reads
  appunti.py custode                   a clipboard manager that keeps the clipboard on SAVE_TARGETS

Each prints "pronto <xid>" when ready; owners exit when they lose the clipboard.
"""
import os
import subprocess
import sys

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
                                   "text/html", "INCR", "PROVA")}
CLIP = A["CLIPBOARD"]


def rispondi(ev, proprieta):
    n = event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                              target=ev.target, property=proprieta)
    ev.requestor.send_event(n)
    d.flush()


def possiedi(dati, muto=False, crolla=False):
    w.set_selection_owner(CLIP, X.CurrentTime)
    d.sync()
    scrivi("pronto %d" % w.id)
    while True:
        ev = d.next_event()
        if ev.type == X.SelectionClear:
            return
        if ev.type != X.SelectionRequest or muto:
            continue
        prop = ev.property or ev.target
        if ev.target == A["TARGETS"]:
            ev.requestor.change_property(prop, Xatom.ATOM, 32, [A["TARGETS"]] + list(dati))
            rispondi(ev, prop)
        elif crolla:
            ev.requestor.change_property(prop, A["INCR"], 32, [1 << 20])
            rispondi(ev, prop)
            os._exit(3)
        elif ev.target in dati:
            ev.requestor.change_property(prop, ev.target, 8, dati[ev.target])
            rispondi(ev, prop)
        else:
            rispondi(ev, X.NONE)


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
    possiedi({}, muto=True)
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
elif modo == "sordo":
    w.map()
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    scrivi("pronto %d" % w.id)
    while True:
        d.next_event()
