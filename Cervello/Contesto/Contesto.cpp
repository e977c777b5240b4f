/*
 * Cuts a field's value into the text before, inside and after a selection, and picks the telling
 * parts of a window title. Positions are first moved to character boundaries, then pezzi turns
 * them into ranges, each range becomes one text, and daPezzi tells those texts apart by place
 * alone. So the order made by intervalli must hold from end to end. The title half is separate: it
 * splits at separators, strips marks and counters, then drops generic, repeated and letterless
 * parts.
 */
#include "Cervello/Contesto/Contesto.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <unicode/unistr.h>

#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::Contesto {

namespace tt = fondamenta::testo;

namespace {

// Adds without signed overflow, which is undefined behaviour in C++. Two numbers overflow only
// when their signs agree, so the sign of b tells which end of the range was passed.
std::int64_t sommaSatura(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';

}  // namespace

std::vector<Intervallo> PezziIntorno::intervalli() const {
  std::vector<Intervallo> r;
  r.reserve(selezione.size() + 2);
  r.push_back(prima);
  r.insert(r.end(), selezione.begin(), selezione.end());
  r.push_back(dopo);
  return r;
}

TestoIntorno TestoIntorno::daPezzi(const std::vector<std::string>& testi, const PezziIntorno& pezzi) {
  TestoIntorno r;
  if (testi.empty()) return r;
  // A single text is both front and back, so it lands in prima and in dopo.
  r.prima = testi.front();
  r.dopo = testi.back();
  // Without selected ranges selezione stays unset, which is not the same as an empty string.
  if (!pezzi.selezione.empty() && testi.size() >= 2) {
    std::string sel;
    // The texts between the first and the last belong to the selection. The joint is added from
    // the second one on, so a single range gives its plain text.
    for (std::size_t i = 1; i + 1 < testi.size(); ++i) {
      if (i > 1) sel += giunturaSelezione;
      sel += testi[i];
    }
    r.selezione = std::move(sel);
  }
  return r;
}

// Bends bad input into range instead of refusing it: a negative limit or total counts as 0, and a
// position outside the field moves to its nearer end.
PezziIntorno pezzi(std::int64_t posizione, std::int64_t lunghezza, std::int64_t totale, std::int64_t limite) {
  limite = std::max<std::int64_t>(limite, 0);
  const std::int64_t t = std::max<std::int64_t>(totale, 0);
  const std::int64_t inizio = std::clamp<std::int64_t>(posizione, 0, t);
  std::int64_t fine = inizio;
  // The end is reckoned from the position as given, not from the clamped start: position -5 with
  // length 10 ends at 5, so only the part inside the field stays selected.
  if (lunghezza > 0) fine = std::min(std::max(sommaSatura(posizione, lunghezza), inizio), t);
  PezziIntorno p;
  if (inizio < fine) {
    if (fine - inizio > limite) {
      // The 3 units of the joint are paid for before halving. With limit 100 and a selection from
      // 10 to 210, k is 48, the ranges are 10 to 58 and 162 to 210, and the joined text has 99
      // units. Limits up to 4 give k = 0, which leaves the joint alone.
      const std::int64_t k = std::max<std::int64_t>(limite - 3, 0) / 2;
      p.selezione = {{inizio, k}, {fine - k, k}};
    } else {
      p.selezione = {{inizio, fine - inizio}};
    }
  }
  const std::int64_t a = std::max<std::int64_t>(inizio - limite, 0);
  p.prima = {a, inizio - a};
  p.dopo = {fine, std::min(t - fine, limite)};
  return p;
}

namespace {

TestoIntorno intorno(const icu::UnicodeString& u, std::int64_t posizione, std::int64_t lunghezza, std::int64_t limite,
                     bool normalizza) {
  const std::int64_t t = u.length();
  // True when p falls between the CR and the LF of one line break. The bounds test comes first, so
  // positions not yet clamped may be passed.
  auto traCrLf = [&](std::int64_t p) {
    return p > 0 && p < t && u.charAt(static_cast<std::int32_t>(p - 1)) == CR &&
           u.charAt(static_cast<std::int32_t>(p)) == LF;
  };
  std::int64_t s = 0;
  std::int64_t e = 0;
  bool allinea = true;
  if (lunghezza >= 1) {
    // Computed before posizione may move below, so that shifting the start does not shift the end
    // as well.
    std::int64_t fineRichiesta = sommaSatura(posizione, lunghezza);
    if (normalizza) {
      if (traCrLf(posizione)) ++posizione;
      if (traCrLf(fineRichiesta)) ++fineRichiesta;
    }
    s = std::clamp<std::int64_t>(posizione, 0, t);
    e = std::min(std::max(fineRichiesta, s), t);
  } else if (posizione <= 0) {
    // A cursor at or before the start is already on a boundary: s and e stay 0.
    allinea = false;
  } else {
    if (normalizza && traCrLf(posizione)) ++posizione;
    s = e = std::min(posizione, t);
  }
  if (allinea) {
    // Moves a position inside a character to the end of that character; 0, t and real boundaries
    // stay put.
    auto avanti = [&](std::int64_t p) {
      if (p > 0 && p < t && !tt::eConfineUtf16(u, static_cast<std::int32_t>(p)))
        return static_cast<std::int64_t>(tt::confineSeguente(u, static_cast<std::int32_t>(p)));
      return p;
    };
    // Both ends move forward, so a selection lying within one character becomes empty. For a
    // surrogate pair at 0 to 2, position 1 with length 1 gives s = 2 and e = 2.
    s = avanti(s);
    e = avanti(e);
    e = std::max(e, s);
  }
  const PezziIntorno pz = pezzi(s, e - s, t, limite);
  std::vector<std::string> testi;
  for (const Intervallo& iv : pz.intervalli()) {
    // An empty range still adds its empty text: daPezzi goes by place, and skipping one would pass
    // off a neighbour as prima or dopo.
    if (iv.lunghezza <= 0) {
      testi.emplace_back();
      continue;
    }
    // The cuts made by the limit ignore characters, so the bounds are adjusted again here; a text
    // can therefore differ slightly in length from its range.
    auto [a, b] = tt::allargaACaratteri(u, static_cast<std::int32_t>(iv.posizione),
                                        static_cast<std::int32_t>(iv.posizione + iv.lunghezza));
    std::string testo = tt::daUnicodeString(u, a, b);
    if (normalizza) testo = StrumentiTesto::normalizzaRighe(testo);
    testi.push_back(std::move(testo));
  }
  return TestoIntorno::daPezzi(testi, pz);
}

}  // namespace

TestoIntorno testoIntorno(std::string_view valore, std::int64_t posizione, std::int64_t lunghezza,
                          std::int64_t limite) {
  return intorno(tt::aUnicodeString(valore), posizione, lunghezza, limite, false);
}

TestoIntorno testoIntornoNormalizzato(std::string_view valore, std::int64_t posizione, std::int64_t lunghezza,
                                      std::int64_t limite) {
  return intorno(tt::aUnicodeString(valore), posizione, lunghezza, limite, true);
}

const std::vector<std::string_view>& separatoriTitolo() {
  static const std::vector<std::string_view> v{" \u2014 ", " \u2013 ", " - ", " | ", " \u00B7 ", " \u2022 "};
  return v;
}

const std::vector<std::string_view>& segniTitolo() {
  static const std::vector<std::string_view> v{"\u25CF", "\u2022", "*", "\u25C9", "\u25CB", " "};
  return v;
}

const std::vector<std::string_view>& titoliGenerici() {
  // Compared with whole lowercased parts, so an entry must be in lower case to have effect.
  static const std::vector<std::string_view> v{"visual studio code",
                                               "code",
                                               "cursor",
                                               "google chrome",
                                               "chrome",
                                               "safari",
                                               "arc",
                                               "firefox",
                                               "microsoft word",
                                               "word",
                                               "microsoft excel",
                                               "excel",
                                               "microsoft outlook",
                                               "outlook",
                                               "textedit",
                                               "note",
                                               "notes",
                                               "mail",
                                               "terminale",
                                               "terminal",
                                               "whatsapp",
                                               "slack",
                                               "edited",
                                               "modificato",
                                               "modificata",
                                               "untitled",
                                               "senza titolo",
                                               "extension development host",
                                               "workspace"};
  return v;
}

const std::vector<std::string_view>& altriTitoliGenerici() {
  // The comparison is exact, which is why the spelling with U+200B needs its own entry.
  static const std::vector<std::string_view> v{
      "microsoft edge", "microsoft\u200B edge", "mozilla firefox", "brave",   "windsurf",
      "powerpoint",     "microsoft powerpoint", "microsoft teams", "notepad", "blocco note",
      "senza nome",     "esplora file",         "file explorer"};
  return v;
}

namespace {

std::string_view rifilaSegni(std::string_view p) {
  // Repeats until a pass removes nothing, because one mark can hide another. "● * main.cpp" loses
  // "●" and a space in the first pass, "*" and a space in the second.
  bool cambiato = true;
  while (cambiato && !p.empty()) {
    cambiato = false;
    for (std::string_view s : segniTitolo()) {
      if (p.size() >= s.size() && p.substr(0, s.size()) == s) {
        p.remove_prefix(s.size());
        cambiato = true;
      }
      if (p.size() >= s.size() && p.substr(p.size() - s.size()) == s) {
        p.remove_suffix(s.size());
        cambiato = true;
      }
    }
  }
  return p;
}

// "(3) Posta" -> "Posta": a leading counter goes.
std::string_view togliContatore(std::string_view p) {
  if (p.empty() || p.front() != '(') return p;
  const auto chiusa = p.find(')');
  if (chiusa == std::string_view::npos) return p;
  // One character that is no number keeps the whole part, as in "(bozza) Posta". Empty parentheses
  // have nothing to fail the test and are removed.
  for (std::string_view c : tt::Caratteri(p.substr(1, chiusa - 1)))
    if (!tt::eNumero(c)) return p;
  return tt::rifila(p.substr(chiusa + 1));
}

bool haLettera(std::string_view p) {
  for (std::string_view c : tt::Caratteri(p))
    if (tt::appartiene(tt::primoScalare(c), tt::Insieme::lettere)) return true;
  return false;
}

}  // namespace

std::vector<std::string> paroleTitolo(const std::optional<std::string>& titolo,
                                      const std::optional<std::string>& nomeApp,
                                      const std::optional<std::string>& identificativo) {
  std::vector<std::string> r;
  if (!titolo) return r;
  std::string t(tt::rifila(*titolo));
  if (t.empty()) return r;
  // Each separator becomes U+001F, so a single split serves them all. They include their spaces,
  // so the hyphen in "e-mail" splits nothing.
  for (std::string_view sep : separatoriTitolo()) {
    std::string nuovo;
    std::size_t da = 0;
    for (std::size_t i; (i = t.find(sep, da)) != std::string::npos; da = i + sep.size()) {
      nuovo.append(t, da, i - da);
      nuovo.push_back('\x1F');
    }
    nuovo.append(t, da);
    t = std::move(nuovo);
  }
  // The second table counts only for a non-empty identifier without a dot.
  const bool altri = identificativo && !identificativo->empty() && identificativo->find('.') == std::string::npos;
  auto generico = [&](const std::string& basso) {
    for (std::string_view g : titoliGenerici())
      if (g == basso) return true;
    if (altri)
      for (std::string_view g : altriTitoliGenerici())
        if (g == basso) return true;
    return false;
  };
  const std::optional<std::string> appBasso = nomeApp ? std::optional(tt::minuscolo(*nomeApp)) : std::nullopt;
  std::unordered_set<std::string> visti;
  std::size_t da = 0;
  // The last part sets da to t.size() + 1, which ends the loop. The cap counts accepted parts, not
  // those skipped.
  while (da <= t.size() && r.size() < 8) {
    std::size_t fine = t.find('\x1F', da);
    if (fine == std::string::npos) fine = t.size();
    std::string_view p = std::string_view(t).substr(da, fine - da);
    da = fine + 1;
    if (p.empty()) continue;
    // Marks go before the counter, since the counter is recognised only at the very start: "● (3)
    // Posta" becomes "Posta".
    p = togliContatore(rifilaSegni(tt::rifila(p)));
    if (p.empty() || tt::contaCaratteri(p) > 60 || !haLettera(p)) continue;
    std::string basso = tt::minuscolo(p);
    // The insertion comes last, so only accepted parts are remembered. Repeats are found
    // regardless of case and the first spelling wins: "Note spese - note spese" gives "Note
    // spese".
    if (generico(basso) || (appBasso && basso == *appBasso) || !visti.insert(basso).second) continue;
    r.emplace_back(p);
  }
  return r;
}

}  // namespace cervello::Contesto
