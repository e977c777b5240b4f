/*
 * Corrects a text against a glossary, replacing runs of words with glossary terms and recording
 * each replacement. Indice is prepared once from the entries: a map of exact keys for terms and
 * variants, and a list of fuzzy candidates grouped by sound and length. applica splits the text
 * into Parole and walks it left to right, asking esatta first and vicina only when that finds
 * nothing; a hit moves the position past its span, so replacements cannot overlap. The characters
 * in Parole are views into the text, which must stay alive meanwhile. applica only reads the
 * index, so one index can serve many texts.
 */
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Lessico.hpp"
#include "Cervello/Glossario/ParoleComuni.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::CorrezioneFuzzy {

const Soglie& Soglie::predefinite() {
  static const Soglie s{};
  return s;
}

std::string_view nome(Passata p) {
  switch (p) {
    case Passata::variante: return "variante";
    case Passata::grafia: return "grafia";
    case Passata::fuzzy: return "fuzzy";
  }
  // Reached only when p holds a value outside the three enumerators.
  return "variante";
}

// Searches through nome, so each spelling is written once. A new enumerator must also join this
// list, or its name would not be read back.
std::optional<Passata> passataDa(std::string_view n) {
  for (Passata p : {Passata::variante, Passata::grafia, Passata::fuzzy})
    if (nome(p) == n) return p;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Sostituzione& s) {
  j = nlohmann::json{{"da", s.da}, {"a", s.a}, {"passata", nome(s.passata)}};
}

void from_json(const nlohmann::json& j, Sostituzione& s) {
  codifica::richiediOggetto(j);
  s.da = codifica::richiesto<std::string>(j, "da");
  s.a = codifica::richiesto<std::string>(j, "a");
  const std::string p = codifica::richiesto<std::string>(j, "passata");
  const auto passata = passataDa(p);
  // An unknown name is an error rather than a default; da and a are already assigned by then.
  if (!passata)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {std::string("passata")},
                           "Cannot initialize Passata from invalid String value " + p);
  s.passata = *passata;
}

}  // namespace cervello::CorrezioneFuzzy

namespace cervello::CorrezioneFuzzy {

namespace ft = fondamenta::testo;

namespace {

bool comune(const std::string& parola) { return ParoleComuni::italiane().count(parola) > 0; }
// The wider test is for words of the text; the index uses the narrower one to judge the terms
// themselves.
bool comuneOAggiunta(const std::string& parola) {
  return ParoleComuni::italiane().count(parola) > 0 || ParoleComuni::aggiunte().count(parola) > 0;
}

std::vector<std::string> parolePiegate(std::string_view testo) {
  std::vector<std::string> p;
  for (const auto& t : Testo::tokens(testo)) p.push_back(Testo::piega(t.testo));
  return p;
}

bool iniziaMaiuscola(std::string_view testo) {
  // Returns in the first round, so only the first character counts; empty text gives false.
  for (std::string_view c : ft::Caratteri(testo)) return ft::eMaiuscolo(c);
  return false;
}

// Also true for a term without letters, such as "123", which lowercasing leaves unchanged.
bool senzaMaiuscoleScritte(const std::string& termine) { return ft::minuscolo(termine) == termine; }

// The term, with an initial capital when the span has one and the term none.
std::string comeLoSpan(const std::string& termine, std::string_view span) {
  // With the term "budget", the span "Badget" gives "Budget" and "badget" gives "budget". A term
  // that has a capital of its own is returned as stored.
  if (senzaMaiuscoleScritte(termine) && iniziaMaiuscola(span)) return ft::primaMaiuscola(termine);
  return termine;
}

// Turns a character index into a byte offset by subtracting pointers, so p must have been made
// from this same testo. An index at or past the end gives the text's size, which a span ending on
// the last character needs.
std::size_t byte(const Parole& p, std::size_t carattere, std::string_view testo) {
  if (carattere >= p.caratteri.size()) return testo.size();
  return static_cast<std::size_t>(p.caratteri[carattere].data() - testo.data());
}

std::string caratteriDa(const Parole& p, std::size_t da, std::size_t a) {
  std::string s;
  for (std::size_t i = da; i < a && i < p.caratteri.size(); ++i) s += p.caratteri[i];
  return s;
}

// Two edits between keys of 7 and 8 characters give 2/8 = 0.25. Two empty keys count as equal
// instead of dividing by zero.
double normalizzata(std::size_t d, std::size_t a, std::size_t b) {
  const std::size_t m = std::max(a, b);
  return m == 0 ? 0.0 : static_cast<double>(d) / static_cast<double>(m);
}

using Numeri = std::vector<std::uint32_t>;

// One number per character: up to four bytes packed, unique because UTF-8 has no
// zero bytes inside a character. Longer characters: none.
std::optional<Numeri> numeri(const Testo::Chiave& k) {
  Numeri n;
  n.reserve(k.size());
  for (const auto& c : k) {
    // A single longer character, such as a letter with several combining marks, gives up the whole
    // key; distanzaNormalizzata then uses Testo::distanza.
    if (c.size() > 4) return std::nullopt;
    std::uint32_t v = 0;
    for (unsigned char b : c) v = (v << 8) | b;
    n.push_back(v);
  }
  return n;
}

// The edit distance when it is at most `limite`; otherwise any value above it.
std::size_t distanzaEntro(const Numeri& a, const Numeri& b, std::size_t limite) {
  if (a.empty()) return b.size();
  if (b.empty()) return a.size();
  // The difference in length is a lower bound for the distance: lengths 5 and 9 need at least 4
  // edits, so a limit of 2 returns 3 at once.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limite) return limite + 1;
  // Two rows are enough: riga[j] is the distance between the first i-1 characters of a and the
  // first j of b, and nuova is the row for i.
  std::vector<std::size_t> riga(b.size() + 1), nuova(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) riga[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    nuova[0] = i;
    std::size_t minimo = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      nuova[j] = std::min({riga[j] + 1, nuova[j - 1] + 1, riga[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      minimo = std::min(minimo, nuova[j]);
    }
    if (minimo > limite) return limite + 1;  // no later row can come back under it
    // After the swap riga is the finished row, which is why the result is read from it.
    std::swap(riga, nuova);
  }
  return riga[b.size()];
}

// The distance of two keys, exact when its share of the longer key is at most `soglia`.
double distanzaNormalizzata(const Testo::Chiave& a, const std::optional<Numeri>& na, const Testo::Chiave& b,
                            const std::optional<Numeri>& nb, double soglia) {
  const std::size_t lunga = std::max(a.size(), b.size());
  if (na && nb) {
    // The product is truncated, so the added 1 keeps a rounding error from cutting off a distance
    // that just meets the threshold. With 0.25 and 8 characters the limit is 3: a distance of 2 is
    // exact, and one above 3 still normalizes above 0.25.
    const auto limite = static_cast<std::size_t>(std::max(soglia, 0.0) * static_cast<double>(lunga)) + 1;
    return normalizzata(distanzaEntro(*na, *nb, limite), a.size(), b.size());
  }
  return normalizzata(Testo::distanza(a, b), a.size(), b.size());
}

bool conCifra(const std::string& parola) {
  for (std::string_view c : ft::Caratteri(parola))
    if (ft::eNumero(c)) return true;
  return false;
}

}  // namespace

// Goes over the entries twice, all terms before any variant. Since try_emplace keeps what is
// already there, a term wins over a variant with the same key, and the earlier entry wins between
// two of a kind.
Indice::Indice(std::vector<VoceGlossario> v, Soglie s) : voci(std::move(v)), soglie(s) {
  for (std::size_t i = 0; i < voci.size(); ++i) {
    const VoceGlossario& voce = voci[i];
    const auto parole = parolePiegate(voce.termine);
    // An entry whose term has no words is skipped here, but its variants are still indexed by the
    // second loop.
    if (parole.empty()) continue;
    esatte.try_emplace(Testo::chiave(voce.termine), Bersaglio{i, true, false});
    // vicina ends its window at these words, so a word that is itself a term or variant is not
    // pulled towards another term.
    if (parole.size() == 1) paroleNote.insert(parole[0]);
    paroleMassimeEsatte = std::max(paroleMassimeEsatte, parole.size());
    const bool tutteComuni = std::all_of(parole.begin(), parole.end(), comune);
    // For a term made only of common words but written with capitals, the text may mean the
    // ordinary words; esatta then keeps the span as written.
    if (tutteComuni && !senzaMaiuscoleScritte(voce.termine)) senzaMaiuscole.insert(i);
    // Acronyms, learned entries and terms of only common words stay out of the fuzzy list but can
    // still match exactly.
    if (voce.categoria == "sigla" || voce.fonte == VoceGlossario::appreso || tutteComuni) continue;
    Testo::Chiave lettere = Testo::lettere(parole);
    if (lettere.size() < static_cast<std::size_t>(std::max(soglie.lunghezzaMinima, 0))) continue;
    Testo::Chiave fonetica = Testo::fonetica(lettere);
    // The size before the push is the position this entry is about to get. codici and fuzzy must
    // grow together, because vicina reads both with the same position.
    perGruppo[gruppo(fonetica, lettere.size())].push_back(fuzzy.size());
    codici.push_back(Codici{numeri(lettere), numeri(fonetica)});
    // The keys are moved away here, so the group and the packed numbers have to be computed
    // before.
    fuzzy.push_back(Fuzzy{i, parole, std::move(lettere), std::move(fonetica)});
  }
  for (std::size_t i = 0; i < voci.size(); ++i) {
    const VoceGlossario& voce = voci[i];
    std::unordered_set<std::string> chiaviMaiuscole;
    if (voce.variantiConMaiuscola)
      for (const auto& m : *voce.variantiConMaiuscola) chiaviMaiuscole.insert(Testo::chiave(m));
    for (const auto& variante : voce.varianti) {
      const auto parole = parolePiegate(variante);
      if (parole.empty()) continue;
      const std::string k = Testo::chiave(variante);
      // The last flag restricts a variant listed in variantiConMaiuscola to spans that begin with
      // a capital.
      esatte.try_emplace(k, Bersaglio{i, false, chiaviMaiuscole.count(k) > 0});
      if (parole.size() == 1) paroleNote.insert(parole[0]);
      paroleMassimeEsatte = std::max(paroleMassimeEsatte, parole.size());
    }
  }
  (void)ParoleComuni::aggiunte();
  // Primes the spell checker and its cache before the first dictation.
  if (!fuzzy.empty()) (void)Lessico::esiste("dettatura");
}

// Used both to fill the groups and to look them up, so the two cannot drift apart. An empty sound
// key gives a group of its own for each length.
std::string Indice::gruppo(const Testo::Chiave& fonetica, std::size_t lettere) {
  return (fonetica.empty() ? std::string() : fonetica.front()) + '\x1f' + std::to_string(lettere);
}

// tokens is built from caratteri, which therefore has to be initialized first; members follow
// their declaration order, not this list.
Parole::Parole(std::string_view testo) : caratteri(Testo::caratteri(testo)), tokens(Testo::tokens(caratteri)) {
  piegate.reserve(tokens.size());
  separatori.reserve(tokens.size());
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    piegate.push_back(Testo::piega(tokens[k].testo));
    // Entry k describes the gap before word k, so the first word has none. An empty value
    // elsewhere is a gap that esatta and vicina do not cross.
    separatori.push_back(k == 0 ? std::nullopt : Testo::separatore(caratteri, tokens[k - 1].fine, tokens[k].inizio));
  }
}

// Looks up the words starting at p in the exact map, trying the longest run first. The returned
// end is one past the last word used.
std::optional<Trovata> esatta(std::size_t p, const Parole& parole, const Indice& indice) {
  const std::size_t n = parole.tokens.size();
  if (p >= n) return std::nullopt;
  std::vector<std::string> candidate{parole.piegate[p]};
  for (std::size_t i = 1; i < indice.paroleMassimeEsatte && p + i < n; ++i) {
    const auto& sep = parole.separatori[p + i];
    if (!sep) break;
    // candidate[i] joins words p to p+i with their normalized separators, so each key extends the
    // one before it.
    candidate.push_back(candidate.back() + *sep + parole.piegate[p + i]);
  }
  const bool maiuscola = iniziaMaiuscola(parole.tokens[p].testo);
  // Going down from the longest run lets a three-word term win over a one-word term that begins
  // it. The decrement sits in the test because j is unsigned.
  for (std::size_t j = candidate.size(); j-- > 0;) {
    auto it = indice.esatte.find(candidate[j]);
    if (it == indice.esatte.end()) continue;
    const Indice::Bersaglio& b = it->second;
    // A capital-only variant is passed over for a lowercase span, and shorter runs still get their
    // chance.
    if (b.soloMaiuscola && !maiuscola) continue;
    const std::size_t fine = p + j + 1;
    const std::string& termine = indice.voci[b.voce].termine;
    const std::string span = caratteriDa(parole, parole.tokens[p].inizio, parole.tokens[fine - 1].fine);
    if (b.eTermine) {
      // The user's spelling also stays when the span is written as an acronym and the term is not.
      bool comeScritto = indice.senzaMaiuscole.count(b.voce) > 0 || (Testo::eSigla(span) && !Testo::eSigla(termine));
      if (!comeScritto) {
        const auto delTermine = Testo::caratteri(termine);
        for (std::string_view c : Testo::caratteri(span)) {
          // Looks for a mark in the span that the term lacks. If "check-in" matched the term
          // "check in", the hyphen would be such a mark and the span would stay as it is.
          if (ft::eLettera(c) || ft::eNumero(c) || c == " ") continue;
          if (std::find(delTermine.begin(), delTermine.end(), c) == delTermine.end()) {
            comeScritto = true;
            break;
          }
        }
      }
      // Returning the span itself, not an empty result, makes applica step over these words
      // unchanged; with no result they would go on to vicina.
      if (comeScritto) return Trovata{fine, span, Passata::grafia};
    }
    return Trovata{fine, comeLoSpan(termine, span), b.eTermine ? Passata::grafia : Passata::variante};
  }
  return std::nullopt;
}

// Grows a window of words from p and scores each size against the fuzzy candidates, so a term
// heard as several words can still be found. The lowest distance over all sizes is returned.
std::optional<Trovata> vicina(std::size_t p, const Parole& parole, const Indice& indice) {
  const Soglie& s = indice.soglie;
  const std::size_t n = parole.tokens.size();
  // Negative settings count as zero; cast directly, they would become huge unsigned values.
  const std::size_t massime = static_cast<std::size_t>(std::max(s.paroleMassime, 0));
  const std::size_t minima = static_cast<std::size_t>(std::max(s.lunghezzaMinima, 0));
  const std::size_t differenza = static_cast<std::size_t>(std::max(s.differenzaLunghezza, 0));

  std::vector<const std::string*> finestra;
  std::vector<bool> comuni;
  std::vector<Testo::Chiave> lettereParole;
  std::vector<std::optional<bool>> reali;  // asked at most once per start position
  Testo::Chiave lettere;

  struct Migliore {
    const Indice::Fuzzy* candidato;
    double distanza;
    std::size_t fine;
    std::size_t posizione;  // in `fuzzy`
  };
  std::optional<Migliore> migliore;

  for (std::size_t t = p; t < n && finestra.size() < massime; ++t) {
    if (t > p) {
      const auto& sep = parole.separatori[t];
      if (!sep || *sep != " " ||
          !Testo::spazioOTrattino(parole.caratteri, parole.tokens[t - 1].fine, parole.tokens[t].inizio))
        break;
    }
    const std::string& parola = parole.piegate[t];
    // A word with a digit, one in paroleVuote or one already known closes the window. Shorter
    // windows already scored remain valid; if it is the first word, there is no match.
    if (conCifra(parola) || paroleVuote().count(parola) || indice.paroleNote.count(parola)) break;
    finestra.push_back(&parola);
    comuni.push_back(comuneOAggiunta(parola));
    lettereParole.push_back(Testo::lettere(std::vector<std::string>{parola}));
    reali.emplace_back();
    // The letters of all words run together, so two words can be compared with a term of one.
    lettere.insert(lettere.end(), lettereParole.back().begin(), lettereParole.back().end());

    const bool tutteComuni = std::all_of(comuni.begin(), comuni.end(), [](bool c) { return c; });
    // Goes on instead of stopping, since the next word may add an uncommon word or the letters
    // still needed.
    if (tutteComuni || lettere.size() < minima) continue;

    const std::size_t W = finestra.size();
    const Testo::Chiave fonetica = Testo::fonetica(lettere);
    const std::optional<Numeri> numeriLettere = numeri(lettere), numeriFonetica = numeri(fonetica);
    // Only candidates whose sound key starts the same way (both empty included)
    // and whose length is near can match. Scored by groups, not in glossary
    // order: on a tie the later entry still wins.
    std::optional<Migliore> dellaFinestra;
    std::vector<std::size_t> candidati;
    const std::size_t ll = lettere.size();
    // With 9 letters and an allowed difference of 2 this visits lengths 7 to 11. The lower end
    // stops at zero because the subtraction would wrap.
    for (std::size_t cl = ll > differenza ? ll - differenza : 0; cl <= ll + differenza; ++cl) {
      const auto g = indice.perGruppo.find(Indice::gruppo(fonetica, cl));
      if (g != indice.perGruppo.end()) candidati.insert(candidati.end(), g->second.begin(), g->second.end());
    }
    for (const std::size_t k : candidati) {
      const Indice::Fuzzy& c = indice.fuzzy[k];
      const std::size_t cw = c.parole.size();
      // A term with more words than the window has to wait until the window grows.
      if (cw > W) continue;
      // A window of one word needs no such test: had its word been common, the check above would
      // have skipped it.
      if (W >= 2) {
        bool va = true;
        if (cw == W) {
          for (std::size_t j = 0; j < W && va; ++j) {
            // With equal word counts the words are compared in pairs: a common word must be
            // identical to its counterpart, and no pair may differ by more than half. Three edits
            // over five letters give 0.6 and reject the term.
            if (comuni[j] && *finestra[j] != c.parole[j]) va = false;
            const Testo::Chiave sua = Testo::lettere(std::vector<std::string>{c.parole[j]});
            if (normalizzata(Testo::distanza(lettereParole[j], sua), lettereParole[j].size(), sua.size()) > 0.5)
              va = false;
          }
        } else {
          // When several words would shrink into fewer, a common word among them rules the
          // candidate out, so it is not swallowed.
          va = std::none_of(comuni.begin(), comuni.end(), [](bool x) { return x; });
        }
        if (!va) continue;
      }
      const Indice::Codici& nc = indice.codici[k];
      const double dL = distanzaNormalizzata(lettere, numeriLettere, c.lettere, nc.lettere, s.distanzaLettere);
      if (dL > s.distanzaLettere) continue;
      const double dF = distanzaNormalizzata(fonetica, numeriFonetica, c.fonetica, nc.fonetica, s.distanza);
      // The letters must pass their own threshold first; after that a closer sound can only
      // improve the score. Distances of 0.3 by letters and 0.1 by sound give 0.1.
      const double combinata = std::min(dL, dF);
      if (combinata > s.distanza) continue;

      // The slow check last: real words are never replaced.
      bool tutteReali = true;
      for (std::size_t j = 0; j < W; ++j) {
        if (comuni[j]) continue;
        // The answer is kept for this word position and reused by later candidates and longer
        // windows.
        if (!reali[j]) reali[j] = Lessico::esiste(parole.tokens[p + j].testo);
        if (!*reali[j]) tutteReali = false;
      }
      if (tutteReali) continue;
      bool va = true;
      for (std::size_t j = 0; j < W && va; ++j) {
        // A window that mixes known and unknown words may change only the unknown ones: a known
        // word must equal its counterpart, and with fewer words in the term it rejects the
        // candidate.
        const bool nota = comuni[j] || (reali[j] && *reali[j]);
        if (cw == W) {
          if (nota && *finestra[j] != c.parole[j]) va = false;
        } else if (nota) {
          va = false;
        }
      }
      if (!va) continue;
      if (!dellaFinestra || combinata < dellaFinestra->distanza ||
          (combinata == dellaFinestra->distanza && k > dellaFinestra->posizione))
        dellaFinestra = Migliore{&c, combinata, t + 1, k};
    }
    // A longer window wins a tie.
    if (dellaFinestra && (!migliore || dellaFinestra->distanza <= migliore->distanza)) migliore = dellaFinestra;
  }
  if (!migliore) return std::nullopt;
  // fine is one past the window, hence the minus one for its last word.
  const std::string span = caratteriDa(parole, parole.tokens[p].inizio, parole.tokens[migliore->fine - 1].fine);
  return Trovata{migliore->fine, comeLoSpan(indice.voci[migliore->candidato->voce].termine, span), Passata::fuzzy};
}

// Builds the corrected text by copying the stretches between replacements from the original, so
// spacing and punctuation outside the spans are kept.
Corretto applica(std::string_view testo, const Indice& indice) {
  const Parole parole(testo);
  const std::size_t n = parole.tokens.size();
  Corretto uscita;
  if (n == 0) {
    uscita.testo = std::string(testo);
    return uscita;
  }
  // Without an enabled setting, at least one candidate and a ready spell checker, only exact
  // matches are applied.
  const bool conFuzzy = indice.soglie.fuzzy && !indice.fuzzy.empty() && Lessico::pronto();
  std::string nuovo;
  std::size_t copiato = 0;  // byte offset of the end of the last replacement
  std::size_t p = 0;
  while (p < n) {
    std::optional<Trovata> t = esatta(p, parole, indice);
    if (!t && conFuzzy) t = vicina(p, parole, indice);
    if (!t) {
      ++p;
      continue;
    }
    const std::size_t inizio = parole.tokens[p].inizio, fine = parole.tokens[t->fine - 1].fine;
    // Advances before the test below, so a span that is left alone is still consumed and its inner
    // words are not tried again.
    p = t->fine;
    const std::size_t da = byte(parole, inizio, testo), a = byte(parole, fine, testo);
    const std::string_view span = testo.substr(da, a - da);
    // Nothing is recorded here and copiato stays put, so the next copy takes this span along from
    // the original.
    if (t->sostituto == span || Testo::incollato(parole.caratteri, inizio, fine)) continue;
    // If the last replacement ended at byte 5 and this span starts at 9, bytes 5 to 8 are copied.
    nuovo.append(testo.substr(copiato, da - copiato));
    nuovo += t->sostituto;
    copiato = a;
    // The substitute is moved only now, after it has been appended to the new text.
    uscita.sostituzioni.push_back(Sostituzione{std::string(span), std::move(t->sostituto), t->passata});
  }
  if (uscita.sostituzioni.empty()) {
    uscita.testo = std::string(testo);
    return uscita;
  }
  // Adds what follows the last replacement; it is empty when that one ended the text.
  nuovo.append(testo.substr(copiato));
  uscita.testo = std::move(nuovo);
  return uscita;
}

// Builds a new index on each call, which suits a single text; correzioneDi keeps one for repeated
// use.
Corretto applicaConGlossario(std::string_view testo, std::vector<VoceGlossario> voci, std::optional<Soglie> soglie) {
  return applica(testo, Indice(std::move(voci), soglie.value_or(Soglie::predefinite())));
}

Correzione correzioneDi(std::vector<VoceGlossario> voci, Soglie soglie) {
  // The returned function holds the index through a shared pointer, so its copies use the same one
  // and it lives as long as the last of them.
  auto indice = std::make_shared<const Indice>(std::move(voci), soglie);
  return [indice](std::string_view testo) { return applica(testo, *indice); };
}

}  // namespace cervello::CorrezioneFuzzy
