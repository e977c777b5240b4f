"""A hotkey tool that holds some paste chords on the root window, as such tools
grab their shortcuts: every chord named ("ctrl+v", "shift+Insert") with every
state of Caps Lock and Num Lock. Prints "pronto" once the server has them, then
waits to be killed."""
import sys
import time

from Xlib import X, XK, display

d = display.Display()
radice = d.screen().root
modificatori = {"ctrl": X.ControlMask, "shift": X.ShiftMask}
blocchi = [0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask]
for accordo in sys.argv[1:]:
    *mod, tasto = accordo.split("+")
    maschera = 0
    for m in mod:
        maschera |= modificatori[m]
    codice = d.keysym_to_keycode(XK.string_to_keysym(tasto))
    for b in blocchi:
        radice.grab_key(codice, maschera | b, True, X.GrabModeAsync, X.GrabModeAsync)
d.sync()
print("pronto", flush=True)
while True:
    d.next_event()
