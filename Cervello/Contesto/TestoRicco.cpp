/*
 * Decides whether a dictated text also gets an HTML form, and builds it. The target is checked
 * first, by identifier and, for browsers, by window title. Then the text is split into lines,
 * blocchi groups them into paragraphs and lists, and each block renders itself through
 * codificaHTML. The absence of an HTML form is a normal result, meaning that plain text alone is
 * pasted.
 */
#include "Cervello/Contesto/TestoRicco.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "Cervello/Formattazione/Scalari.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Sostituisci.hpp"

namespace cervello::TestoRicco {

namespace tt = fondamenta::testo;

namespace {

bool tra(const std::vector<std::string_view>& tabella, std::string_view s) {
  return std::find(tabella.begin(), tabella.end(), s) != tabella.end();
}

std::string_view rifilato(std::string_view s) { return tt::rifila(s, tt::Insieme::spazi); }

// The first part, in its own case, that reads as an e-mail address.
std::size_t indirizzo(const std::vector<std::string>& parti) {
  for (std::size_t i = 0; i < parti.size(); ++i) {
    const std::string& p = parti[i];
    if (tt::qualcunoIn(p, tt::Insieme::spazi)) continue;
    // The "@" must have something before it and a dot somewhere after it; parts with spaces were
    // skipped above.
    const std::size_t at = p.find('@');
    if (at == 0 || at == std::string::npos) continue;
    if (p.find('.', at + 1) != std::string::npos) return i;
  }
  // The size stands for "none found"; finestraPosta adds 1 to it and so starts past the end.
  return parti.size();
}

}  // namespace

const std::vector<std::string_view>& appRicche() {
  // Being listed here is enough to receive HTML, whatever the window title says.
  static const std::vector<std::string_view> t{"com.microsoft.Word",
                                               "com.apple.iWork.Pages",
                                               "com.apple.Notes",
                                               "com.apple.mail",
                                               "com.microsoft.Outlook",
                                               "winword",
                                               "outlook",
                                               "olk"};
  return t;
}

const std::vector<std::string_view>& browser() {
  // An identifier listed here receives HTML only when finestraPosta also accepts the window title.
  static const std::vector<std::string_view> t{"com.google.Chrome",
                                               "com.apple.Safari",
                                               "com.microsoft.edgemac",
                                               "company.thebrowser.Browser",
                                               "com.brave.Browser",
                                               "org.mozilla.firefox",
                                               "chrome",
                                               "msedge",
                                               "firefox",
                                               "brave"};
  return t;
}

DaIncollare daIncollare(const std::string& testo, const ContestoDettatura& contesto) {
  return {testo, htmlPer(testo, contesto.bundleID, contesto.titoloFinestra), false};
}

std::optional<std::string> htmlPer(std::string_view testo, const std::optional<std::string>& bundleID,
                                   const std::optional<std::string>& titoloFinestra) {
  // Checked before the text is parsed, so other targets cost no more than the lookup.
  if (!accettaHTML(bundleID, titoloFinestra)) return std::nullopt;
  return html(testo);
}

bool accettaHTML(const std::optional<std::string>& bundleID, const std::optional<std::string>& titoloFinestra) {
  if (!bundleID) return false;
  if (tra(appRicche(), *bundleID)) return true;
  return tra(browser(), *bundleID) && finestraPosta(titoloFinestra);
}

std::optional<std::string> html(std::string_view testo) {
  std::string t(testo);
  // righe splits at CR and at LF, so a CR LF left in place would give an extra empty line, and an
  // empty line closes a block: "1. a" and "2. b" would become two lists.
  tt::sostituisciTutti(t, "\r\n", "\n");
  const std::vector<std::string_view> rr = righe(t);
  // A lone line stays plain even when it is a list item. The lines are views into t, which must
  // stay unchanged until the blocks are built.
  if (rr.size() < 2 || std::none_of(rr.begin(), rr.end(), Regole::voceDiElenco)) return std::nullopt;
  std::string r = "<meta charset=\"utf-8\">";
  for (const Blocco& b : blocchi(rr)) r += b.html();
  return r;
}

// Recognises web mail in three ways: a part that is exactly "gmail", a part naming Outlook at its
// start, or a part ending in " mail" that follows an e-mail address.
bool finestraPosta(const std::optional<std::string>& titolo) {
  const std::vector<std::string> parti = partiTitolo(titolo);
  if (parti.empty()) return false;
  std::vector<std::string> minuscole;
  minuscole.reserve(parti.size());
  for (const std::string& p : parti) minuscole.push_back(tt::minuscolo(p));
  if (std::find(minuscole.begin(), minuscole.end(), "gmail") != minuscole.end()) return true;
  for (const std::string& p : minuscole)
    if (p == "outlook" || p.starts_with("outlook ") || p == "microsoft outlook") return true;
  // The lowercased parts keep the indexes of the originals, so the address position applies to
  // both. Without an address the loop does not run, and a page merely titled "Direct Mail" is not
  // taken for a mailbox.
  for (std::size_t i = indirizzo(parti) + 1; i < minuscole.size(); ++i)
    if (minuscole[i].ends_with(" mail")) return true;
  return false;
}

std::vector<std::string> partiTitolo(const std::optional<std::string>& titolo) {
  if (!titolo || tt::rifila(*titolo, tt::Insieme::spaziEACapo).empty()) return {};
  std::string t = *titolo;
  // U+001F marks every cut, so one search below handles all the separators.
  for (std::string_view sep : {" \u2014 ", " \u2013 ", " - ", " | ", " \u00B7 "}) tt::sostituisciTutti(t, sep, "\x1F");
  std::vector<std::string> r;
  std::size_t i = 0;
  for (;;) {
    const std::size_t f = t.find('\x1F', i);
    const std::string_view parte =
        tt::rifila(std::string_view(t).substr(i, f == std::string::npos ? f : f - i), tt::Insieme::spaziEACapo);
    if (!parte.empty()) r.emplace_back(parte);
    // No further mark means this was the last part; it has been trimmed and stored by now.
    if (f == std::string::npos) return r;
    i = f + 1;
  }
}

std::vector<std::string_view> righe(std::string_view testo) {
  std::vector<std::string_view> r;
  std::size_t inizio = 0;
  for (std::size_t i = 0; i < testo.size();) {
    const std::size_t prima = i;
    // Reads whole scalars because U+2028 and U+2029 take three bytes each. prima is the offset
    // before the scalar and i the one after it, so the break belongs to neither line.
    const char32_t c = scalari::prossimo(testo, i);
    if (c == U'\n' || c == U'\r' || c == U'\v' || c == U'\u2028' || c == U'\u2029') {
      r.push_back(testo.substr(inizio, prima - inizio));
      inizio = i;
    }
  }
  // Adds what follows the last break, even when empty: "a\n" gives "a" and "", and an empty text
  // gives one empty line.
  r.push_back(testo.substr(inizio));
  return r;
}

std::optional<Voce> voceElenco(std::string_view riga) {
  if (!Regole::voceDiElenco(riga)) return std::nullopt;
  // Skips whatever precedes the first dash or digit, such as an indent.
  const std::string_view resto = riga.substr(std::min(riga.find_first_of("-0123456789"), riga.size()));
  if (resto.starts_with("- ")) return Voce{false, 1, std::string(rifilato(resto.substr(2)))};
  // At most two digits are read. The cut further down drops them plus two more characters, the
  // mark and its space: "12. pane" gives cifre 2, numero 12 and the text from offset 4, "pane". It
  // relies on the check at the top having accepted that shape.
  const std::size_t cifre = std::min<std::size_t>(resto.find_first_not_of("0123456789"), 2);
  int numero = 1;
  if (std::from_chars(resto.data(), resto.data() + cifre, numero).ec != std::errc{}) numero = 1;
  return Voce{true, numero, std::string(rifilato(resto.substr(cifre + 2)))};
}

std::vector<Blocco> blocchi(const std::vector<std::string_view>& righe) {
  std::vector<Blocco> r;
  std::optional<Blocco> corrente;
  // Stores the open block, if there is one. The reset is needed because an optional that was moved
  // from still holds a value.
  const auto chiudi = [&] {
    if (corrente) r.push_back(std::move(*corrente));
    corrente.reset();
  };
  for (std::string_view riga : righe) {
    const std::string_view pulita = rifilato(riga);
    if (pulita.empty()) {
      chiudi();
    } else if (std::optional<Voce> v = voceElenco(riga)) {
      const Blocco::Tipo tipo = v->numerata ? Blocco::Tipo::numerato : Blocco::Tipo::puntato;
      // Only the first number of a list is kept: "3. a", "4. b", "9. c" become one block with
      // inizio 3, shown as 3, 4, 5. A change between bullets and numbers starts a new list.
      if (corrente && corrente->tipo == tipo) {
        corrente->voci.push_back(std::move(v->testo));
      } else {
        chiudi();
        corrente =
            v->numerata ? Blocco::numerato(v->numero, {std::move(v->testo)}) : Blocco::puntato({std::move(v->testo)});
      }
    } else if (corrente && corrente->tipo == Blocco::Tipo::paragrafo) {
      corrente->voci.emplace_back(pulita);
    } else {
      // A plain line ends an open list. If "2. b" follows, it opens a new list with inizio 2, so
      // the numbering goes on.
      chiudi();
      corrente = Blocco::paragrafo({std::string(pulita)});
    }
  }
  // The last block has no line after it to close it.
  chiudi();
  return r;
}

std::string Blocco::html() const {
  std::string r;
  if (tipo == Tipo::paragrafo) {
    r = "<p>";
    for (std::size_t i = 0; i < voci.size(); ++i) {
      if (i > 0) r += "<br>";
      r += codificaHTML(voci[i]);
    }
    return r + "</p>";
  }
  // The start attribute is written only when the list does not begin at 1, the HTML default.
  if (tipo == Tipo::puntato) r = "<ul>";
  else if (inizio == 1) r = "<ol>";
  else r = "<ol start=\"" + std::to_string(inizio) + "\">";
  for (const std::string& v : voci) r += "<li>" + codificaHTML(v) + "</li>";
  return r + (tipo == Tipo::puntato ? "</ul>" : "</ol>");
}

// Encodes in one pass, so the "&" of an entity just written is not encoded again. The result is
// pure ASCII and reads the same under any ASCII-based charset.
std::string codificaHTML(std::string_view testo) {
  std::string r;
  r.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size();) {
    const char32_t c = scalari::prossimo(testo, i);
    switch (c) {
      case U'\t': r += ' '; break;
      case U'"': r += "&quot;"; break;
      case U'&': r += "&amp;"; break;
      case U'\'': r += "&#39;"; break;
      case U'<': r += "&lt;"; break;
      case U'>': r += "&gt;"; break;
      default:
        // This break leaves the switch, so the remaining control characters vanish.
        if (c < 0x20) break;
        // Scalars above ASCII become decimal references: "è", U+00E8, becomes "&#232;".
        if (c > 0x7F) r += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
        else r += static_cast<char>(c);
    }
  }
  return r;
}

}  // namespace cervello::TestoRicco
