#!/usr/bin/python3
"""What a running application shows of its windows, as JSON on one line.

  finestre.py PID [X Y]

  "dialoghi": its windows that are dialogs, through the accessibility bus: the
              title, the extents and the file types of the last combo box (a
              file dialog's "File di tipo")
  "finestre": its mapped top-level X windows (override-redirect ones, tooltips
              and popups, left out), lowest first: id, title,
              WM_TRANSIENT_FOR (null when not set), whether _NET_WM_STATE says
              modal, and the geometry
  "sotto":    with X Y, the top-level window a click there reaches (the
              harness has no window manager: the highest one mapped there)
"""
import json
import sys

import pyatspi
from Xlib import X, display


def dialoghi(pid):
    r = []
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
            finestre = list(app)
        except Exception:
            continue
        for f in finestre:
            try:
                if f.getRole() != pyatspi.ROLE_DIALOG:
                    continue
                e = f.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                caselle = []
                da_vedere = [f]
                while da_vedere:
                    n = da_vedere.pop(0)
                    if n.getRole() == pyatspi.ROLE_COMBO_BOX:
                        caselle.append(n)
                    da_vedere.extend(c for c in n if c is not None)
                tipi = []
                # Its items, below the combo box's list or right below it.
                for c in (caselle[-1] if caselle else []):
                    if c is None:
                        continue
                    if c.getRole() == pyatspi.ROLE_LIST_ITEM:
                        tipi.append(c.name)
                    else:
                        tipi.extend(v.name for v in c if v is not None)
                r.append({"titolo": f.name, "x": e.x, "y": e.y, "w": e.width, "h": e.height, "tipi": tipi})
            except Exception:
                pass
    return r


def finestre(d, pid):
    pid_atomo = d.intern_atom("_NET_WM_PID")
    stato = d.intern_atom("_NET_WM_STATE")
    modale = d.intern_atom("_NET_WM_STATE_MODAL")
    nome = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    r = []
    for w in d.screen().root.query_tree().children:
        try:
            a = w.get_attributes()
            # Tooltips and popups are no windows of their own to a desktop.
            if a.map_state != X.IsViewable or a.override_redirect:
                continue
            p = w.get_full_property(pid_atomo, X.AnyPropertyType)
            if p is None or p.value[0] != pid:
                continue
            g = w.get_geometry()
            t = w.get_full_property(d.intern_atom("WM_TRANSIENT_FOR"), X.AnyPropertyType)
            s = w.get_full_property(stato, X.AnyPropertyType)
            n = w.get_full_property(nome, utf8)
            r.append({"id": w.id, "nome": n.value.decode() if n else "",
                      "transitoria": int(t.value[0]) if t and len(t.value) else None,
                      "modale": bool(s and modale in s.value),
                      "x": g.x, "y": g.y, "w": g.width, "h": g.height})
        except Exception:
            pass
    return r


def sotto(d, x, y):
    trovata = None
    for w in d.screen().root.query_tree().children:
        try:
            if w.get_attributes().map_state != X.IsViewable:
                continue
            g = w.get_geometry()
            if g.x <= x < g.x + g.width and g.y <= y < g.y + g.height:
                trovata = w.id
        except Exception:
            pass
    return trovata


def main():
    pid = int(sys.argv[1])
    d = display.Display()
    r = {"dialoghi": dialoghi(pid), "finestre": finestre(d, pid)}
    if len(sys.argv) > 3:
        r["sotto"] = sotto(d, int(sys.argv[2]), int(sys.argv[3]))
    print(json.dumps(r))
    return 0


sys.exit(main())
