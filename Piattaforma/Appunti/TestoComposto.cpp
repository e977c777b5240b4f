#include "Piattaforma/Appunti/TestoComposto.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

#include "Piattaforma/Appunti/TestoX11.hpp"

namespace piattaforma::appunti_x11 {

std::string inTestoComposto(std::string_view utf8) {
  // The converter needs a display only for the type's atom: one connection of
  // its own, opened at the first use and kept, as Xlib is not used elsewhere.
  static std::mutex m;
  static Display* const dpy = XOpenDisplay(nullptr);
  if (!dpy) return inLatino1(utf8);
  std::string testo(utf8);
  char* elenco[] = {testo.data()};
  XTextProperty p{};
  std::lock_guard blocco(m);
  // A positive result counts characters it had no set for: the rest is kept.
  const int r = Xutf8TextListToTextProperty(dpy, elenco, 1, XCompoundTextStyle, &p);
  if (r < 0 || !p.value) return inLatino1(utf8);
  std::string out(reinterpret_cast<const char*>(p.value), p.nitems);
  XFree(p.value);
  return out;
}

}  // namespace piattaforma::appunti_x11
