/*
 * Keeps the user's hand corrections as two lists, the recorded pairs and the blocked pairs, and
 * folds the learnt ones into the glossary. An edit enters through registra, which decodes the
 * stored bytes, lets impara change both lists and encodes them again only if something changed.
 * Removing or editing a pair over bytes takes the same path. Blocking works on the comparison keys
 * of both texts, and impara consults the blocked list before it counts a correction, so each
 * operation must keep the two lists in step.
 */
#include "Cervello/Glossario/GlossarioAppreso.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Cervello/Glossario/VoceAppresaJson.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Date.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace {

using Data = GlossarioAppreso::Data;
using Voce = GlossarioAppreso::Voce;
using Tolta = GlossarioAppreso::Tolta;
using Json = nlohmann::json;
using fondamenta::testo::ugualiCanonici;

constexpr const char* kFreccia = " \u2192 ";

bool uguali(const std::optional<std::string>& x, const std::optional<std::string>& y) {
  return x.has_value() == y.has_value() && (!x || ugualiCanonici(*x, *y));
}

// Dates: ISO 8601 text only (a number or another form is an error of the document).
Data leggiData(const Json& oggetto, std::string_view chiave) {
  auto testo = codifica::richiesto<std::string>(oggetto, chiave);
  auto d = fondamenta::testo::leggiISO8601(testo);
  if (!d)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {std::string(chiave)},
                           "Expected date string to be ISO8601-formatted.");
  return *d;
}
// Absent and null both mean no date, but a value that is present must still parse: a malformed
// date throws rather than being dropped.
std::optional<Data> leggiDataOpzionale(const Json& oggetto, std::string_view chiave) {
  auto it = oggetto.find(std::string(chiave));
  if (it == oggetto.end() || it->is_null()) return std::nullopt;
  return leggiData(oggetto, chiave);
}

Voce leggiVoce(const Json& j) {
  codifica::richiediOggetto(j);
  Voce v;
  v.da = codifica::richiesto<std::string>(j, "da");
  v.a = codifica::richiesto<std::string>(j, "a");
  v.termine = codifica::opzionale<std::string>(j, "termine");
  v.volte = codifica::richiesto<std::int64_t>(j, "volte");
  v.prima = leggiData(j, "prima");
  v.ultima = leggiData(j, "ultima");
  v.imparata = leggiDataOpzionale(j, "imparata");
  v.soloMaiuscola = codifica::opzionale<bool>(j, "soloMaiuscola");
  return v;
}

Tolta leggiTolta(const Json& j) {
  codifica::richiediOggetto(j);
  return Tolta{codifica::richiesto<std::string>(j, "da"), codifica::richiesto<std::string>(j, "a"),
               leggiData(j, "data")};
}

template <class T, class F>
std::vector<T> leggiArray(const Json& radice, const char* chiave, F leggi) {
  auto it = radice.find(chiave);
  if (it == radice.end()) throw ErroreDecodifica(ErroreDecodifica::Tipo::campoMancante, {}, chiave);
  if (!it->is_array())
    throw ErroreDecodifica(it->is_null() ? ErroreDecodifica::Tipo::valoreNullo : ErroreDecodifica::Tipo::tipoSbagliato,
                           {std::string(chiave)}, "Array<Any>");
  std::vector<T> uscita;
  uscita.reserve(it->size());
  std::int64_t i = 0;
  for (const auto& e : *it) {
    try {
      uscita.push_back(leggi(e));
    } catch (ErroreDecodifica& err) {
      // The path is built from the inside out, so the index goes in before the array's name. A bad
      // date in the third entry reads voci, 2, prima.
      err.anteponi(i);
      err.anteponi(std::string(chiave));
      throw;
    }
    ++i;
  }
  return uscita;
}

std::string iso(Data d) { return fondamenta::testo::formattaISO8601(d); }

// The date that orders pairs when they are folded into a glossary; a pair never marked as learnt
// falls back to its first sighting.
Data quando(const Voce& v) { return v.imparata.value_or(v.prima); }

std::string rifilato(std::string_view s) {
  return std::string(fondamenta::testo::rifila(s, fondamenta::testo::Insieme::spaziEACapo));
}

}  // namespace

void to_json(Json& o, const Voce& v) {
  o = {{"da", v.da}, {"a", v.a}, {"volte", v.volte}, {"prima", iso(v.prima)}, {"ultima", iso(v.ultima)}};
  if (v.termine) o["termine"] = *v.termine;
  if (v.imparata) o["imparata"] = iso(*v.imparata);
  if (v.soloMaiuscola) o["soloMaiuscola"] = *v.soloMaiuscola;
}

void from_json(const Json& j, Voce& v) { v = leggiVoce(j); }

// The source enters as its key and the target as written. Two sources with the same key and an
// identical target therefore share an id, while two spellings of the target give two ids.
std::string Voce::id() const { return Testo::chiave(da) + kFreccia + a; }

const std::string& Voce::bersaglio() const { return termine ? *termine : a; }

bool Voce::operator==(const Voce& o) const {
  return ugualiCanonici(da, o.da) && ugualiCanonici(a, o.a) && uguali(termine, o.termine) && volte == o.volte &&
         prima == o.prima && ultima == o.ultima && imparata == o.imparata && soloMaiuscola == o.soloMaiuscola;
}

bool Tolta::operator==(const Tolta& o) const {
  return ugualiCanonici(da, o.da) && ugualiCanonici(a, o.a) && data == o.data;
}

GlossarioAppreso GlossarioAppreso::decodifica(std::string_view dati) {
  auto radice = codifica::analizza(dati);
  codifica::richiediOggetto(radice);
  GlossarioAppreso g;
  g.tolte = leggiArray<Tolta>(radice, "tolte", leggiTolta);
  g.voci = leggiArray<Voce>(radice, "voci", leggiVoce);
  return g;
}

std::string GlossarioAppreso::codifica(const GlossarioAppreso& g) {
  // nlohmann::json keeps its keys sorted.
  Json voci = Json::array();
  for (const auto& v : g.voci) voci.push_back(v);
  Json tolte = Json::array();
  for (const auto& t : g.tolte) tolte.push_back(Json{{"da", t.da}, {"a", t.a}, {"data", iso(t.data)}});
  return fondamenta::Json::scrivi(Json{{"tolte", std::move(tolte)}, {"voci", std::move(voci)}}, 2);
}

std::vector<Voce> GlossarioAppreso::imparate(const std::vector<Voce>& voci) {
  std::vector<Voce> uscita;
  std::copy_if(voci.begin(), voci.end(), std::back_inserter(uscita),
               [](const Voce& v) { return v.imparata.has_value(); });
  std::stable_sort(uscita.begin(), uscita.end(),
                   [](const Voce& x, const Voce& y) { return *x.imparata > *y.imparata; });
  return uscita;
}

std::vector<VoceGlossario> GlossarioAppreso::aggiungiImparate(std::vector<VoceGlossario> g,
                                                              const std::vector<Voce>& imparate) {
  // Only terms are indexed; the first entry with a key keeps it.
  std::unordered_map<std::string, std::size_t> indice;
  for (std::size_t i = 0; i < g.size(); ++i) indice.try_emplace(Testo::chiave(g[i].termine), i);

  std::vector<const Voce*> ordine;
  for (const auto& v : imparate) ordine.push_back(&v);
  // Oldest first, the reverse of what imparate returns, so new terms are appended in the order
  // they were learnt. Sorting pointers leaves the caller's entries where they are.
  std::stable_sort(ordine.begin(), ordine.end(), [](const Voce* x, const Voce* y) { return quando(*x) < quando(*y); });

  for (const Voce* e : ordine) {
    const std::string& t = e->bersaglio();
    const auto k = Testo::chiave(t);
    const auto kDa = Testo::chiave(e->da);
    // A target with an empty key could not be looked up, and a source with the target's own key
    // would only repeat the term as its variant.
    if (k.empty() || kDa == k) continue;
    const bool maiuscola = e->soloMaiuscola.value_or(false);
    if (auto it = indice.find(k); it != indice.end()) {
      auto& voce = g[it->second];
      std::unordered_set<std::string> chiavi{Testo::chiave(voce.termine)};
      for (const auto& v : voce.varianti) chiavi.insert(Testo::chiave(v));
      // The source is already the term or one of its variants. The entry stays as it is, and its
      // capital-only marking is not touched either.
      if (chiavi.count(kDa)) continue;
      voce.varianti.push_back(e->da);
      if (maiuscola) {
        if (!voce.variantiConMaiuscola) voce.variantiConMaiuscola.emplace();
        voce.variantiConMaiuscola->push_back(e->da);
      }
      continue;
    }
    // Registered under the position the push below will give it, so a later pair with the same
    // target joins this entry. If the glossary lacks Cervello, "cervelo" creates it and "servello"
    // then becomes its second variant.
    indice.emplace(k, g.size());
    VoceGlossario nuova{t, {e->da}, Testo::eSigla(t) ? "sigla" : "appreso", fonte, false, std::nullopt};
    if (maiuscola) nuova.variantiConMaiuscola = std::vector<std::string>{e->da};
    g.push_back(std::move(nuova));
  }
  return g;
}

bool GlossarioAppreso::giaTolta(std::string_view da, std::string_view a, const std::vector<Tolta>& tolte) {
  const auto kDa = Testo::chiave(da), kA = Testo::chiave(a);
  return std::any_of(tolte.begin(), tolte.end(),
                     [&](const Tolta& t) { return Testo::chiave(t.da) == kDa && Testo::chiave(t.a) == kA; });
}

bool GlossarioAppreso::togli(std::string_view id, Data adesso) {
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return ugualiCanonici(v.id(), id); });
  if (it == voci.end()) return false;
  Voce tolta = std::move(*it);
  voci.erase(it);
  // A pair that is already blocked keeps its first date instead of being listed twice.
  if (!giaTolta(tolta.da, tolta.a, tolte)) tolte.push_back(Tolta{std::move(tolta.da), std::move(tolta.a), adesso});
  return true;
}

bool GlossarioAppreso::modifica(std::string_view id, std::string_view daGrezzo, std::string_view aGrezzo, Data adesso) {
  const auto d = rifilato(daGrezzo), t = rifilato(aGrezzo);
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return ugualiCanonici(v.id(), id); });
  // All refusals come before the first change, so a false result leaves both lists untouched.
  if (it == voci.end() || d.empty() || t.empty()) return false;
  const auto kD = Testo::chiave(d), kT = Testo::chiave(t);
  if (kD == kT) return false;  // a correction must change something
  if (ugualiCanonici(it->da, d) && ugualiCanonici(it->bersaglio(), t)) return false;

  // Block the old pair first, then unblock the new one. When an edit changes the spelling but
  // neither key, both are the same pair to giaTolta, and the reverse order would leave the entry's
  // own pair blocked.
  if (!giaTolta(it->da, it->a, tolte)) tolte.push_back(Tolta{it->da, it->a, adesso});
  std::erase_if(tolte, [&](const Tolta& x) { return Testo::chiave(x.da) == kD && Testo::chiave(x.a) == kT; });

  it->da = d;
  it->a = t;
  // The new text is the target now; a term left here would still win in bersaglio.
  it->termine.reset();
  // Editing a watched pair makes it learnt at once; a learnt one keeps its original date.
  if (!it->imparata) it->imparata = adesso;
  it->ultima = adesso;
  const auto nuovoId = it->id();
  const Voce* cambiata = &*it;
  // One source text keeps one target.
  std::erase_if(voci, [&](const Voce& v) { return &v != cambiata && v.id() != nuovoId && Testo::chiave(v.da) == kD; });
  return true;
}

bool GlossarioAppreso::ripristina(const Voce& voce) {
  const auto kDa = Testo::chiave(voce.da), kA = Testo::chiave(voce.a);
  const auto tolteprima = tolte.size(), vociPrima = voci.size();
  std::erase_if(tolte, [&](const Tolta& t) { return Testo::chiave(t.da) == kDa && Testo::chiave(t.a) == kA; });
  const auto id = voce.id();
  if (std::none_of(voci.begin(), voci.end(), [&](const Voce& v) { return ugualiCanonici(v.id(), id); }))
    voci.push_back(voce);
  // Comparing sizes is enough, because here the blocked list can only shrink and the entries can
  // only grow.
  return voci.size() != vociPrima || tolte.size() != tolteprima;
}

std::optional<std::string> GlossarioAppreso::togliNeiDati(std::string_view id, std::string_view dati, Data adesso) {
  auto g = decodifica(dati);
  if (!g.togli(id, adesso)) return std::nullopt;
  return codifica(g);
}

std::optional<std::string> GlossarioAppreso::modificaNeiDati(std::string_view id, std::string_view da,
                                                             std::string_view a, std::string_view dati, Data adesso) {
  auto g = decodifica(dati);
  if (!g.modifica(id, da, a, adesso)) return std::nullopt;
  return codifica(g);
}

// Returns are handled before corrections, so a pair blocked by this edit is already refused when
// the corrections are read. Ageing and the cap come last and see the updated dates and counts.
std::vector<Voce> GlossarioAppreso::impara(const Apprendimento::Confronto& confronto, Data adesso) {
  auto imparata = [](const Voce& v) { return v.imparata.has_value(); };

  // The user turned a learnt target back into the words it had replaced.
  for (const auto& r : confronto.ritorni) {
    // A return runs opposite to the entry it undoes, so the comparison is crossed. For a learnt
    // "cervelo" to "Cervello", the return has da "Cervello" and a "cervelo".
    const auto kDa = Testo::chiave(r.da), kA = Testo::chiave(r.a);
    auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) {
      return imparata(v) && Testo::chiave(v.bersaglio()) == kDa && Testo::chiave(v.da) == kA;
    });
    if (it != voci.end()) togli(it->id(), adesso);
  }

  std::vector<Voce> nuove;
  for (const auto& c : confronto.correzioni) {
    if (giaTolta(c.da, c.a, tolte)) continue;
    const auto kDa = Testo::chiave(c.da);
    auto it = std::find_if(voci.begin(), voci.end(),
                           [&](const Voce& v) { return ugualiCanonici(v.a, c.a) && Testo::chiave(v.da) == kDa; });
    if (it != voci.end()) {
      ++it->volte;
      it->ultima = adesso;
      if (c.termine) it->termine = c.termine;
      // Only ever switched on: a later sighting without the flag does not clear it, just as a
      // missing term does not erase a known one.
      if (c.soloMaiuscola) it->soloMaiuscola = true;
    } else {
      voci.push_back(Voce{c.da, c.a, c.termine, 1, adesso, adesso, std::nullopt,
                          c.soloMaiuscola ? std::optional<bool>(true) : std::nullopt});
      // The push may have reallocated the vector, so the iterator is taken again.
      it = std::prev(voci.end());
    }
    // A plain correction enters with volte 1 and stays watched; the next sighting makes it 2 and
    // it passes. A pair learnt earlier only has its count and date updated and is not reported
    // again.
    if (imparata(*it) || !(c.termine || c.nomeProprio || it->volte >= 2)) continue;
    it->imparata = adesso;
    // Copied out before the erase below, which can shift the entries and leave the iterator on
    // another one.
    nuove.push_back(*it);
    // One learnt target per source text: the newest wins.
    const auto id = it->id();
    std::erase_if(voci, [&](const Voce& v) { return imparata(v) && v.id() != id && Testo::chiave(v.da) == kDa; });
  }

  // Age runs from the latest sighting, so a pair counted just now survives. The limit of 7,776,000
  // seconds is 90 times 86,400, and a pair exactly that old still stays.
  std::erase_if(voci, [&](const Voce& v) { return !imparata(v) && adesso - v.ultima > scadenzaInAttesa; });

  std::vector<const Voce*> inAttesa;
  for (const auto& v : voci)
    if (!imparata(v)) inAttesa.push_back(&v);
  if (inAttesa.size() > massimoVoci) {
    std::stable_sort(inAttesa.begin(), inAttesa.end(),
                     [](const Voce* x, const Voce* y) { return x->ultima < y->ultima; });
    // The ids are copied because the erase moves the entries that the pointers refer to. With 503
    // watched pairs the loop takes the 3 seen longest ago; learnt pairs are neither counted nor
    // removed.
    std::unordered_set<std::string> vecchie;
    for (std::size_t k = 0; k < inAttesa.size() - massimoVoci; ++k) vecchie.insert(inAttesa[k]->id());
    std::erase_if(voci, [&](const Voce& v) { return !imparata(v) && vecchie.count(v.id()); });
  }
  return nuove;
}

GlossarioAppreso::Registrazione GlossarioAppreso::registra(const Apprendimento::Confronto& confronto,
                                                           const std::optional<std::string>& dati, Data adesso) {
  // Such an edit also skips ageing and the cap, so watched pairs expire only when an edit with
  // content arrives.
  if (confronto.correzioni.empty() && confronto.ritorni.empty()) return {};
  const GlossarioAppreso letto = dati ? decodifica(*dati) : GlossarioAppreso{};
  GlossarioAppreso g = letto;
  Registrazione r{g.impara(confronto, adesso), std::nullopt};
  // Compared as whole values, since impara can change the lists without learning anything, by a
  // count or an expiry. If every correction is blocked and nothing expires, no bytes are returned.
  if (!(g == letto)) r.dati = codifica(g);
  return r;
}

namespace Glossario {

std::vector<VoceGlossario> decodificaConAppreso(std::string_view base, const std::optional<std::string>& locale,
                                                const std::optional<std::string>& appreso) {
  // Outside the try block, so errors in the base or local document still reach the caller.
  auto voci = decodifica(base, locale);
  if (!appreso) return voci;
  std::optional<GlossarioAppreso> letto;
  try {
    letto = GlossarioAppreso::decodifica(*appreso);
  } catch (const ErroreDecodifica&) {
    return voci;  // a damaged learnt file never keeps the glossary from loading
  }
  // Only learnt pairs pass the filter; watched ones do not affect the glossary yet.
  return GlossarioAppreso::aggiungiImparate(std::move(voci), GlossarioAppreso::imparate(letto->voci));
}

}  // namespace Glossario

}  // namespace cervello
