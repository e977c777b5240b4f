#!/usr/bin/python3
"""Keys for the key tests, as another program would send them.

  tasti.py premi CODICE:1 CODICE:0 ...   X key codes pressed (1) or released (0) through XTEST
  tasti.py finestra FILE [CODICE]       a focused window that appends each key code it gets to FILE;
                                         with CODICE it also holds that key with Super on the root
                                         window, as a desktop's shortcut would
"""
import sys

from Xlib import X, display
from Xlib.ext import xtest


def premi(d, passi):
    for passo in passi:
        codice, giu = passo.split(":")
        xtest.fake_input(d, X.KeyPress if giu == "1" else X.KeyRelease, int(codice))
        d.sync()


def finestra(d, percorso, presa=None):
    schermo = d.screen()
    if presa is not None:
        schermo.root.grab_key(presa, X.Mod4Mask, True, X.GrabModeAsync, X.GrabModeAsync)
    f = schermo.root.create_window(10, 10, 200, 100, 0, schermo.root_depth,
                                   event_mask=X.KeyPressMask | X.StructureNotifyMask)
    f.map()
    while True:
        e = d.next_event()
        if e.type == X.MapNotify:
            break
    f.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    with open(percorso, "a") as uscita:
        uscita.write("pronta\n")
        uscita.flush()
        while True:
            e = d.next_event()
            if e.type == X.KeyPress:
                uscita.write("%d\n" % e.detail)
                uscita.flush()


def main():
    d = display.Display()
    if sys.argv[1] == "premi":
        premi(d, sys.argv[2:])
    elif sys.argv[1] == "finestra":
        finestra(d, sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else None)


if __name__ == "__main__":
    main()
