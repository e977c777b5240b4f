"""Sends keys through XTest as a user's keyboard would, modifiers first:
  tasti.py ctrl+v    tasti.py F2
Prints "fatto" once the server has them."""
import sys
from Xlib import X, XK, display
from Xlib.ext import xtest

d = display.Display()
nomi = sys.argv[1].split("+")
simboli = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
codici = [d.keysym_to_keycode(XK.string_to_keysym(simboli.get(n, n))) for n in nomi]
for c in codici:
    xtest.fake_input(d, X.KeyPress, c)
for c in reversed(codici):
    xtest.fake_input(d, X.KeyRelease, c)
d.sync()
print("fatto", flush=True)
