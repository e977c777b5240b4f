"""Copies as a user does in a real desktop program, with its own keyboard shortcuts.

  copia-da.py mousepad FILE    opens FILE in the text editor, Ctrl+A, Ctrl+C
  copia-da.py ristretto FILE   opens the picture FILE in the image viewer, Ctrl+C

The program runs as a child of this script (it dies with it), with settings of
its own under CONFIGURAZIONE (a temporary folder: the viewer is told not to warn
that no thumbnail service runs). Prints "pronto <xid>" once the program owns the
clipboard (the xid of its clipboard window), then waits until it is killed.
"""
import ctypes
import os
import signal
import subprocess
import sys
import time

from Xlib import X, display

programma, percorso = sys.argv[1], sys.argv[2]
configurazione = os.environ["CONFIGURAZIONE"]
canale = os.path.join(configurazione, "xfce4", "xfconf", "xfce-perchannel-xml")
os.makedirs(canale, exist_ok=True)
with open(os.path.join(canale, "ristretto.xml"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<channel name="ristretto" version="1.0">\n'
            '  <property name="errors" type="empty">\n'
            '    <property name="missing-thumbnailer" type="bool" value="false"/>\n'
            '  </property>\n</channel>\n')


def muori_con_me():
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


ambiente = dict(os.environ, XDG_CONFIG_HOME=configurazione)
figlio = subprocess.Popen([programma, percorso], env=ambiente, preexec_fn=muori_con_me,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
d = display.Display()
CLIPBOARD = d.intern_atom("CLIPBOARD")


def finestra_visibile():
    """The program's top-level window once it is shown with the file, through its
    _NET_WM_PID and its title (the file's name once it is open)."""
    pid = d.intern_atom("_NET_WM_PID")
    nome = d.intern_atom("_NET_WM_NAME")
    for w in d.screen().root.query_tree().children:
        try:
            p = w.get_full_property(pid, X.AnyPropertyType)
            if not p or p.value[0] != figlio.pid or w.get_attributes().map_state != X.IsViewable:
                continue
            titolo = w.get_full_property(nome, X.AnyPropertyType)
            if titolo and os.path.basename(percorso).encode() in titolo.value:
                return w
        except Exception:
            pass
    return None


def disegnata(w):
    """Whether the window shows the picture (noise: many colours at its centre).
    The viewer's copy before it has drawn it crashes it."""
    if programma != "ristretto":
        return True
    try:
        g = w.get_geometry()
        img = w.get_image(g.width // 2 - 8, g.height // 2 - 8, 16, 16, X.ZPixmap, 0xFFFFFFFF)
    except Exception:
        return False
    dati = img.data
    return len({dati[i:i + 4] for i in range(0, len(dati), 4)}) > 32


def tasti(accordo):
    # The keys as a user's keyboard sends them, by the paste tests' own sender.
    subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "..", "BersaglioLentoDesktop", "tasti.py"),
                    accordo], stdout=subprocess.DEVNULL, check=True)


# The window is looked for again at each try: the first one shown may go (a
# viewer's window is made again once its picture is loaded), and the picture or
# the text may not be there yet. Without a window manager the window takes the
# keyboard's focus from us.
limite = time.monotonic() + 60
prima = d.get_selection_owner(CLIPBOARD)
while True:
    if time.monotonic() > limite or figlio.poll() is not None:
        sys.exit("%s non ha copiato (uscito con %s)" % (programma, figlio.poll()))
    w = finestra_visibile()
    if w is None or not disegnata(w):
        time.sleep(0.05)
        continue
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    if programma == "mousepad":
        tasti("ctrl+a")
    tasti("ctrl+c")
    fine = time.monotonic() + 1
    while time.monotonic() < fine:
        ora = d.get_selection_owner(CLIPBOARD)
        if ora != X.NONE and ora != prima:
            print("pronto %d" % ora.id, flush=True)
            figlio.wait()
            sys.exit(0)
        time.sleep(0.02)
