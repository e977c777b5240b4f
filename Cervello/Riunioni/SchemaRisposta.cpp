// The model's card schema answer, read tolerantly and bounded, then held against
// the transcript: what the transcript does not bear out is removed and counted,
// and the cards are laid out so every grid row is full.
#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/SchemaRiunione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace {

using Json = nlohmann::json;
namespace ft = fondamenta::testo;

// The pointer aims into o, so it is valid only while o lives unchanged. A missing key gives
// nullptr, but a key holding JSON null gives a non-null pointer, which is why the callers also
// test the type.
const Json* campoRisposta(const Json& o, const char* chiave) {
  auto it = o.find(chiave);
  return it == o.end() ? nullptr : &*it;
}

// Looks for one number character as ft::eNumero defines it, while cifre reads ASCII digits only. A
// value that passes here without an ASCII digit yields no token later, and valoreDetto then
// refuses it.
bool haNumeroSchema(std::string_view testo) {
  for (auto c : ft::Caratteri(testo))
    if (ft::eNumero(c)) return true;
  return false;
}

// Takes one whole character as its bytes; the size test keeps multi-byte characters out before the
// first byte is compared.
bool cifraAsciiSchema(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

// Lower case, runs of letters and digits joined with single blanks.
std::string paroleVerifica(std::string_view testo) {
  // Transcript and quote both go through this function, so case and punctuation can't make them
  // differ: "Va bene, Marco!" becomes "va bene marco".
  const auto minuscolo = ft::minuscolo(testo);
  std::string uscita;
  bool dentro = false;
  for (auto c : ft::Caratteri(minuscolo)) {
    if (ft::eLettera(c) || ft::eNumero(c)) {
      // The blank is written when a new run starts, not when one ends, so the result has no blank
      // at either end and no double ones.
      if (!dentro && !uscita.empty()) uscita.push_back(' ');
      uscita.append(c);
      dentro = true;
    } else {
      dentro = false;
    }
  }
  return uscita;
}

// Reads the whole string or nothing: "12" gives 12, while "12a", an empty string and a number too
// big for 64 bits give none. The plus sign is removed by hand because std::from_chars doesn't
// accept one.
std::optional<std::int64_t> interoSchema(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty() || (t.size() > 1 && t[0] == '-' && t[1] == '+')) return std::nullopt;
  std::int64_t v = 0;
  auto [fine, errore] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (errore != std::errc{} || fine != t.data() + t.size()) return std::nullopt;
  return v;
}

// Never fails: a missing, fractional or unreadable width becomes 1, and the rest is clamped, so 0
// gives 1, 7 gives 3 and the string "2" gives 2.
int larghezzaRisposta(const Json* v) {
  std::int64_t l = 1;
  if (v && (v->is_number_integer() || v->is_number_unsigned())) {
    // An unsigned value is cut to 3 before the cast; a huge one could otherwise turn negative and
    // end up as 1 instead of 3.
    l = v->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), 3))
                                : v->get<std::int64_t>();
  } else if (v && v->is_string()) {
    l = interoSchema(v->get_ref<const std::string&>()).value_or(1);
  }
  return static_cast<int>(std::clamp<std::int64_t>(l, 1, 3));
}

// All or nothing: a single element that isn't an object makes the whole list unusable. An empty
// array passes, so the callers handle emptiness themselves.
bool ogniElementoOggetto(const Json* v) {
  return v && v->is_array() && std::all_of(v->begin(), v->end(), [](const Json& e) { return e.is_object(); });
}

std::string senzaZeriSchema(std::string_view cifre) { return Guardia::senzaZeri(cifre); }

}  // namespace

// None for a missing value, a non-string or a string of blanks only, so a returned text always has
// content. The length limit applies after the white space has been collapsed, so runs of blanks
// don't use it up.
std::optional<std::string> SchemaRiunione::testoPulito(const Json* v, std::size_t lunghezza) {
  if (!v || !v->is_string()) return std::nullopt;
  std::string pulito;
  std::string_view resto = v->get_ref<const std::string&>();
  // Pieces between white-space characters, joined with single blanks.
  std::string pezzo;
  for (auto c : ft::Caratteri(resto)) {
    if (ft::eSpazio(c) || ft::eACapo(c)) {
      if (!pezzo.empty()) pulito.append(pulito.empty() ? "" : " ").append(pezzo);
      pezzo.clear();
    } else {
      pezzo.append(c);
    }
  }
  // The last piece has no white space after it to close it, so it is added here.
  if (!pezzo.empty()) pulito.append(pulito.empty() ? "" : " ").append(pezzo);
  if (pulito.empty()) return std::nullopt;
  return std::string(ft::prefissoCaratteri(pulito, lunghezza));
}

// The limit counts kept items only: blank or non-string ones are skipped without using a place. If
// nothing is left the result is none, never an empty list.
std::optional<std::vector<std::string>> SchemaRiunione::elencoPulito(const Json* v, std::size_t massimo,
                                                                    std::size_t lunghezza) {
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> uscita;
  for (const auto& e : *v) {
    if (uscita.size() >= massimo) break;
    if (auto t = testoPulito(&e, lunghezza)) uscita.push_back(std::move(*t));
  }
  if (uscita.empty()) return std::nullopt;
  return uscita;
}

// Two parts are minutes and seconds, three are hours, minutes and seconds: "04:12" gives 4 * 60 +
// 12 = 252 and "1:02:03" gives 3723. Empty parts are skipped, and any other number of parts gives
// none.
std::optional<double> SchemaRiunione::secondiDaOra(std::string_view testo) {
  testo = ft::rifila(testo, ft::Insieme::spazi);
  std::vector<std::int64_t> parti;
  std::size_t i = 0;
  while (i <= testo.size()) {
    // With no colon left, find returns npos and min turns it into the end of the text; i then
    // moves past the end and the loop stops.
    const auto p = std::min(testo.find(':', i), testo.size());
    const auto parte = testo.substr(i, p - i);
    if (!parte.empty()) {
      const auto v = interoSchema(parte);
      // The upper bound keeps the multiplications by 60 below far inside 64 bits.
      if (!v || *v < 0 || *v > 1000000000) return std::nullopt;
      parti.push_back(*v);
    }
    i = p + 1;
  }
  if (parti.size() == 2) return static_cast<double>(parti[0] * 60 + parti[1]);
  if (parti.size() == 3) return static_cast<double>((parti[0] * 60 + parti[1]) * 60 + parti[2]);
  return std::nullopt;
}

std::optional<SchemaRiunione::Numero> SchemaRiunione::Numero::daRisposta(const Json& o) {
  auto valore = testoPulito(campoRisposta(o, "valore"), 24);
  // Tested on the text already cut to 24 characters, so a digit beyond the cut doesn't count. The
  // caption, unlike the value, may be missing.
  if (!valore || !haNumeroSchema(*valore)) return std::nullopt;
  return Numero{std::move(*valore), testoPulito(campoRisposta(o, "didascalia"), 100)};
}

// An empty list counts the same as a missing one. Asked when a card is read and again after
// verifica has removed things from it.
bool SchemaRiunione::Scheda::vuota() const {
  return !testo && !numero && (!riquadri || riquadri->empty()) && (!punti || punti->empty()) && !citazione &&
         (!attivita || attivita->empty());
}

// Only the title and some content are required. Any other field that can't be read is left out or
// takes its default, and the card survives.
std::optional<SchemaRiunione::Scheda> SchemaRiunione::Scheda::daRisposta(const Json& o, double durata) {
  Scheda s;
  auto titolo = testoPulito(campoRisposta(o, "titolo"), 80);
  if (!titolo) return std::nullopt;
  s.titolo = std::move(*titolo);
  s.larghezza = larghezzaRisposta(campoRisposta(o, "larghezza"));
  if (const auto* n = campoRisposta(o, "numero"); n && n->is_object()) s.numero = Numero::daRisposta(*n);
  if (const auto* q = campoRisposta(o, "riquadri"); ogniElementoOggetto(q)) {
    std::vector<Riquadro> riquadri;
    for (const auto& e : *q) {
      auto t = testoPulito(campoRisposta(e, "titolo"), 60);
      auto x = testoPulito(campoRisposta(e, "testo"), 400);
      // A box needs both title and text. Incomplete ones don't count toward the limit, so a good
      // box after them still gets in.
      if (t && x && riquadri.size() < massimoRiquadri) riquadri.push_back({std::move(*t), std::move(*x)});
    }
    if (!riquadri.empty()) s.riquadri = std::move(riquadri);
  }
  if (const auto* a = campoRisposta(o, "attivita"); ogniElementoOggetto(a)) {
    std::vector<Attivita> attivita;
    for (const auto& e : *a) {
      auto chi = testoPulito(campoRisposta(e, "chi"), 60);
      auto cose = elencoPulito(campoRisposta(e, "cose"), 6, 200);
      if (chi && cose) attivita.push_back({std::move(*chi), std::move(*cose)});
    }
    if (!attivita.empty()) s.attivita = std::move(attivita);
  }
  // A name outside the table falls back to the neutral icon, and the colour below to grey, instead
  // of costing the card.
  if (const auto* i = campoRisposta(o, "icona"); i && i->is_string())
    s.icona = cervello::da<Icona>(i->get_ref<const std::string&>()).value_or(Icona::argomento);
  if (const auto* c = campoRisposta(o, "colore"); c && c->is_string())
    s.colore = cervello::da<Colore>(c->get_ref<const std::string&>()).value_or(Colore::grigio);
  s.stato = testoPulito(campoRisposta(o, "stato"), 30);
  s.testo = testoPulito(campoRisposta(o, "testo"), 600);
  s.punti = elencoPulito(campoRisposta(o, "punti"), massimoPunti, 300);
  s.citazione = testoPulito(campoRisposta(o, "citazione"), 300);
  // A time is kept up to one second past the end of the recording: with durata 600, "10:01" (601)
  // stays and "10:02" (602) is dropped. The card itself remains without it.
  if (const auto* ora = campoRisposta(o, "ora"); ora && ora->is_string())
    if (auto t = secondiDaOra(ora->get_ref<const std::string&>()); t && *t <= durata + 1) s.da = *t;
  if (s.vuota()) return std::nullopt;
  return s;
}

// Cuts out the JSON, reads cards and figures within their limits, then removes what the transcript
// doesn't support and lays out the rest.
std::optional<SchemaRiunione> SchemaRiunione::daRisposta(std::string_view risposta, const Riunione& r, Data creatoIl,
                                                         std::int64_t versione) {
  auto testo = ft::rifila(risposta, ft::Insieme::spaziEACapo);
  // Keeping what lies from the first brace to the last drops any sentence or code fence the model
  // put around the object.
  const auto primo = testo.find('{');
  const auto ultimo = testo.rfind('}');
  if (primo != std::string_view::npos && ultimo != std::string_view::npos && primo < ultimo)
    testo = testo.substr(primo, ultimo - primo + 1);
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // tested on the next line.
  const auto o = Json::parse(testo.begin(), testo.end(), nullptr, false);
  if (o.is_discarded() || !o.is_object()) return std::nullopt;
  const auto* schede = campoRisposta(o, "schede");
  // A non-object among the cards rejects the whole answer, whereas an object that makes no valid
  // card is just skipped below.
  if (!ogniElementoOggetto(schede)) return std::nullopt;
  SchemaRiunione s;
  for (const auto& e : *schede)
    if (auto c = Scheda::daRisposta(e, r.durata); c && s.schede.size() < massimoSchede) s.schede.push_back(std::move(*c));
  if (s.schede.empty()) return std::nullopt;
  if (const auto* n = campoRisposta(o, "numeri"); ogniElementoOggetto(n)) {
    std::vector<Numero> numeri;
    for (const auto& e : *n)
      if (auto x = Numero::daRisposta(e); x && numeri.size() < massimoNumeri) numeri.push_back(std::move(*x));
    s.numeri = std::move(numeri);
  }
  s.etichetta = testoPulito(campoRisposta(o, "etichetta"), 40);
  s.titolo = testoPulito(campoRisposta(o, "titolo"), 120).value_or(r.titolo);
  s.sottotitolo = testoPulito(campoRisposta(o, "sottotitolo"), 200);
  s.creatoIl = creatoIl;
  s.versioneTrascrizione = versione;
  // The order matters: verifica can remove whole cards, and disponi must compute the rows from
  // those that remain. Since none may remain, emptiness is tested again afterwards.
  s.verifica(r.testoTrascrizione(false));
  s.disponi();
  if (s.schede.empty()) return std::nullopt;
  return s;
}

// "1.250,50 euro" gives the single token "1.250,50", while "3, 4" gives "3" and "4".
std::vector<std::string> SchemaRiunione::cifre(std::string_view testo) {
  const auto car = ft::caratteri(testo);
  std::vector<std::string> token;
  std::string corrente;
  for (std::size_t i = 0; i < car.size(); ++i) {
    if (cifraAsciiSchema(car[i])) {
      corrente.append(car[i]);
      continue;
    }
    // A point or comma belongs to the number only between two digits, so the full stop in "40."
    // stays out of the token.
    const bool separatore = (car[i] == "." || car[i] == ",") && !corrente.empty() && i + 1 < car.size() &&
                            cifraAsciiSchema(car[i + 1]);
    if (separatore) {
      corrente.append(car[i]);
      continue;
    }
    if (!corrente.empty()) token.push_back(std::move(corrente));
    // A moved-from string has unspecified content, so it must be cleared before the next token.
    corrente.clear();
  }
  if (!corrente.empty()) token.push_back(std::move(corrente));
  return token;
}

// Splits at white space that directly follows a full stop, exclamation or question mark, and drops
// that blank. "3.5" stays whole because a digit follows the point.
std::vector<std::string> SchemaRiunione::frasi(std::string_view testo) {
  std::vector<std::string> uscita;
  std::string corrente;
  std::string_view precedente;
  for (auto c : ft::Caratteri(testo)) {
    if ((ft::eSpazio(c) || ft::eACapo(c)) && (precedente == "." || precedente == "!" || precedente == "?")) {
      uscita.push_back(std::move(corrente));
      corrente.clear();
    } else {
      corrente.append(c);
    }
    precedente = c;
  }
  if (auto resto = ft::rifila(corrente, ft::Insieme::spaziEACapo); !resto.empty()) uscita.emplace_back(resto);
  return uscita;
}

// Tries three readings of one token. "1.250" is first looked up as 1250; failing that, the groups
// must each be present, so "9.30" passes with 9 and 30. Lookups use the form Guardia::senzaZeri
// gives, so numeri must hold that form too.
bool SchemaRiunione::cifraDetta(std::string_view token, const Numeri& numeri) {
  std::string tutte;
  std::vector<std::string> gruppi;
  std::string gruppo;
  for (char c : token) {
    if (c >= '0' && c <= '9') {
      tutte.push_back(c);
      gruppo.push_back(c);
    } else if (!gruppo.empty()) {
      gruppi.push_back(senzaZeriSchema(gruppo));
      gruppo.clear();
    }
  }
  if (!gruppo.empty()) gruppi.push_back(senzaZeriSchema(gruppo));
  if (tutte.empty()) return false;
  if (numeri.count(senzaZeriSchema(tutte))) return true;
  if (gruppi.size() < 2) return false;
  auto tutti = [&] { return std::all_of(gruppi.begin(), gruppi.end(), [&](const auto& g) { return numeri.count(g) > 0; }); };
  if (tutti()) return true;
  // Last reading: a final zero may have been left off, so "9.3" also passes when 9 and 30 were
  // said.
  gruppi.back().push_back('0');
  return tutti();
}

// Every number in the value has to be found: "10-15%" needs both 10 and 15. A value without digits
// is refused, since all_of alone would accept an empty list.
bool SchemaRiunione::valoreDetto(std::string_view valore, const Numeri& numeri) {
  const auto token = cifre(valore);
  return !token.empty() &&
         std::all_of(token.begin(), token.end(), [&](const std::string& t) { return cifraDetta(t, numeri); });
}

namespace {

bool frasePassa(std::string_view frase, const SchemaRiunione::Numeri& numeri) {
  // The sign is sought in the whole sentence, so one percent or currency sign makes the check
  // strict for all its numbers.
  const bool segno = frase.find('%') != std::string_view::npos || frase.find("\u20AC") != std::string_view::npos ||
                     frase.find('$') != std::string_view::npos;
  for (const auto& t : SchemaRiunione::cifre(frase)) {
    if (SchemaRiunione::cifraDetta(t, numeri)) continue;
    const auto numeriNelToken = std::count_if(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A lone digit not in the transcript is tolerated where there is no sign: "3 persone" passes,
    // "3%" and "30 persone" don't. Digits are counted, not characters, so "1.5" has two.
    if (!segno && numeriNelToken == 1) continue;
    return false;
  }
  return true;
}

}  // namespace

// Works sentence by sentence, so one unsupported figure costs only its own sentence. Each loss
// adds one to tolti, and a text with no sentence left becomes none.
std::optional<std::string> SchemaRiunione::testoVerificato(const std::optional<std::string>& testo,
                                                           const Numeri& numeri, std::int64_t& tolti) {
  if (!testo) return std::nullopt;
  std::string uscita;
  for (const auto& f : frasi(*testo)) {
    if (!frasePassa(f, numeri)) {
      ++tolti;
      continue;
    }
    uscita.append(uscita.empty() ? "" : " ").append(f);
  }
  if (uscita.empty()) return std::nullopt;
  return uscita;
}

// Here the unit is the whole item: a point with an unsupported figure goes entirely, even if it
// has several sentences.
std::optional<std::vector<std::string>> SchemaRiunione::elencoVerificato(
    const std::optional<std::vector<std::string>>& elenco, const Numeri& numeri, std::int64_t& tolti) {
  if (!elenco) return std::nullopt;
  std::vector<std::string> uscita;
  for (const auto& v : *elenco) {
    if (frasePassa(v, numeri)) uscita.push_back(v);
    else ++tolti;
  }
  if (uscita.empty()) return std::nullopt;
  return uscita;
}

// Each figure, quote, sentence or list item removed counts once. A box, person or card that
// disappears because it was left empty adds nothing further.
void SchemaRiunione::verifica(std::string_view trascrizione) {
  const auto numeriTrascrizione = Guardia::numeriGiustificati(trascrizione);
  const Numeri numeriDetti(numeriTrascrizione.begin(), numeriTrascrizione.end());
  const auto parole = paroleVerifica(trascrizione);
  std::int64_t conta = 0;
  if (numeri) {
    std::vector<Numero> tenuti;
    for (auto& n : *numeri) {
      if (valoreDetto(n.valore, numeriDetti)) tenuti.push_back(std::move(n));
      else ++conta;
    }
    if (tenuti.empty()) numeri.reset();
    else numeri = std::move(tenuti);
  }
  for (auto& c : schede) {
    if (c.numero && !valoreDetto(c.numero->valore, numeriDetti)) {
      c.numero.reset();
      ++conta;
    }
    // The quote must appear as one continuous stretch of the normalised transcript; the same words
    // in another order don't match.
    if (c.citazione && parole.find(paroleVerifica(*c.citazione)) == std::string::npos) {
      c.citazione.reset();
      ++conta;
    }
    c.testo = testoVerificato(c.testo, numeriDetti, conta);
    c.punti = elencoVerificato(c.punti, numeriDetti, conta);
    if (c.riquadri) {
      std::vector<Riquadro> tenuti;
      for (auto& q : *c.riquadri)
        if (auto t = testoVerificato(q.testo, numeriDetti, conta)) tenuti.push_back({std::move(q.titolo), std::move(*t)});
      if (tenuti.empty()) c.riquadri.reset();
      else c.riquadri = std::move(tenuti);
    }
    if (c.attivita) {
      std::vector<Attivita> tenute;
      for (auto& a : *c.attivita)
        if (auto cose = elencoVerificato(a.cose, numeriDetti, conta)) tenute.push_back({std::move(a.chi), std::move(*cose)});
      if (tenute.empty()) c.attivita.reset();
      else c.attivita = std::move(tenute);
    }
  }
  // Runs after all the fields have been checked, because only then is it known which cards have
  // nothing left but their title.
  std::erase_if(schede, [](const Scheda& c) { return c.vuota(); });
  tolti = conta;
}

void SchemaRiunione::disponi() {
  // Stable, so the order by importance the model was asked for survives within both groups.
  std::stable_partition(schede.begin(), schede.end(),
                        [](const Scheda& c) { return !(c.attivita && !c.attivita->empty()); });
  if (schede.empty()) return;
  for (auto& c : schede) c.larghezza = std::clamp(c.larghezza, 1, 3);
  // b is how many columns of the current row are taken, with 0 meaning the row is full.
  int b = schede[0].larghezza % 3;
  for (std::size_t i = 1; i < schede.size(); ++i) {
    const int w = schede[i].larghezza;
    // The next card doesn't fit, so the previous one takes the free columns. Widths 2, 2, 1 become
    // 3, 2, 1: the second card starts a new row and the third completes it. No width can exceed 3,
    // as b already includes the previous card.
    if (b + w > 3) {
      schede[i - 1].larghezza += 3 - b;
      b = 0;
    }
    b = (b + w) % 3;
  }
  // The last row has no following card to trigger the widening, so it is closed here: a single
  // card of width 1 becomes 3.
  if (b > 0) schede.back().larghezza += 3 - b;
}

}  // namespace cervello
