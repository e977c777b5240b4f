#!/usr/bin/python3
"""A top-level window of another application for the desktop tests of the shell.

  finestra.py CLASSE   maps a window with WM_CLASS (classe in lower case, CLASSE)
                       and _NET_WM_PID, prints "pronto <window id>", then waits
"""
import os
import sys

from Xlib import X, Xatom, display

d = display.Display()
schermo = d.screen()
f = schermo.root.create_window(20, 20, 200, 100, 0, schermo.root_depth, event_mask=X.StructureNotifyMask)
f.set_wm_class(sys.argv[1].lower(), sys.argv[1])
f.change_property(d.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32, [os.getpid()])
f.map()
while d.next_event().type != X.MapNotify:
    pass
print("pronto %d" % f.id, flush=True)
while True:
    d.next_event()
