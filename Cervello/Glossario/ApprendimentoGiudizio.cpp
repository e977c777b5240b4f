// Judging the differences between a pasted text and the field's text.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Hash.hpp"
#include "Cervello/Glossario/Apprendimento.hpp"
#include "Cervello/Glossario/Lessico.hpp"
#include "Cervello/Glossario/ParoleComuni.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Apprendimento {

namespace ft = fondamenta::testo;

namespace {

using Lettere = std::vector<std::string>;

// Expects a folded key, as Pezzo::chiave holds; a word as written could miss its entry.
bool inComuni(const std::string& chiave) {
  return ParoleComuni::italiane().count(chiave) || ParoleComuni::aggiunte().count(chiave);
}
// Common: in the word lists, or a real word for the spell checker.
bool comune(const Pezzo& p) { return inComuni(p.chiave) || Lessico::esiste(p.testo); }

// Function words, also looked up by folded key.
bool vuota(const std::string& chiave) { return CorrezioneFuzzy::paroleVuote().count(chiave) > 0; }

std::size_t lunghezza(std::string_view s) { return ft::contaCaratteri(s); }

Lettere caratteriDi(std::string_view s) {
  Lettere l;
  for (std::string_view c : ft::Caratteri(s)) l.emplace_back(c);
  return l;
}

// Works from the folded keys, so differences that folding removes, such as case, do not reach the
// letter comparisons in giudica.
Lettere lettereDi(const std::vector<Pezzo>& parole) {
  std::vector<std::string> chiavi;
  chiavi.reserve(parole.size());
  for (const auto& p : parole) chiavi.push_back(p.chiave);
  return Testo::lettere(chiavi);
}

Lettere soloLettere(const Lettere& l) {
  Lettere u;
  std::copy_if(l.begin(), l.end(), std::back_inserter(u), [](const std::string& c) { return ft::eLettera(c); });
  return u;
}

// An empty key is refused first, since the loop alone would accept it.
bool soloCifre(const std::string& chiave) {
  if (chiave.empty()) return false;
  for (std::string_view c : ft::Caratteri(chiave))
    if (!ft::eNumero(c)) return false;
  return true;
}

bool haMaiuscola(std::string_view testo) {
  for (std::string_view c : ft::Caratteri(testo))
    if (ft::eMaiuscolo(c)) return true;
  return false;
}

// The characters of a text as written, from the first to the last of `parole`.
std::string tratto(const Caratteri& cs, const std::vector<Pezzo>& parole) {
  std::string s;
  // front() and back() need at least one piece.
  if (parole.empty()) return s;
  // Copies what stands between the words as well. Marks left out of `parole` therefore show up
  // again in the text, where separatoriSemplici can see them.
  for (std::size_t k = parole.front().inizio; k < parole.back().fine; ++k) s += cs[k];
  return s;
}

// The views borrow from `cs` and must not outlive it.
std::vector<std::string_view> viste(const Caratteri& cs) { return {cs.begin(), cs.end()}; }

// Divides by the longer length: 2 edits between 6 and 8 letters give 0.25. Two empty sides give 0.
double relativa(std::size_t d, std::size_t x, std::size_t y) {
  const std::size_t m = std::max(x, y);
  return static_cast<double>(d) / static_cast<double>(m == 0 ? 1 : m);
}

// Rule 12c: a long unknown new word one letter away from a common word, or
// close to a word of a glossary term, is a typing error.
bool refusoDiParolaLunga(const Pezzo& d, const std::unordered_set<std::string>& paroleTermini) {
  const Lettere chiave = caratteriDi(d.chiave);
  // Short words, words in capitals and known words are not suspected.
  if (chiave.size() < 5 || tuttoMaiuscolo(d) || comune(d)) return false;
  for (const auto& c : ParoleComuni::italiane()) {
    // Comparing the first byte is a cheap filter before the split into characters; the whole first
    // character is checked after it, because different characters can share a first byte.
    if (c.empty() || !d.chiave.starts_with(std::string_view(c).substr(0, 1))) continue;
    const Lettere lc = caratteriDi(c);
    if (lc.front() != chiave.front()) continue;
    const auto differenza = lc.size() > chiave.size() ? lc.size() - chiave.size() : chiave.size() - lc.size();
    // Only a missing or extra inner letter counts here, not a replaced one: "dotore" against
    // "dottore" matches.
    if (differenza == 1 && unaInPiu(chiave, lc)) return true;
  }
  for (const auto& t : paroleTermini) {
    // Equal to a term's word means it is spelt as the glossary has it.
    if (t == d.chiave) continue;
    const Lettere lt = caratteriDi(t);
    const auto differenza = lt.size() > chiave.size() ? lt.size() - chiave.size() : chiave.size() - lt.size();
    // Up to a quarter of the longer word may differ: one edit in 5 letters gives 0.2 and passes,
    // two edits in 7 give about 0.29 and do not.
    if (differenza <= 2 && relativa(Testo::distanza(chiave, lt), chiave.size(), lt.size()) <= 0.25) return true;
  }
  return false;
}

}  // namespace

// da<Scarto> searches these same strings to read a case back, so changing one makes values already
// written unreadable.
std::string_view nome(Scarto s) {
  switch (s) {
    case Scarto::aggiuntaOTaglio: return "aggiuntaOTaglio";
    case Scarto::inCoda: return "inCoda";
    case Scarto::senzaAppiglio: return "senzaAppiglio";
    case Scarto::lunga: return "lunga";
    case Scarto::numeri: return "numeri";
    case Scarto::separatori: return "separatori";
    case Scarto::soloGrafia: return "soloGrafia";
    case Scarto::giaNota: return "giaNota";
    case Scarto::parolaVera: return "parolaVera";
    case Scarto::paroleComuni: return "paroleComuni";
    case Scarto::refuso: return "refuso";
    case Scarto::diversa: return "diversa";
    case Scarto::testoDiverso: return "testoDiverso";
  }
  return "";
}

// ---- the tests ----

bool tuttoMaiuscolo(const Pezzo& pezzo) {
  // Digits and signs are passed over: "H2O" has two capitals and passes, "A4" has a single letter
  // and does not.
  std::size_t lettere = 0;
  for (std::string_view c : ft::Caratteri(pezzo.testo)) {
    if (!ft::eLettera(c)) continue;
    if (!ft::eMaiuscolo(c)) return false;
    ++lettere;
  }
  return lettere >= 2;
}

bool codaChiusa(const std::vector<Pezzo>& vecchie, const std::vector<Pezzo>& nuove) {
  // Equal sizes with a non-empty `vecchie` also mean a non-empty `nuove`, so both back() calls
  // have an element.
  if (vecchie.empty() || vecchie.size() != nuove.size()) return false;
  const auto& v = vecchie.back().chiave;
  const auto& n = nuove.back().chiave;
  // With "mario" replaced by "mar" the new key is a prefix of the old one, so the word may be half
  // typed and the tail stays open.
  return lunghezza(n) >= 3 && !ft::iniziaCon(v, n) && !ft::iniziaCon(n, v);
}

// Judges each run of characters that are neither letters nor numbers. Blanks may repeat, but a
// joining sign must stand alone: "e-mail" passes, while " - " is a run of three with a sign in it
// and fails. A tab or line feed fails too.
bool separatoriSemplici(std::string_view testo) {
  const auto cs = Testo::caratteri(testo);
  std::size_t i = 0;
  while (i < cs.size()) {
    if (ft::eLettera(cs[i]) || ft::eNumero(cs[i])) {
      ++i;
      continue;
    }
    const std::size_t inizio = i;
    bool bianchi = true;
    for (; i < cs.size() && !ft::eLettera(cs[i]) && !ft::eNumero(cs[i]); ++i)
      bianchi = bianchi && (cs[i] == " " || cs[i] == "\u00A0");
    if (bianchi) continue;
    const std::string_view c = cs[inizio];
    if (i - inizio != 1 || !(c == "'" || c == "\u2019" || c == "-" || c == ".")) return false;
  }
  return true;
}

// Walks back over the characters in `passa`, and the first other one decides. In `Ciao. "Anna` the
// walk from the A passes the quote and the space and meets the full stop, so the answer is true.
// An index past the end is clamped, and reaching the start counts as a sentence start.
bool inizioFrase(const Caratteri& cs, std::size_t indice) {
  static const std::unordered_set<std::string_view> passa{" ", "\t", "\u00A0", "\"",     "\u201C", "\u00AB",
                                                          "(", "'",  "*",      "\u2022", "-"};
  static const std::unordered_set<std::string_view> fine{".", "!", "?", "\n", "\r", "\r\n", "\u2026"};
  std::size_t k = std::min(indice, cs.size());
  while (k > 0) {
    const std::string_view c = cs[k - 1];
    if (!passa.count(c)) return fine.count(c) > 0;
    --k;
  }
  return true;
}

// The text itself is not read; the pieces carry what is needed.
bool contieneNomeProprio(std::string_view, const std::vector<Pezzo>& pezzi, bool ignoraPrimo) {
  for (std::size_t k = 0; k < pezzi.size(); ++k) {
    const Pezzo& p = pezzi[k];
    Lettere lettere;
    for (std::string_view c : ft::Caratteri(p.testo))
      if (ft::eLettera(c)) lettere.emplace_back(c);
    if (lettere.empty()) continue;
    // Comes before the test for inner capitals, which any word in capitals would pass.
    if (tuttoMaiuscolo(p)) {
      // Up to four capitals count as a name without a lookup; longer ones only when neither the
      // lists nor the spell checker knows the word.
      if (lettere.size() <= 4) return true;
      if (!inComuni(p.chiave) && !Lessico::esiste(p.testo)) return true;
      continue;
    }
    // A capital after the first letter, as in "iPhone", is enough even for the first piece of a
    // sentence, because sentence position explains only an initial capital.
    if (std::any_of(lettere.begin() + 1, lettere.end(), [](const std::string& c) { return ft::eMaiuscolo(c); }))
      return true;
    if (!ft::eMaiuscolo(lettere.front()) || (k == 0 && ignoraPrimo)) continue;
    // Must come before the next test: inComuni also covers this list and would make its
    // capitalised words count as ordinary.
    if (ParoleComuni::aggiunte().count(p.chiave)) return true;
    if (!inComuni(p.chiave) && !Lessico::esiste(p.testo)) return true;
  }
  return false;
}

// Skips the common start, drops one element of the longer list there and compares the rest. For
// "cane" and "canne" the start is 3 long, and after the extra n both end in "e".
bool unaInPiu(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  const auto& lunga = x.size() >= y.size() ? x : y;
  const auto& corta = x.size() >= y.size() ? y : x;
  if (lunga.size() != corta.size() + 1 || corta.size() < 4) return false;
  std::size_t p = 0;
  while (p < corta.size() && lunga[p] == corta[p]) ++p;
  // No common start means the difference is at the first element; a start as long as the shorter
  // list means the extra one is last.
  if (p == 0 || p >= corta.size()) return false;
  return std::equal(lunga.begin() + static_cast<std::ptrdiff_t>(p) + 1, lunga.end(),
                    corta.begin() + static_cast<std::ptrdiff_t>(p));
}

// Cuts before a capital that follows a small letter, and each part must be a known word of two
// characters or more. "iPhone" gives "i" and "Phone" and fails on the one-letter part.
bool paroleUnite(const Pezzo& pezzo) {
  const Lettere cs = caratteriDi(pezzo.testo);
  if (cs.size() < 4 || tuttoMaiuscolo(pezzo)) return false;
  std::vector<std::string> parti(1);
  for (std::size_t k = 0; k < cs.size(); ++k) {
    if (k > 0 && ft::eMaiuscolo(cs[k]) && ft::eMinuscolo(cs[k - 1])) parti.emplace_back();
    parti.back() += cs[k];
  }
  if (parti.size() < 2) return false;
  return std::all_of(parti.begin(), parti.end(), [](const std::string& parte) {
    const auto piegata = Testo::piega(parte);
    return lunghezza(piegata) >= 2 && (ParoleComuni::italiane().count(piegata) || Lessico::esiste(parte));
  });
}

// Each distance is divided by its own longer length before the smaller is taken, so words that
// differ in spelling but sound alike stay close.
double distanzaRelativa(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  const double lettere = relativa(Testo::distanza(x, y), x.size(), y.size());
  const auto fx = Testo::fonetica(x), fy = Testo::fonetica(y);
  return std::min(lettere, relativa(Testo::distanza(fx, fy), fx.size(), fy.size()));
}

// ---- judging ----

IndiceGlossario indiceGlossario(const std::vector<VoceGlossario>& glossario) {
  IndiceGlossario r;
  for (const auto& v : glossario) {
    r.termini.try_emplace(Testo::chiave(v.termine), v.termine);
    for (const auto& t : Testo::tokens(v.termine))
      if (lunghezza(t.testo) > 4) r.paroleTermini.insert(Testo::piega(t.testo));
    for (const auto& variante : v.varianti) r.varianti.insert(Testo::chiave(variante));
  }
  return r;
}

// A chain of tests in which the first that applies fixes the verdict, so the order decides which
// reason is reported. Limits and position come first, then numbers, separators and spelling, then
// what the glossary already knows, then whether the old and new words are ordinary, and last the
// distance.
Esito giudica(const std::vector<Pezzo>& vecchie, std::string_view testoVecchio, const std::vector<Pezzo>& nuove,
              std::string_view testoNuovo, double distanzaMassima, const Caratteri& testoA, const Caratteri& testoB,
              bool ancorata, bool seguita, bool ignoraMaiuscole,
              const std::unordered_map<std::string, std::string>& termini,
              const std::unordered_set<std::string>& varianti, const std::unordered_set<std::string>& paroleTermini,
              int paroleMassime) {
  // A negative limit becomes 0; converted directly it would turn into a huge one and let any
  // length through.
  const auto massime = static_cast<std::size_t>(std::max(paroleMassime, 0));
  if (vecchie.size() > massime || nuove.size() > massime) return Esito::diScarto(Scarto::lunga);
  // Without unchanged text after the difference, the user may still be at work on its last word.
  if (!seguita && !codaChiusa(vecchie, nuove)) return Esito::diScarto(Scarto::inCoda);
  if (!ancorata) return Esito::diScarto(Scarto::senzaAppiglio);
  // From here on both lists have a front() and a back().
  if (vecchie.empty() || nuove.empty()) return Esito::diScarto(Scarto::aggiuntaOTaglio);

  auto unaSolaCifre = [](const std::vector<Pezzo>& ps) {
    return std::any_of(ps.begin(), ps.end(), [](const Pezzo& p) { return soloCifre(p.chiave); });
  };
  // One word made only of numbers, on either side, is enough to set the difference aside.
  if (unaSolaCifre(vecchie) || unaSolaCifre(nuove)) return Esito::diScarto(Scarto::numeri);
  if (!separatoriSemplici(testoVecchio) || !separatoriSemplici(testoNuovo) ||
      Testo::incollato(viste(testoA), vecchie.front().inizio, vecchie.back().fine) ||
      Testo::incollato(viste(testoB), nuove.front().inizio, nuove.back().fine))
    return Esito::diScarto(Scarto::separatori);

  const Lettere lettereVecchie = lettereDi(vecchie), lettereNuove = lettereDi(nuove);
  // The lists differ but agree once everything except letters is dropped, so the edit changed no
  // letter.
  if (lettereVecchie != lettereNuove && soloLettere(lettereVecchie) == soloLettere(lettereNuove))
    return Esito::diScarto(Scarto::numeri);

  const auto chiaveVecchia = Testo::chiave(testoVecchio), chiaveNuova = Testo::chiave(testoNuovo);
  std::optional<std::string> termine;
  // The term is taken as the glossary writes it, which may differ from what the user typed.
  if (auto it = termini.find(chiaveNuova); it != termini.end()) termine = it->second;

  // An initial capital at a sentence start proves nothing, so it is discounted for the first new
  // word. This local `nome` hides the function of the same name.
  const bool nome =
      !ignoraMaiuscole && contieneNomeProprio(testoNuovo, nuove, inizioFrase(testoB, nuove.front().inizio));

  // With the same letters, a differing key is worth learning only when it leads to a glossary
  // term, or when it gives capitals of a name to a text that had none.
  if (lettereVecchie == lettereNuove) {
    if (chiaveVecchia == chiaveNuova) return Esito::diScarto(Scarto::soloGrafia);
    const bool nomeSenzaMaiuscole = nome && !haMaiuscola(testoVecchio);
    if (!nomeSenzaMaiuscole && !termine) return Esito::diScarto(Scarto::soloGrafia);
  }

  // The replaced text was itself a glossary term, so the edit undoes it. Tested before the
  // variants and the ordinary-word tests, which would set it aside without reporting the return.
  if (auto it = termini.find(chiaveVecchia); it != termini.end())
    return Esito::diRitorno(Correzione{std::string(testoVecchio), std::string(testoNuovo), termine, false, false});
  if (varianti.count(chiaveVecchia)) return Esito::diScarto(Scarto::giaNota);

  // Points into `vecchie`, which must stay unchanged while these pointers are in use.
  std::vector<const Pezzo*> contenuto;
  for (const auto& p : vecchie)
    if (!vuota(p.chiave)) contenuto.push_back(&p);
  if (contenuto.empty()) return Esito::diScarto(Scarto::parolaVera);
  bool soloMaiuscola = false;
  // A lone content word is risky to learn from if it is also an ordinary word, since a correction
  // would touch its normal uses. Several content words together skip this test.
  if (contenuto.size() == 1) {
    const Pezzo& w = *contenuto.front();
    const auto cw = caratteriDi(w.testo);
    const bool iniziale = !cw.empty() && ft::eMaiuscolo(cw.front());
    // The check as a name is reserved for words of four characters or more with an initial capital
    // and not wholly in capitals.
    const bool vera =
        comune(w) || (cw.size() >= 4 && iniziale && !tuttoMaiuscolo(w) && Lessico::esisteComeNome(w.testo));
    const std::size_t lungChiave = lunghezza(w.chiave);
    if (vera || lungChiave < 2) {
      // An initial capital counts only away from a sentence start in the expected text, where an
      // ordinary word would have none.
      const bool scrittaMaiuscola = tuttoMaiuscolo(w) || (iniziale && !inizioFrase(testoA, w.inizio));
      // Lets an ordinary word through when it was written with telling capitals and became a term
      // or a name. The correction is then tied to the capitalised form, so the same word in small
      // letters is left alone.
      if (!(lungChiave >= 2 && (termine || nome) && scrittaMaiuscola)) return Esito::diScarto(Scarto::parolaVera);
      soloMaiuscola = true;
    }
  }

  // A new text that is a glossary term skips these doubts, since its spelling is already vouched
  // for; only the distance test still applies.
  if (!termine) {
    if (!nome && std::all_of(nuove.begin(), nuove.end(), comune)) return Esito::diScarto(Scarto::paroleComuni);
    // One letter of difference with a common word on either side looks like a slip of the keys,
    // not a word misheard.
    if (!nome && Testo::distanza(lettereVecchie, lettereNuove) <= 1 &&
        (std::any_of(vecchie.begin(), vecchie.end(), comune) || std::any_of(nuove.begin(), nuove.end(), comune)))
      return Esito::diScarto(Scarto::refuso);
    // Runs even for a proper name, because a capitalised typing error can look like an unknown
    // name.
    for (const auto& d : nuove)
      if (refusoDiParolaLunga(d, paroleTermini)) return Esito::diScarto(Scarto::refuso);
    if (std::any_of(nuove.begin(), nuove.end(), [](const Pezzo& p) { return paroleUnite(p); }))
      return Esito::diScarto(Scarto::separatori);
    // One or two old letters are too little to recognise the word by.
    if (lettereVecchie.size() <= 2) return Esito::diScarto(Scarto::refuso);
  }

  // A distance equal to the limit passes: 3 edits in 6 letters give 0.5, which the default limit
  // accepts.
  if (distanzaRelativa(lettereVecchie, lettereNuove) > distanzaMassima) return Esito::diScarto(Scarto::diversa);
  return Esito::diCorrezione(
      Correzione{std::string(testoVecchio), std::string(testoNuovo), termine, nome, soloMaiuscola});
}

// Groups consecutive changed steps into one difference, keeps those inside the paste, and passes
// them to giudica. Differences are recorded whatever the verdict, while corrections and returns
// also go into their own lists.
Confronto confronta(std::string_view incollato, std::string_view ora, const std::vector<VoceGlossario>& glossario,
                    std::string_view prima, std::string_view dopo, const Soglie& soglie) {
  auto al = allinea(incollato, ora, prima, dopo);
  // Without an alignment the result is empty with coverage 0.
  if (!al) return {};
  const auto indice = indiceGlossario(glossario);
  const auto& a = al->a;
  const auto& b = al->b;
  const auto& passi = al->passi;
  // Named copies: a lambda below uses them (clang refuses to capture structured bindings).
  const auto primaRegione = al->regione.first;
  const auto ultimaRegione = al->regione.second;

  // Equal keys make a step unchanged, for marks as well as words. Otherwise a word on either side
  // makes it `parola`, and changes among marks alone are `neutro`.
  std::vector<Tipo> tipi;
  tipi.reserve(passi.size());
  for (const auto& p : passi) {
    if (p.i && p.j && a[*p.i].chiave == b[*p.j].chiave) tipi.push_back(Tipo::uguale);
    else if ((p.i && a[*p.i].parola) || (p.j && b[*p.j].parola)) tipi.push_back(Tipo::parola);
    else tipi.push_back(Tipo::neutro);
  }

  Confronto r;
  r.copertura = al->copertura;
  std::size_t s = 0;
  while (s < passi.size()) {
    if (tipi[s] == Tipo::uguale) {
      ++s;
      continue;
    }
    // The run extends to the next unchanged step, so `s` is already past it when a `continue`
    // below drops the difference.
    const std::size_t inizioGrezzo = s;
    while (s < passi.size() && tipi[s] != Tipo::uguale) ++s;
    const std::size_t fineGrezza = s;  // exclusive
    // Changed marks at the edges are trimmed, so a full stop added after a corrected word is not
    // part of it. A run of marks alone leaves nothing and is skipped.
    std::size_t da = inizioGrezzo, a_ = fineGrezza;
    while (da < a_ && tipi[da] == Tipo::neutro) ++da;
    while (a_ > da && tipi[a_ - 1] == Tipo::neutro) --a_;
    if (da == a_) continue;

    // Uses the untrimmed end: any step after the run is an unchanged one.
    const bool seguita = fineGrezza < passi.size();
    std::vector<std::size_t> indiciVecchi, indiciNuovi;
    for (std::size_t k = da; k < a_; ++k) {
      if (passi[k].i) indiciVecchi.push_back(*passi[k].i);
      if (passi[k].j) indiciNuovi.push_back(*passi[k].j);
    }
    // A run that is not first follows an unchanged step. One at the very start is anchored only if
    // it begins with the first expected piece.
    const bool ancorata = inizioGrezzo != 0 || (!indiciVecchi.empty() && indiciVecchi.front() == 0);

    if (!indiciVecchi.empty()) {
      // An edit of the text around the paste is not ours to judge.
      if (std::any_of(indiciVecchi.begin(), indiciVecchi.end(),
                      [&](std::size_t i) { return i < primaRegione || i > ultimaRegione; }))
        continue;
    } else {
      // An insertion counts only inside the pasted text, never right after it.
      std::optional<std::size_t> precedente;
      // The condition tests k and then lowers it, so the search runs from da - 1 down to 0 without
      // wrapping.
      for (std::size_t k = da; k-- > 0;)
        if (passi[k].i) {
          precedente = passi[k].i;
          break;
        }
      // The piece before must come before the last pasted one; equal to it, the new words were
      // typed after the paste.
      if (!precedente || *precedente < primaRegione || *precedente >= ultimaRegione) continue;
    }

    std::vector<Pezzo> vecchie, nuove;
    // Runs parallel to `nuove`, holding each word's index in `b` for the search of its neighbours;
    // both must be changed together.
    std::vector<std::size_t> posNuove;
    for (auto i : indiciVecchi)
      if (a[i].parola) vecchie.push_back(a[i]);
    for (auto j : indiciNuovi)
      if (b[j].parola) {
        nuove.push_back(b[j]);
        posNuove.push_back(j);
      }
    // An article or preposition written in front of the corrected word is not part of it.
    if (nuove.size() > 1 && !vecchie.empty() && vuota(nuove.front().chiave) && !vuota(vecchie.front().chiave)) {
      nuove.erase(nuove.begin());
      posNuove.erase(posNuove.begin());
    }
    const auto testoVecchio = tratto(al->testoA, vecchie);
    const auto testoNuovo = tratto(al->testoB, nuove);

    // With 3 of 10 pasted words left, 0.3 is below the default 0.5: the differences are still
    // listed, but none is judged.
    if (r.copertura < soglie.coperturaMinima) {
      r.differenze.push_back({testoVecchio, testoNuovo, Scarto::testoDiverso});
      continue;
    }
    // Must precede the use of posNuove.front() and back() below, which need at least one new word.
    if (vecchie.empty() || nuove.empty()) {
      r.differenze.push_back({testoVecchio, testoNuovo, Scarto::aggiuntaOTaglio});
      continue;
    }

    // Capitals say nothing when the text around is written in capitals.
    bool ignoraMaiuscole = false;
    // Only the nearest word on each side is looked at, and either one in capitals is enough.
    for (std::size_t k = posNuove.front(); k-- > 0;)
      if (b[k].parola) {
        ignoraMaiuscole = tuttoMaiuscolo(b[k]);
        break;
      }
    for (std::size_t k = posNuove.back() + 1; k < b.size(); ++k)
      if (b[k].parola) {
        ignoraMaiuscole = ignoraMaiuscole || tuttoMaiuscolo(b[k]);
        break;
      }

    auto esito =
        giudica(vecchie, testoVecchio, nuove, testoNuovo, soglie.distanzaMassima, al->testoA, al->testoB, ancorata,
                seguita, ignoraMaiuscole, indice.termini, indice.varianti, indice.paroleTermini, soglie.paroleMassime);
    switch (esito.caso) {
      case Esito::Caso::correzione: {
        // Recorded for each occurrence, even when the correction itself merges with an earlier
        // one.
        r.differenze.push_back({testoVecchio, testoNuovo, std::nullopt});
        auto& c = *esito.correzione;
        const auto chiaveDa = Testo::chiave(c.da);
        // The same change seen twice gives one correction: the new text must match exactly, the
        // old one only by key. The first sighting is kept and can only gain the proper-name mark.
        auto gia = std::find_if(r.correzioni.begin(), r.correzioni.end(),
                                [&](const Correzione& x) { return x.a == c.a && Testo::chiave(x.da) == chiaveDa; });
        if (gia != r.correzioni.end()) gia->nomeProprio = gia->nomeProprio || c.nomeProprio;
        else r.correzioni.push_back(std::move(c));
        break;
      }
      case Esito::Caso::ritorno:
        // In the list of differences a return appears as already known; the edit itself goes to
        // `ritorni`.
        r.differenze.push_back({testoVecchio, testoNuovo, Scarto::giaNota});
        r.ritorni.push_back(std::move(*esito.correzione));
        break;
      case Esito::Caso::scarto: r.differenze.push_back({testoVecchio, testoNuovo, esito.scarto}); break;
    }
  }
  return r;
}

// ---- JSON ----

namespace {
// Serves both JSON types. The order of the assignments shows in ordered_json, which keeps
// insertion order, while plain json sorts its keys.
template <class J>
void scriviCorrezione(J& j, const Correzione& c) {
  j = J::object();
  j["da"] = c.da;
  j["a"] = c.a;
  if (c.termine) j["termine"] = *c.termine;
  j["nomeProprio"] = c.nomeProprio;
  j["soloMaiuscola"] = c.soloMaiuscola;
}
// Only "da" and "a" are required, so an object without the other fields can still be read.
template <class J>
void leggiCorrezione(const J& j, Correzione& c) {
  codifica::richiediOggetto(j);
  c.da = codifica::richiesto<std::string>(j, "da");
  c.a = codifica::richiesto<std::string>(j, "a");
  c.termine = codifica::opzionale<std::string>(j, "termine");
  c.nomeProprio = codifica::opzionale<bool>(j, "nomeProprio").value_or(false);
  c.soloMaiuscola = codifica::opzionale<bool>(j, "soloMaiuscola").value_or(false);
}
template <class J>
void leggiScarto(const J& j, Scarto& s) {
  auto testo = codifica::valore<std::string>(j);
  auto caso = da<Scarto>(testo);
  // An unknown name is an error carrying the text, not a default reason, and `s` keeps its old
  // value.
  if (!caso)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {}, "impossibile creare Scarto dal testo " + testo);
  s = *caso;
}
}  // namespace

void to_json(nlohmann::json& j, const Correzione& c) { scriviCorrezione(j, c); }
void to_json(nlohmann::ordered_json& j, const Correzione& c) { scriviCorrezione(j, c); }
void from_json(const nlohmann::json& j, Correzione& c) { leggiCorrezione(j, c); }
void from_json(const nlohmann::ordered_json& j, Correzione& c) { leggiCorrezione(j, c); }
// Without these overloads the library would write an enum as its number, which would change
// meaning if the cases were reordered.
void to_json(nlohmann::json& j, Scarto s) { j = std::string(nome(s)); }
void to_json(nlohmann::ordered_json& j, Scarto s) { j = std::string(nome(s)); }
void from_json(const nlohmann::json& j, Scarto& s) { leggiScarto(j, s); }
void from_json(const nlohmann::ordered_json& j, Scarto& s) { leggiScarto(j, s); }

}  // namespace cervello::Apprendimento

namespace cervello {
// Searches by the names that `nome` gives, so each string is written once. The match is exact, and
// a case missing from tuttiScarti could be written but not read back.
template <>
std::optional<Apprendimento::Scarto> da<Apprendimento::Scarto>(std::string_view n) {
  for (auto s : Apprendimento::tuttiScarti)
    if (Apprendimento::nome(s) == n) return s;
  return std::nullopt;
}
}  // namespace cervello

// Takes in the five fields compared by equality, the optional term included.
std::size_t std::hash<cervello::Apprendimento::Correzione>::operator()(
    const cervello::Apprendimento::Correzione& c) const noexcept {
  cervello::Hash h;
  h.aggiungi(c.da);
  h.aggiungi(c.a);
  h.aggiungi(c.termine);
  h.aggiungi(c.nomeProprio);
  h.aggiungi(c.soloMaiuscola);
  return h.valore();
}

// The reason is part of the hash, as equality also tells apart two differences with the same
// texts.
std::size_t std::hash<cervello::Apprendimento::Differenza>::operator()(
    const cervello::Apprendimento::Differenza& d) const noexcept {
  cervello::Hash h;
  h.aggiungi(d.prima);
  h.aggiungi(d.dopo);
  h.aggiungi(d.scarto);
  return h.valore();
}

// Covers the three limits that equality compares.
std::size_t std::hash<cervello::Apprendimento::Soglie>::operator()(
    const cervello::Apprendimento::Soglie& s) const noexcept {
  cervello::Hash h;
  h.aggiungi(s.paroleMassime);
  h.aggiungi(s.coperturaMinima);
  h.aggiungi(s.distanzaMassima);
  return h.valore();
}
