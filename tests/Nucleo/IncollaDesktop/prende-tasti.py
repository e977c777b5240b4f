"""A hotkey tool that holds some paste chords on the root window, as such tools
grab their shortcuts: every chord named ("ctrl+v", "shift+Insert") with every
state of Caps Lock and Num Lock. Prints "pronto" once the server has them
("occupato" when another client holds one already), then waits to be killed."""
import sys

from Xlib import X, XK, display, error

d = display.Display()
radice = d.screen().root
modificatori = {"ctrl": X.ControlMask, "shift": X.ShiftMask}
blocchi = [0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask]
rifiuti = error.CatchError(error.BadAccess)
for accordo in sys.argv[1:]:
    *mod, tasto = accordo.split("+")
    maschera = 0
    for m in mod:
        maschera |= modificatori[m]
    codice = d.keysym_to_keycode(XK.string_to_keysym(tasto))
    for b in blocchi:
        radice.grab_key(codice, maschera | b, True, X.GrabModeAsync, X.GrabModeAsync, onerror=rifiuti)
d.sync()
print("occupato" if rifiuti.get_error() else "pronto", flush=True)
while True:
    d.next_event()
