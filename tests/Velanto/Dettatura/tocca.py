#!/usr/bin/python3
"""Finds a control of a running application through the accessibility bus.

  tocca.py PID NOME     clicks, through xdotool, the centre of the first control
                        shown by process PID whose name is NOME (a NOME ending
                        in "*" matches names that start with it), its window
                        raised first as a window manager would; exit status 1
                        when there is none
  tocca.py PID NOME ultimo   the same with the last such control (the newest
                        window's, or the one lowest in a page)
  tocca.py PID NOME scorri   turns the mouse wheel down over that control, as a
                        user scrolls the page that holds it
  tocca.py PID          prints every shown control: role, name, extents
"""
import re
import subprocess
import sys
import time

import pyatspi


def app_di(pid):
    for a in pyatspi.Registry.getDesktop(0):
        try:
            if a is not None and a.get_process_id() == pid:
                yield a
        except Exception:
            pass


def visita(nodo, profondita=0):
    if nodo is None or profondita > 60:
        return
    yield nodo
    try:
        figli = list(nodo)
    except Exception:
        return
    for f in figli:
        yield from visita(f, profondita + 1)


def mostrato(n):
    try:
        return n.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def estensione(n):
    e = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def alza(n):
    """Raises the windows titled as the control's frame: with no window manager
    the last one mapped covers the others."""
    f = n
    while f is not None and f.getRole() != pyatspi.ROLE_FRAME:
        f = f.parent
    if f is None or not f.name:
        return
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(f.name) + "$"],
                       capture_output=True, text=True)
    for w in r.stdout.split():
        subprocess.call(["xdotool", "windowraise", w])
    time.sleep(0.2)


def main():
    pid = int(sys.argv[1])
    voluto = sys.argv[2] if len(sys.argv) > 2 else None
    modo = sys.argv[3] if len(sys.argv) > 3 else ""
    ultimo = modo == "ultimo"
    trovati = []
    for app in app_di(pid):
        for n in visita(app):
            if not mostrato(n):
                continue
            nome = n.name or ""
            if voluto is None:
                try:
                    print(n.getRoleName(), repr(nome), estensione(n))
                except Exception:
                    pass
                continue
            if n.getRole() == pyatspi.ROLE_FRAME:
                continue  # a window is no control: its title may match one
            if voluto.endswith("*") and not nome.startswith(voluto[:-1]):
                continue
            if not voluto.endswith("*") and nome != voluto:
                continue
            x, y, w, h = estensione(n)
            if w <= 0 or h <= 0:
                continue
            trovati.append((n, x, y, w, h))
            if not ultimo:
                break
        if trovati and not ultimo:
            break
    if voluto is None:
        return 0
    if not trovati:
        return 1
    n, x, y, w, h = trovati[-1]
    alza(n)
    if modo == "scorri":
        return subprocess.call(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2),
                                "click", "--repeat", "15", "5"])
    return subprocess.call(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"])


sys.exit(main())
