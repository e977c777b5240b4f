#include "Piattaforma/Appunti/TestoComposto.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "Piattaforma/Appunti/TestoX11.hpp"

namespace piattaforma::appunti_x11 {

namespace {

// Compound text's switch to UTF-8 and back (ISO 2022's other coding system),
// and the designations of its initial state: ASCII on the left, Latin-1 on the right.
constexpr std::string_view kInUtf8 = "\x1b%G";
constexpr std::string_view kFineUtf8 = "\x1b%@";
constexpr std::string_view kStatoIniziale = "\x1b(B\x1b-A";

// libX11's compound text for `testo`, in the sets it picks; nothing when it refused.
std::optional<std::string> daLibX11(Display* dpy, std::string_view testo) {
  std::string t(testo);
  char* elenco[] = {t.data()};
  XTextProperty p{};
  const int r = Xutf8TextListToTextProperty(dpy, elenco, 1, XCompoundTextStyle, &p);
  if (r < 0 || !p.value) return std::nullopt;
  std::string out(reinterpret_cast<const char*>(p.value), p.nitems);
  XFree(p.value);
  return out;
}

// Whether libX11 decodes its own compound text for the character `c` back to `c`.
// Outside a UTF-8 locale it takes each character beyond the locale's sets from
// the first of its tables holding it, whether or not compound text can name that
// table there: the dashes and the bullet fall in TATAR-CYR and are dropped.
bool restituito(Display* dpy, std::string_view c) {
  std::string t(c);
  char* elenco[] = {t.data()};
  XTextProperty p{};
  if (Xutf8TextListToTextProperty(dpy, elenco, 1, XCompoundTextStyle, &p) < 0 || !p.value) return false;
  char** testi = nullptr;
  int quanti = 0;
  const bool uguale = Xutf8TextPropertyToTextList(dpy, &p, &testi, &quanti) >= 0 && quanti == 1 && testi[0] == c;
  if (testi) XFreeStringList(testi);
  XFree(p.value);
  return uguale;
}

// Controls compound text carries none of (beside tab and newline): libX11 drops them.
bool controllo(UChar32 c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

enum class Tratto { libX11, utf8, separatore };

}  // namespace

std::string inTestoComposto(std::string_view utf8) {
  // The converter needs a display only for the type's atom: one connection of
  // its own, opened at the first use and kept, as Xlib is not used elsewhere.
  static std::mutex m;
  static Display* const dpy = XOpenDisplay(nullptr);
  if (!dpy) return inLatino1(utf8);
  std::lock_guard blocco(m);
  // What libX11 gives back is kept as it encodes it, in the sets older programs
  // read; a character it would lose goes in UTF-8, which its decoder reads too.
  std::unordered_map<UChar32, bool> suoi;
  const auto n = static_cast<std::int32_t>(utf8.size());
  // The next character's run, `i` past it. Bytes that are no UTF-8 go to libX11,
  // which skips them; a NUL would end the text (it separates a list's texts).
  const auto tratto = [&](std::int32_t& i) {
    const std::int32_t inizio = i;
    UChar32 c;
    U8_NEXT(utf8.data(), i, n, c);
    if (c == 0) return Tratto::separatore;
    if (c < 0x80 || controllo(c)) return Tratto::libX11;
    auto [s, nuovo] = suoi.try_emplace(c);
    if (nuovo) s->second = restituito(dpy, utf8.substr(inizio, i - inizio));
    return s->second ? Tratto::libX11 : Tratto::utf8;
  };
  std::string out;
  bool designato = false;  // libX11's last run may have left other sets than the initial ones
  std::int32_t i = 0;
  while (i < n) {
    const std::int32_t inizio = i;
    const Tratto t = tratto(i);
    for (std::int32_t j = i; j < n && tratto(j) == t;) i = j;
    const auto pezzo = utf8.substr(inizio, i - inizio);
    if (t == Tratto::libX11) {
      auto ct = daLibX11(dpy, pezzo);
      if (!ct) return inLatino1(utf8);
      // libX11 writes each run from the initial state.
      if (designato) out += kStatoIniziale;
      designato = ct->find('\x1b') != std::string::npos;
      out += *ct;
    } else if (t == Tratto::utf8) {
      out += kInUtf8;
      out += pezzo;
      out += kFineUtf8;
    }
  }
  return out;
}

}  // namespace piattaforma::appunti_x11
