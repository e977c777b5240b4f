/*
 * Fits a dictated text into the place where it will land, adjusting its first capital, its closing
 * marks and the spaces at its ends. The full adatta trims the text, narrows the surroundings to
 * the cursor's line and decides early whether the capital must stay. It then follows one of two
 * paths: replacing a selection, where the selected text is the model, or inserting at the cursor,
 * where the text before and after decides. The small predicates share the character tables, so a
 * change in one table can affect several of them.
 */
#include "Cervello/Contesto/AdattaAlContesto.hpp"

#include <algorithm>

#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Compilatore.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::AdattaAlContesto {

namespace tt = fondamenta::testo;

namespace {

bool tra(const std::vector<std::string_view>& tabella, std::string_view c) {
  return std::find(tabella.begin(), tabella.end(), c) != tabella.end();
}

bool letteraOCifra(std::string_view c) { return tt::eLettera(c) || tt::eNumero(c); }

// Marks after the cursor that carry the sentence on.
bool proseguimento(std::string_view c) {
  return c.size() == 1 && std::string_view("!%,.:;>?").find(c[0]) != std::string_view::npos;
}

bool finale(std::string_view c) { return c == "." || c == "!" || c == "?"; }

bool haSegnoFinale(std::string_view s) { return s.find_first_of(".!?") != std::string_view::npos; }

std::string_view primo(std::string_view s) { return tt::prefissoCaratteri(s, 1); }
std::string_view ultimo(std::string_view s) { return tt::suffissoCaratteri(s, 1); }

// The first character lowered, for texts of two characters or more that begin with a capital.
std::string abbassa(std::string_view t) {
  const std::string_view p = primo(t);
  if (p.size() == t.size() || !tt::eMaiuscolo(p)) return std::string(t);
  return tt::primaMinuscola(t);
}

// Leading runs of U+0020 and U+00A0 skipped (trailing with `fine`).
std::string_view senzaSpazi(std::string_view s, bool fine) {
  for (;;) {
    if (fine) {
      if (s.ends_with(' ')) s.remove_suffix(1);
      else if (s.ends_with("\u00A0")) s.remove_suffix(2);
      else return s;
    } else {
      if (s.starts_with(' ')) s.remove_prefix(1);
      else if (s.starts_with("\u00A0")) s.remove_prefix(2);
      else return s;
    }
  }
}

// Runs of letters and digits, as written.
std::vector<std::string_view> sequenze(std::string_view s) {
  std::vector<std::string_view> r;
  std::size_t inizio = std::string_view::npos;
  tt::Caratteri cc(s);
  for (auto it = cc.begin(); it != cc.end(); ++it) {
    if (letteraOCifra(*it)) {
      if (inizio == std::string_view::npos) inizio = it.posizione();
    } else if (inizio != std::string_view::npos) {
      r.push_back(s.substr(inizio, it.posizione() - inizio));
      inizio = std::string_view::npos;
    }
  }
  if (inizio != std::string_view::npos) r.push_back(s.substr(inizio));
  return r;
}

}  // namespace

const std::vector<std::string_view>& fineRiga() {
  // "\r\n" has an entry of its own because the text is walked by characters, and the pair counts
  // as one.
  static const std::vector<std::string_view> t{"\n", "\r", "\r\n", "\v", "\u2028", "\u2029"};
  return t;
}

const std::vector<std::string_view>& legami() {
  // Marks that continuaFrase and fraseProsegue look through while searching for a letter. The full
  // stop is absent, so a sentence already closed before the cursor stops the search.
  static const std::vector<std::string_view> t{"\u2014", "`", ",", "-", "/", ":", ";",
                                               "(",      ")", "[", "]", "{", "}", " "};
  return t;
}

const std::vector<std::string_view>& chiusure() {
  static const std::vector<std::string_view> t{"!", "%", ")", ",", ".", ":", ";", ">", "?", "]", "}"};
  return t;
}

const std::vector<std::string_view>& operatori() {
  static const std::vector<std::string_view> t{"\\", "/", "|", "-", "&", "*", "+", "=", "~"};
  return t;
}

const std::vector<std::string_view>& appMessaggi() {
  static const std::vector<std::string_view> t{"net.whatsapp.WhatsApp",
                                               "com.apple.MobileSMS",
                                               "com.tinyspeck.slackmacgap",
                                               "ru.keepcoder.Telegram",
                                               "org.telegram.desktop",
                                               "com.hnc.Discord",
                                               "com.microsoft.teams2",
                                               "com.facebook.archon",
                                               "whatsapp",
                                               "whatsapp.root",
                                               "telegram",
                                               "discord",
                                               "ms-teams",
                                               "slack"};
  return t;
}

std::string_view rigaPrima(std::string_view testo) {
  std::size_t inizio = 0;
  tt::Caratteri cc(testo);
  for (auto it = cc.begin(); it != cc.end(); ++it)
    if (tra(fineRiga(), *it)) inizio = it.posizione() + (*it).size();
  // A text ending in a line break gives an empty line, which later means no space before and no
  // lowered capital.
  return testo.substr(inizio);
}

std::string_view rigaDopo(std::string_view testo) {
  return testo.substr(0, std::min(testo.find_first_of("\r\n"), testo.size()));
}

// Decides whether the first word keeps its capital in mid-sentence. One passing test below is
// enough; a text that does not begin with a capital gives false, as there is nothing to protect.
bool tieniMaiuscola(std::string_view t, const std::vector<VoceGlossario>& glossario,
                    const std::vector<std::string>& paroleSchermo) {
  std::vector<std::string_view> w;
  std::size_t fine = 0;
  for (std::string_view c : tt::Caratteri(t)) {
    if (!letteraOCifra(c)) break;
    w.push_back(c);
    fine += c.size();
  }
  if (w.empty() || !tt::eMaiuscolo(w.front())) return false;
  const std::string_view parola = t.substr(0, fine);
  const std::string_view seguente = primo(t.substr(fine));

  std::size_t lettere = 0;
  bool tutteMaiuscole = true;
  for (std::string_view c : w) {
    // Digits are left out of the count: "MP3" has two letters, both capital, and is kept, while
    // "A4" has one and must pass another test.
    if (tt::eNumero(c)) continue;
    ++lettere;
    tutteMaiuscole = tutteMaiuscole && tt::eMaiuscolo(c);
  }
  if (lettere >= 2 && tutteMaiuscole) return true;
  if (std::any_of(w.begin() + 1, w.end(), [](std::string_view c) { return tt::eMaiuscolo(c); })) return true;
  if (parola == "Ok" || parola == "Okay") return true;
  if ((parola == "L" || parola == "C") && (seguente == "'" || seguente == "\u2019")) return true;
  if (parola == "I" && seguente == " ") return true;
  for (const VoceGlossario& v : glossario) {
    const std::string& termine = v.termine;
    if (termine.empty() || !tt::eMaiuscolo(primo(termine)) || !tt::iniziaCon(t, termine)) continue;
    // The term must end where a word ends: "Anna" does not protect "Annabella".
    if (!letteraOCifra(primo(t.substr(termine.size())))) return true;
  }
  for (const std::string& s : paroleSchermo)
    for (std::string_view r : sequenze(s))
      if (r == parola) return true;
  return false;
}

// Walks back from the cursor: "ciao, (" passes the bracket, space and comma and reaches a letter,
// so the sentence goes on; "Fine." stops at the full stop. An empty line gives false.
bool continuaFrase(std::string_view prima) {
  const std::vector<std::string_view> cc = tt::caratteri(senzaSpazi(prima, true));
  for (auto it = cc.rbegin(); it != cc.rend(); ++it) {
    if (letteraOCifra(*it)) return true;
    if (!tra(legami(), *it)) return false;
  }
  return false;
}

bool fraseProsegue(std::string_view dopo) {
  for (std::string_view c : tt::Caratteri(senzaSpazi(dopo, false))) {
    // The first letter met decides by its case: a capital is taken as the start of a new sentence.
    if (tt::eLettera(c)) return tt::eMinuscolo(c);
    // Tested before the table below, which also holds the comma, colon and semicolon: here those
    // end the search with true instead of being passed over.
    if (proseguimento(c)) return true;
    if (!tra(legami(), c)) return false;
  }
  return false;
}

// "Davvero?!" loses both marks; a text made of such marks alone becomes empty.
std::string togliSegniFinali(std::string_view t) {
  for (;;) {
    const std::string_view u = ultimo(t);
    if (!finale(u)) return std::string(t);
    t.remove_suffix(u.size());
  }
}

bool eElenco(std::string_view t) {
  // A single line is not treated as a list, even when it begins like an item.
  if (t.find('\n') == std::string_view::npos) return false;
  std::size_t i = 0;
  for (;;) {
    const std::size_t f = t.find('\n', i);
    if (Regole::voceDiElenco(t.substr(i, f == std::string_view::npos ? std::string_view::npos : f - i))) return true;
    if (f == std::string_view::npos) return false;
    i = f + 1;
  }
}

bool spazioPrima(std::string_view prima) {
  if (prima.empty()) return false;
  const std::string_view c = ultimo(prima);
  if (letteraOCifra(c) || tra(chiusure(), c)) return true;
  if (!tra(operatori(), c)) return false;
  const std::string_view resto = prima.substr(0, prima.size() - c.size());
  // An operator asks for a space when it stands alone: "a +" does, "a+" does not.
  return resto.empty() || ultimo(resto) == " ";
}

bool spazioDopo(std::string_view dopo) {
  // At the end of a line a space is left ready for what is written next.
  if (dopo.empty()) return true;
  const std::string_view c = primo(dopo);
  if (letteraOCifra(c)) return true;
  if (!tra(operatori(), c)) return false;
  return primo(dopo.substr(c.size())) == " ";
}

std::string comeMessaggio(std::string_view t, std::string_view prima, std::string_view dopo) {
  if (haSegnoFinale(prima) || haSegnoFinale(dopo)) return std::string(t);
  std::size_t frasi = 0;
  std::size_t i = 0;
  for (;;) {
    const std::size_t f = t.find_first_of(".!?", i);
    const std::string_view parte = t.substr(i, f == std::string_view::npos ? std::string_view::npos : f - i);
    // Blank pieces do not count: "Ciao. Arrivo." splits into "Ciao", " Arrivo" and "", which makes
    // two sentences, so the last full stop is dropped.
    if (!tt::rifila(parte, tt::Insieme::spazi).empty()) ++frasi;
    if (f == std::string_view::npos) break;
    i = f + 1;
  }
  // An ellipsis, or a closing "?" or "!", is left in place.
  if (frasi > 2 || !tt::finisceCon(t, ".") || tt::finisceCon(t, "..")) return std::string(t);
  return std::string(t.substr(0, t.size() - 1));
}

std::string adatta(std::string_view testo, const std::optional<std::string>& testoPrima,
                   const std::optional<std::string>& testoDopo, const std::optional<std::string>& selezione,
                   const std::vector<VoceGlossario>& glossario, const std::vector<std::string>& paroleSchermo,
                   const std::optional<std::string>& bundleID, bool puntoFinale,
                   const std::optional<std::string>& aCapoFinale) {
  std::string t(tt::rifila(testo, tt::Insieme::spaziEACapo));
  // Nothing is inserted for blank text, not even aCapoFinale.
  if (t.empty()) return t;
  const std::string_view P = rigaPrima(testoPrima ? std::string_view(*testoPrima) : std::string_view());
  const std::string_view D = rigaDopo(testoDopo ? std::string_view(*testoDopo) : std::string_view());
  // Asked before any step changes the text, since the answer depends on the original capital.
  const bool tieni = tieniMaiuscola(t, glossario, paroleSchermo);

  // With the selection " casa " and puntoFinale false, the text "Villa." is lowered, loses its
  // full stop and gets both spaces back: " villa ". The text around the selection plays no part
  // here.
  if (selezione && !selezione->empty()) {
    const std::string_view sel = *selezione;
    const std::string_view S = sel.substr(std::min(sel.find_first_not_of(' '), sel.size()));
    if (!S.empty()) {
      const std::string_view p = primo(S);
      if (tt::eLettera(p) && tt::eMinuscolo(p) && !tieni) t = abbassa(t);
      if (!tra(chiusure(), ultimo(S)) && !puntoFinale) t = togliSegniFinali(t);
    }
    if (primo(sel) == " ") FONDAMENTA_FALSO_WRESTRICT(t.insert(0, " "));
    if (aCapoFinale) return t + *aCapoFinale;
    if (ultimo(sel) == " ") t += ' ';
    return t;
  }

  if (bundleID && tra(appMessaggi(), *bundleID) && !puntoFinale) t = comeMessaggio(t, P, D);
  // With "Vado a" before the cursor and nothing after, "Casa mia." becomes " casa mia. ": lowered
  // because the sentence goes on, a space before because a letter precedes, a space after because
  // the line ends.
  if (continuaFrase(P) && !tieni) t = abbassa(t);
  if (fraseProsegue(D) && !puntoFinale) t = togliSegniFinali(t);
  // A list gets no spaces at its ends; a leading one would shift its first item.
  if (eElenco(t)) return aCapoFinale ? t + *aCapoFinale : t;
  if (spazioPrima(P)) FONDAMENTA_FALSO_WRESTRICT(t.insert(0, " "));
  // The given line ending takes the place of the closing space.
  if (aCapoFinale) return t + *aCapoFinale;
  if (spazioDopo(D)) t += ' ';
  return t;
}

std::string adatta(std::string_view testo, const ContestoDettatura& contesto,
                   const std::vector<VoceGlossario>& glossario, bool puntoFinale,
                   const std::optional<std::string>& aCapoFinale) {
  return adatta(testo, contesto.testoPrima, contesto.testoDopo, contesto.selezione, glossario, contesto.paroleSchermo,
                contesto.bundleID, puntoFinale, aCapoFinale);
}

std::string adatta(std::string_view testo, const std::optional<std::string>& testoPrima,
                   const std::optional<std::string>& testoDopo) {
  // No application is given, so the messaging rule does not apply, and with puntoFinale false the
  // closing marks may still be dropped when the sentence goes on.
  return adatta(testo, testoPrima, testoDopo, std::nullopt, {}, {}, std::nullopt, false, std::nullopt);
}

}  // namespace cervello::AdattaAlContesto
