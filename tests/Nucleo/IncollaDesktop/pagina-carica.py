"""A field that pastes as a browser does on a loaded machine, over python3-xlib.

At Control+V its own process looks at the clipboard's text at once (with the
property a browser's process reads into), then the page is busy for the
milliseconds after "--occupato" (1500 unless told) and reads the text again;
it puts what it read in only if the clipboard has not changed owner since that
read began and for the milliseconds after "--verifica" (300 unless told) after
it, else it prints "scartato" and puts nothing. Prints "pronto <xid> <pid>"
once focused and "testo <json>" at every change.
"""
import json
import os
import select
import sys
import time

from Xlib import X, Xatom, XK, display
from Xlib.ext import xfixes  # noqa: F401


def opzione(nome, predefinito):
    return int(sys.argv[sys.argv.index(nome) + 1]) if nome in sys.argv else predefinito


occupato = opzione("--occupato", 1500) / 1000
verifica = opzione("--verifica", 300) / 1000

d = display.Display()
d.xfixes_query_version()
radice = d.screen().root
A = lambda n: d.intern_atom(n)
CLIP, UTF8, PROP = A("CLIPBOARD"), A("UTF8_STRING"), A("CHROME_SELECTION")
w = radice.create_window(0, 0, 400, 60, 0, X.CopyFromParent,
                         event_mask=X.KeyPressMask | X.StructureNotifyMask | X.PropertyChangeMask)
w.set_wm_class("pagina-carica", "PaginaCarica")
w.set_wm_name("Pagina carica")
w.change_property(A("_NET_WM_PID"), Xatom.CARDINAL, 32, [os.getpid()])
d.xfixes_select_selection_input(w, CLIP, xfixes.XFixesSetSelectionOwnerNotifyMask)
w.map()
tasto_v = d.keysym_to_keycode(XK.string_to_keysym("v"))
cambi = 0
testo = ""


def scrivi(riga):
    sys.stdout.write(riga + "\n")
    sys.stdout.flush()


def evento():
    global cambi
    ev = d.next_event()
    if type(ev).__name__ == "SetSelectionOwnerNotify":
        cambi += 1
    return ev


def leggi():
    """The clipboard's text, the owner changes counted meanwhile."""
    w.convert_selection(CLIP, UTF8, PROP, X.CurrentTime)
    d.flush()
    fine = time.time() + 5
    while time.time() < fine:
        if not d.pending_events():
            select.select([d], [], [], max(0, fine - time.time()))
            continue
        ev = evento()
        if ev.type == X.SelectionNotify and ev.requestor == w:
            if ev.property == X.NONE:
                return ""
            p = w.get_full_property(PROP, X.AnyPropertyType)
            w.delete_property(PROP)
            return p.value.decode() if p else ""
    return ""


def attendi(secondi):
    fine = time.time() + secondi
    while time.time() < fine:
        if d.pending_events():
            evento()
        else:
            select.select([d], [], [], max(0, fine - time.time()))


annunciato = False
while True:
    ev = evento()
    if ev.type == X.MapNotify and not annunciato:
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()
        annunciato = True
        scrivi("pronto %d %d" % (w.id, os.getpid()))
    elif ev.type == X.KeyPress and ev.detail == tasto_v and ev.state & X.ControlMask:
        leggi()
        # The page busy: nothing of the display is seen meanwhile.
        time.sleep(occupato)
        while d.pending_events():
            evento()
        prima = cambi
        letto = leggi()
        attendi(verifica)
        if cambi != prima:
            scrivi("scartato")
        else:
            testo += letto
            scrivi("testo " + json.dumps(testo))
