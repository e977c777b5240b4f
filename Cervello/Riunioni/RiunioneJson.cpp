// The JSON of "nota.json" and of the values inside it. Every object is read by
// hand so that a missing or null required key, a value of the wrong type, a date
// that is not an internet date-time and an unknown raw value all fail the whole
// record; keys the record does not know are ignored.
#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/JsonBarre.hpp"
#include "Fondamenta/Testo/Date.hpp"

namespace cervello {

namespace {

using Json = nlohmann::json;
using Data = Riunione::Data;
using fondamenta::Uuid;

// ---- reading ----

const Json* trova(const Json& o, std::string_view chiave) {
  // A null value counts as absent here, so an optional key may be missing or null with the same
  // result. The pointer aims into o and is valid only while that document lives.
  auto it = o.find(std::string(chiave));
  return it == o.end() || it->is_null() ? nullptr : &*it;
}

// The two failures carry the key in different places. A missing key is thrown with an empty path
// and the key as its detail; a null one already has the key in its path. Both leave from outside
// dentro, so the key is not added a second time.
const Json& richiesto(const Json& o, std::string_view chiave) {
  auto it = o.find(std::string(chiave));
  if (it == o.end()) throw ErroreDecodifica(ErroreDecodifica::Tipo::campoMancante, {}, std::string(chiave));
  if (it->is_null()) throw ErroreDecodifica(ErroreDecodifica::Tipo::valoreNullo, {std::string(chiave)}, "Any");
  return *it;
}

// Runs a reader of a nested value, putting the key in front of its errors.
template <class F>
auto dentro(std::string_view chiave, F f) -> decltype(f()) {
  // The error is caught by reference, changed and rethrown as the same object, so the path grows
  // from the inside out while the calls unwind. A bad "da" in the third segment collects "da",
  // then 2, then "segmenti", and ends as segmenti, 2, da.
  try {
    return f();
  } catch (ErroreDecodifica& e) {
    e.anteponi(std::string(chiave));
    throw;
  }
}

// The path is left empty in this and the other value readers, because they do not know which key
// they are reading; dentro, lista or mappa put the position in front.
Data leggiData(const Json& v) {
  if (!v.is_string()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "String");
  // get_ref throws the library's own type error on a value that is not a string, so the check
  // above must come first to keep the failure an ErroreDecodifica, the only type that dentro,
  // lista and mappa add a path to.
  auto d = fondamenta::testo::leggiISO8601(v.get_ref<const std::string&>());
  if (!d)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {}, "Expected date string to be ISO8601-formatted.");
  return *d;
}

Uuid leggiUuid(const Json& v) {
  if (!v.is_string()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "String");
  auto u = Uuid::da(v.get_ref<const std::string&>());
  // Text that is not a UUID fails the record instead of giving an empty or new id, which would
  // break the links other values make by id.
  if (!u)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {},
                           "Attempted to decode UUID from invalid UUID string.");
  return *u;
}

// Reads an enumeration from its raw text through da<E>. A text that matches no case throws; there
// is no default case to fall back on.
template <class E>
E leggiCaso(const Json& v) {
  if (!v.is_string()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "String");
  auto e = da<E>(v.get_ref<const std::string&>());
  if (!e) throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {}, "Cannot initialize from invalid raw value");
  return *e;
}

LinguaDettatura leggiLingua(const Json& v) { return leggiCaso<LinguaDettatura>(v); }

template <class T>
T semplice(const Json& v) {
  return codifica::valore<T>(v);
}

// An empty array gives an empty vector, which stays distinct from an absent key once opt wraps it.
// The first bad element ends the reading, with its zero-based index put in front of the error.
template <class T, class F>
std::vector<T> lista(const Json& v, F leggi) {
  if (!v.is_array()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "Array<Any>");
  std::vector<T> uscita;
  uscita.reserve(v.size());
  std::int64_t i = 0;
  for (const auto& e : v) {
    try {
      // A null element is an error, unlike a null under an optional key: dropping it would shift
      // the positions of the elements after it, and segments are addressed by position.
      if (e.is_null()) throw ErroreDecodifica(ErroreDecodifica::Tipo::valoreNullo, {}, "Any");
      uscita.push_back(leggi(e));
    } catch (ErroreDecodifica& err) {
      err.anteponi(i);
      throw;
    }
    ++i;
  }
  return uscita;
}

// Keys are kept as plain text and not checked against any enumeration, so a map indexed by channel
// also accepts names that Canale does not have. The parsed object has unique keys, so emplace
// never meets one already present.
template <class T, class F>
std::map<std::string, T> mappa(const Json& v, F leggi) {
  if (!v.is_object()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "Dictionary<String, Any>");
  std::map<std::string, T> uscita;
  for (auto it = v.begin(); it != v.end(); ++it) {
    try {
      if (it->is_null()) throw ErroreDecodifica(ErroreDecodifica::Tipo::valoreNullo, {}, "Any");
      uscita.emplace(it.key(), leggi(*it));
    } catch (ErroreDecodifica& err) {
      err.anteponi(it.key());
      throw;
    }
  }
  return uscita;
}

// decltype(leggi(o)) only names the return type; the reader is run on the value under the key, not
// on o. Every reader passed in must therefore take a Json and return the field's type.
template <class F>
auto req(const Json& o, std::string_view chiave, F leggi) -> decltype(leggi(o)) {
  // Looked up before dentro is entered, since richiesto reports the key by itself; inside, a null
  // "titolo" would give the path titolo, titolo.
  const Json& v = richiesto(o, chiave);
  return dentro(chiave, [&] { return leggi(v); });
}

// Only absence and null give nullopt. A value that is present but malformed still throws, so an
// optional field with the wrong type fails the record just as a required one does.
template <class F>
auto opt(const Json& o, std::string_view chiave, F leggi) -> std::optional<decltype(leggi(o))> {
  const Json* v = trova(o, chiave);
  if (!v) return std::nullopt;
  return dentro(chiave, [&] { return leggi(*v); });
}

// The readers are objects rather than templates, so that req, opt, lista and mappa can take them
// as arguments without spelling out the type each time.
const auto kTesto = [](const Json& v) { return semplice<std::string>(v); };
const auto kBool = [](const Json& v) { return semplice<bool>(v); };
const auto kDouble = [](const Json& v) { return semplice<double>(v); };
const auto kIntero = [](const Json& v) { return semplice<std::int64_t>(v); };
const auto kInt = [](const Json& v) {
  // Read at 64 bits first and then checked, so that 3000000000 is refused here; narrowing it
  // directly to a 32-bit int would give a different number without any error.
  auto n = semplice<std::int64_t>(v);
  if (n < INT32_MIN || n > INT32_MAX)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {}, "Int out of range");
  return static_cast<int>(n);
};
const auto kTesti = [](const Json& v) { return lista<std::string>(v, kTesto); };
const auto kDoubles = [](const Json& v) { return lista<double>(v, kDouble); };
const auto kMappaTesti = [](const Json& v) { return mappa<std::string>(v, kTesto); };

// Called first by each record reader. On a value that is not an object, find returns end, so
// without this check an array in place of a segment would be reported as a missing "canale"
// instead of a wrong type.
void oggetto(const Json& v) {
  if (!v.is_object()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "Dictionary<String, Any>");
}

// The keys are read in a fixed order and the first failure wins, so a segment with several bad
// keys reports the earliest one in this list.
SegmentoRiunione leggiSegmento(const Json& o) {
  oggetto(o);
  SegmentoRiunione s;
  s.canale = req(o, "canale", leggiCaso<Canale>);
  s.da = req(o, "da", kDouble);
  s.a = req(o, "a", kDouble);
  s.testo = req(o, "testo", kTesto);
  s.originale = opt(o, "originale", kTesto);
  // Flags such as this stay optional instead of collapsing to false, so a record that never had
  // the key is written back without it by seC.
  s.nascosto = opt(o, "nascosto", kBool);
  s.lingua = opt(o, "lingua", kTesto);
  s.traduzioni = opt(o, "traduzioni", kMappaTesti);
  s.definitivo = opt(o, "definitivo", kBool);
  s.voce = opt(o, "voce", kInt);
  s.parole = opt(o, "parole", kDoubles);
  return s;
}

Partecipante leggiPartecipante(const Json& o) {
  oggetto(o);
  // The values fill the struct by position, so this order must follow the order of the fields in
  // Partecipante. Braces also fix the evaluation from left to right, so "nome" fails before
  // "email". The other readers that return a braced list depend on the same rule.
  return {req(o, "nome", kTesto), opt(o, "email", kTesto)};
}

TrattoSchermo leggiTratto(const Json& o) {
  oggetto(o);
  // Only the start is required: a stretch may be stored without an end or without a file, and
  // scriviRiunione leaves out the same keys.
  return {req(o, "da", kDouble), opt(o, "a", kDouble), opt(o, "file", kTesto)};
}

// The two counters and the recheck flag are required, while the languages may be absent: a channel
// can have a state before any language has been taken.
LinguaCanale leggiLinguaCanale(const Json& o) {
  oggetto(o);
  LinguaCanale l;
  l.lingua = opt(o, "lingua", kTesto);
  l.conferme = req(o, "conferme", kInt);
  l.candidata = opt(o, "candidata", kTesto);
  l.senzaControllo = req(o, "senzaControllo", kInt);
  l.daRicontrollare = req(o, "daRicontrollare", kBool);
  l.fissata = opt(o, "fissata", kTesto);
  l.volteCandidata = opt(o, "volteCandidata", kInt);
  l.nonServita = opt(o, "nonServita", kTesto);
  return l;
}

Appunto leggiAppunto(const Json& o) {
  oggetto(o);
  return {req(o, "id", leggiUuid), req(o, "da", kDouble), req(o, "testo", kTesto)};
}

Pausa leggiPausa(const Json& o) {
  oggetto(o);
  return {req(o, "a", kDouble), req(o, "durata", kDouble)};
}

Rapporto leggiRapporto(const Json& o) {
  oggetto(o);
  Rapporto r;
  r.id = req(o, "id", leggiUuid);
  r.modello = req(o, "modello", kTesto);
  r.nomeModello = req(o, "nomeModello", kTesto);
  r.titolo = opt(o, "titolo", kTesto);
  r.testo = req(o, "testo", kTesto);
  r.creatoIl = req(o, "creatoIl", leggiData);
  // Required in a report, although the same key is optional on the meeting itself;
  // rapportoSuperato compares the two and takes a missing meeting version as 0.
  r.versioneTrascrizione = req(o, "versioneTrascrizione", kIntero);
  r.modificatoAMano = opt(o, "modificatoAMano", kBool);
  r.lingua = opt(o, "lingua", kTesto);
  return r;
}

VoceRiunione leggiVoce(const Json& o) {
  oggetto(o);
  return {req(o, "canale", leggiCaso<Canale>), req(o, "sonoIo", kBool), opt(o, "numero", kInt), opt(o, "nome", kTesto)};
}

ImpostazioniTraduzione leggiTraduzione(const Json& o) {
  oggetto(o);
  // A missing "miaPresunta" reads as false, which mirrors the writer: it stores the key only when
  // true. Changing one side alone would turn chosen languages into presumed ones, or the reverse.
  return {req(o, "colonne", kTesti), req(o, "mia", kTesto), req(o, "accesa", kBool),
          opt(o, "miaPresunta", kBool).value_or(false)};
}

SchemaRiunione leggiSchema(const Json& o) {
  oggetto(o);
  SchemaRiunione s;
  s.etichetta = opt(o, "etichetta", kTesto);
  s.titolo = req(o, "titolo", kTesto);
  s.sottotitolo = opt(o, "sottotitolo", kTesto);
  s.numeri = opt(o, "numeri", [](const Json& v) {
    // Numero and Scheda are converted through the library's get, with the conversion declared for
    // each type, rather than by a reader in this namespace. lista still puts the index in front of
    // any ErroreDecodifica they throw.
    return lista<SchemaRiunione::Numero>(v, [](const Json& e) { return e.get<SchemaRiunione::Numero>(); });
  });
  s.schede = req(o, "schede", [](const Json& v) {
    return lista<SchemaRiunione::Scheda>(v, [](const Json& e) { return e.get<SchemaRiunione::Scheda>(); });
  });
  s.creatoIl = req(o, "creatoIl", leggiData);
  s.versioneTrascrizione = req(o, "versioneTrascrizione", kIntero);
  s.tolti = opt(o, "tolti", kIntero);
  return s;
}

DomandaRiunione leggiDomanda(const Json& o) {
  oggetto(o);
  return {req(o, "id", leggiUuid), req(o, "domanda", kTesto), req(o, "risposta", kTesto),
          req(o, "creataIl", leggiData)};
}

// ---- writing ----

std::string iso(Data d) { return fondamenta::testo::formattaISO8601(d); }

// JSON has no form for NaN or infinity, and nlohmann writes them as null, which req would then
// refuse on the next reading. The doubles written by hand below therefore pass through finito,
// along with the key they belong to.
double numero(double v, std::string_view chiave) { return codifica::finito(v, chiave); }

// Leaves the key out when there is no value, instead of writing null. A value that is false, zero
// or an empty string is still written, so the difference between unset and false survives a round
// trip.
template <class T>
void seC(Json& o, const char* chiave, const std::optional<T>& v) {
  if (v) o[chiave] = *v;
}

// nlohmann turns a braced list into an object only when each element is a pair that starts with a
// string. An entry of any other shape would silently turn the whole result into an array.
Json scriviAppunto(const Appunto& a) { return Json{{"id", a.id.testo()}, {"da", numero(a.da, "da")}, {"testo", a.testo}}; }

Json scriviDomanda(const DomandaRiunione& d) {
  return Json{{"id", d.id.testo()}, {"domanda", d.domanda}, {"risposta", d.risposta}, {"creataIl", iso(d.creataIl)}};
}

// Starts from an explicit array because a default Json is null: an empty list would otherwise be
// written as null and come back as an absent value.
Json doubles(const std::vector<double>& v, std::string_view chiave) {
  Json a = Json::array();
  for (double d : v) a.push_back(numero(d, chiave));
  return a;
}

Json scriviSegmento(const SegmentoRiunione& s) {
  // Holds exactly the four keys leggiSegmento requires; the optional ones follow through seC. A
  // field made required on one side must move on the other too, or the program could not read its
  // own output.
  Json o{{"canale", nome(s.canale)}, {"da", numero(s.da, "da")}, {"a", numero(s.a, "a")}, {"testo", s.testo}};
  seC(o, "originale", s.originale);
  seC(o, "nascosto", s.nascosto);
  seC(o, "lingua", s.lingua);
  seC(o, "traduzioni", s.traduzioni);
  seC(o, "definitivo", s.definitivo);
  seC(o, "voce", s.voce);
  // Kept apart from seC, which would store the vector directly and skip the check on each number.
  if (s.parole) o["parole"] = doubles(*s.parole, "parole");
  return o;
}

Json scriviLinguaCanale(const LinguaCanale& l) {
  Json o{{"conferme", l.conferme}, {"senzaControllo", l.senzaControllo}, {"daRicontrollare", l.daRicontrollare}};
  seC(o, "lingua", l.lingua);
  seC(o, "candidata", l.candidata);
  seC(o, "fissata", l.fissata);
  seC(o, "volteCandidata", l.volteCandidata);
  seC(o, "nonServita", l.nonServita);
  return o;
}

Json scriviRapporto(const Rapporto& r) {
  Json o{{"id", r.id.testo()}, {"modello", r.modello},        {"nomeModello", r.nomeModello},
         {"testo", r.testo},   {"creatoIl", iso(r.creatoIl)}, {"versioneTrascrizione", r.versioneTrascrizione}};
  seC(o, "titolo", r.titolo);
  seC(o, "modificatoAMano", r.modificatoAMano);
  seC(o, "lingua", r.lingua);
  return o;
}

Json scriviSchema(const SchemaRiunione& s) {
  Json o{{"titolo", s.titolo},
         {"schede", s.schede},
         {"creatoIl", iso(s.creatoIl)},
         {"versioneTrascrizione", s.versioneTrascrizione}};
  seC(o, "etichetta", s.etichetta);
  seC(o, "sottotitolo", s.sottotitolo);
  seC(o, "numeri", s.numeri);
  seC(o, "tolti", s.tolti);
  return o;
}

// Like doubles, it begins with an explicit array, so an empty list of segments or participants is
// written as [] and passes the array check in lista.
template <class T, class F>
Json ogni(const std::vector<T>& v, F scrivi) {
  Json a = Json::array();
  for (const auto& e : v) a.push_back(scrivi(e));
  return a;
}

// Begins with an explicit object so that an empty map is written as {}; "ritardo" is required, and
// null would fail the record. Errors name the field, not the channel inside it.
Json scriviMappaDouble(const std::map<std::string, double>& m, std::string_view chiave) {
  Json o = Json::object();
  for (const auto& [k, v] : m) o[k] = numero(v, chiave);
  return o;
}

// The initialiser holds the keys daJSON requires, and the optional ones are added afterwards only
// when set. The order of the statements has no effect on the output, because the object sorts its
// keys.
Json scriviRiunione(const Riunione& r) {
  Json o{{"id", r.id.testo()},
         {"titolo", r.titolo},
         {"titoloFisso", r.titoloFisso},
         {"inizio", iso(r.inizio)},
         {"durata", numero(r.durata, "durata")},
         {"lingua", nome(r.lingua)},
         {"partecipanti", ogni(r.partecipanti,
                               [](const Partecipante& p) {
                                 Json o{{"nome", p.nome}};
                                 seC(o, "email", p.email);
                                 return o;
                               })},
         {"segmenti", ogni(r.segmenti, scriviSegmento)},
         {"riassunto", r.riassunto},
         {"stato", nome(r.stato)},
         {"trascrittoFino", Json(r.trascrittoFino)},
         {"ritardo", scriviMappaDouble(r.ritardo, "ritardo")},
         {"condivisione", nome(r.condivisione)},
         {"tieniAudio", r.tieniAudio}};
  // The key is required and mappa accepts only an object, so an empty map has to appear as {}.
  if (r.trascrittoFino.empty()) o["trascrittoFino"] = Json::object();
  seC(o, "app", r.app);
  seC(o, "nomeIo", r.nomeIo);
  seC(o, "nomeAltri", r.nomeAltri);
  // Dates and ids are turned into text first, so they cannot go through seC, which stores the
  // value as it is.
  if (r.sincronizzataIl) o["sincronizzataIl"] = iso(*r.sincronizzataIl);
  seC(o, "idServer", r.idServer);
  seC(o, "link", r.link);
  seC(o, "eventoCalendario", r.eventoCalendario);
  seC(o, "nota", r.nota);
  if (r.rapporti) o["rapporti"] = ogni(*r.rapporti, scriviRapporto);
  if (r.rapportoPrincipale) o["rapportoPrincipale"] = r.rapportoPrincipale->testo();
  if (r.schema) o["schema"] = scriviSchema(*r.schema);
  if (r.schermo)
    o["schermo"] = ogni(*r.schermo, [](const TrattoSchermo& t) {
      Json o{{"da", numero(t.da, "da")}};
      // A stretch still without an end gets no "a" key, and leggiTratto reads that back as
      // nullopt.
      if (t.a) o["a"] = numero(*t.a, "a");
      if (t.file) o["file"] = *t.file;
      return o;
    });
  if (r.appunti)
    o["appunti"] = ogni(*r.appunti, scriviAppunto);
  if (r.pause)
    o["pause"] = ogni(*r.pause, [](const Pausa& p) {
      return Json{{"a", numero(p.a, "a")}, {"durata", numero(p.durata, "durata")}};
    });
  seC(o, "versioneTrascrizione", r.versioneTrascrizione);
  if (r.traduzione) {
    o["traduzione"] =
        Json{{"colonne", r.traduzione->colonne}, {"mia", r.traduzione->mia}, {"accesa", r.traduzione->accesa}};
    // Written only when true: a language the user chose is stored as it always was.
    if (r.traduzione->miaPresunta) o["traduzione"]["miaPresunta"] = true;
  }
  if (r.lingueCanali) {
    // Made an object before the loop, so that a map that is set but empty is written as {} and not
    // as null, which opt would read back as no map at all.
    Json m = Json::object();
    for (const auto& [k, l] : *r.lingueCanali) m[k] = scriviLinguaCanale(l);
    o["lingueCanali"] = std::move(m);
  }
  if (r.domande) o["domande"] = ogni(*r.domande, scriviDomanda);
  // Set but empty differs from not set: the first is written as {}, the second leaves the key out,
  // and opt keeps the two apart on reading.
  if (r.rifinitoFino) o["rifinitoFino"] = r.rifinitoFino->empty() ? Json::object() : Json(*r.rifinitoFino);
  if (r.voci)
    o["voci"] = ogni(*r.voci, [](const VoceRiunione& v) {
      Json o{{"canale", nome(v.canale)}, {"sonoIo", v.sonoIo}};
      seC(o, "numero", v.numero);
      seC(o, "nome", v.nome);
      return o;
    });
  seC(o, "vociDalVivo", r.vociDalVivo);
  seC(o, "luogo", r.luogo);
  seC(o, "azienda", r.azienda);
  // Stored as the id's text, the form leggiUuid expects.
  if (r.cartella) o["cartella"] = r.cartella->testo();
  seC(o, "origine", r.origine);
  seC(o, "fileOrigine", r.fileOrigine);
  return o;
}

}  // namespace

std::string Riunione::datiJSON() const {
  // nlohmann::json keeps the keys of every object in ascending order.
  return fondamenta::scriviJsonConBarre(scriviRiunione(*this));
}

// Fills a local value and returns it only after every key has been read, so a failure at any point
// throws and the caller never receives a half-read meeting.
Riunione Riunione::daJSON(std::string_view dati) {
  const Json o = codifica::analizza(dati);
  // At the top level nothing adds a key, so this error has an empty path.
  oggetto(o);
  Riunione r;
  r.id = req(o, "id", leggiUuid);
  r.titolo = req(o, "titolo", kTesto);
  r.titoloFisso = req(o, "titoloFisso", kBool);
  r.inizio = req(o, "inizio", leggiData);
  r.durata = req(o, "durata", kDouble);
  r.app = opt(o, "app", kTesto);
  r.lingua = req(o, "lingua", leggiLingua);
  r.partecipanti = req(o, "partecipanti", [](const Json& v) { return lista<Partecipante>(v, leggiPartecipante); });
  r.nomeIo = opt(o, "nomeIo", kTesto);
  r.nomeAltri = opt(o, "nomeAltri", kTesto);
  r.segmenti = req(o, "segmenti", [](const Json& v) { return lista<SegmentoRiunione>(v, leggiSegmento); });
  r.riassunto = req(o, "riassunto", kTesto);
  r.stato = req(o, "stato", leggiCaso<Stato>);
  // The channel names remain text keys, so an entry for a channel unknown to Canale is kept and
  // written back rather than refused.
  r.trascrittoFino = req(o, "trascrittoFino", [](const Json& v) { return mappa<std::int64_t>(v, kIntero); });
  r.ritardo = req(o, "ritardo", [](const Json& v) { return mappa<double>(v, kDouble); });
  r.condivisione = req(o, "condivisione", leggiCaso<Condivisione>);
  r.sincronizzataIl = opt(o, "sincronizzataIl", leggiData);
  r.idServer = opt(o, "idServer", kTesto);
  r.link = opt(o, "link", kTesto);
  r.eventoCalendario = opt(o, "eventoCalendario", kTesto);
  r.nota = opt(o, "nota", kTesto);
  r.tieniAudio = req(o, "tieniAudio", kBool);
  r.rapporti = opt(o, "rapporti", [](const Json& v) { return lista<Rapporto>(v, leggiRapporto); });
  // Only the form of the id is checked, not that a report with it exists. rapportoMostrato copes
  // with an id that matches none by showing the first report.
  r.rapportoPrincipale = opt(o, "rapportoPrincipale", leggiUuid);
  r.schema = opt(o, "schema", leggiSchema);
  r.schermo = opt(o, "schermo", [](const Json& v) { return lista<TrattoSchermo>(v, leggiTratto); });
  r.appunti = opt(o, "appunti", [](const Json& v) { return lista<Appunto>(v, leggiAppunto); });
  r.pause = opt(o, "pause", [](const Json& v) { return lista<Pausa>(v, leggiPausa); });
  // A record without this key keeps it unset, and later comparisons take it as 0.
  r.versioneTrascrizione = opt(o, "versioneTrascrizione", kIntero);
  r.traduzione = opt(o, "traduzione", leggiTraduzione);
  r.lingueCanali = opt(o, "lingueCanali", [](const Json& v) { return mappa<LinguaCanale>(v, leggiLinguaCanale); });
  r.domande = opt(o, "domande", [](const Json& v) { return lista<DomandaRiunione>(v, leggiDomanda); });
  r.rifinitoFino = opt(o, "rifinitoFino", [](const Json& v) { return mappa<std::int64_t>(v, kIntero); });
  r.voci = opt(o, "voci", [](const Json& v) { return lista<VoceRiunione>(v, leggiVoce); });
  r.vociDalVivo = opt(o, "vociDalVivo", kBool);
  r.luogo = opt(o, "luogo", kTesto);
  r.azienda = opt(o, "azienda", kTesto);
  r.cartella = opt(o, "cartella", leggiUuid);
  r.origine = opt(o, "origine", kTesto);
  r.fileOrigine = opt(o, "fileOrigine", kTesto);
  return r;
}

// These overloads sit outside the unnamed namespace but inside cervello, where nlohmann finds them
// by argument-dependent lookup. They share the readers and writers of the whole meeting, so a
// value converted alone has the same form as in the file, with error paths that start inside the
// value.
void to_json(nlohmann::json& j, const Rapporto& r) { j = scriviRapporto(r); }
void from_json(const nlohmann::json& j, Rapporto& r) { r = leggiRapporto(j); }
void to_json(nlohmann::json& j, const DomandaRiunione& d) { j = scriviDomanda(d); }
void to_json(nlohmann::json& j, const Appunto& a) { j = scriviAppunto(a); }
void from_json(const nlohmann::json& j, Appunto& a) { a = leggiAppunto(j); }
void from_json(const nlohmann::json& j, DomandaRiunione& d) { d = leggiDomanda(j); }

}  // namespace cervello
