// The edits of a meeting: rows and corrections, notes, reports, fixed lines and
// speaker names. Each changes the value in place; the archive saves it.
#include <algorithm>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace {

using testoRiunione::rifilato;

int ordineTipo(const RigaRiunione& r) {
  // At one instant: the pause, then the line, then the note.
  if (std::holds_alternative<Pausa>(r.valore)) return 0;
  if (std::holds_alternative<RigaTrascrizione>(r.valore)) return 1;
  return 2;
}

constexpr std::size_t kMassimoNome = 80;

}  // namespace

// ---- rows ----

std::vector<RigaRiunione> Riunione::righe() const {
  std::vector<RigaRiunione> tutte;
  // Built in place: moving a whole line in gives g++ 12 a false "uninitialised".
  for (auto& r : righeTrascrizione()) tutte.emplace_back().valore.emplace<RigaTrascrizione>(std::move(r));
  if (appunti)
    for (const auto& a : *appunti) tutte.emplace_back().valore.emplace<Appunto>(a);
  if (pause)
    for (const auto& p : *pause) tutte.emplace_back().valore.emplace<Pausa>(p);
  // The sort is stable, so two entries of the same kind at the same instant keep the order in
  // which they were added: two notes at 12.0 stay as the user wrote them.
  std::stable_sort(tutte.begin(), tutte.end(), [](const RigaRiunione& x, const RigaRiunione& y) {
    if (x.da() != y.da()) return x.da() < y.da();
    return ordineTipo(x) < ordineTipo(y);
  });
  return tutte;
}

std::size_t Riunione::paroleTrascrizione() const {
  std::size_t n = 0;
  // Counts over the rows as built, not over the raw segments, and builds them again at each call.
  for (const auto& r : righeTrascrizione()) n += testoRiunione::parti(r.segmento.testo).size();
  return n;
}

// Joins several segments into the first valid one. The others are hidden instead of erased,
// because positions are indexes into segmenti and erasing would shift every later one.
void Riunione::correggiRiga(const std::vector<int>& posizioni, std::string_view testo) {
  std::vector<std::size_t> valide;
  // Positions out of range are dropped quietly. If none is left, the method returns without
  // raising the version.
  for (int p : posizioni)
    if (p >= 0 && p < static_cast<int>(segmenti.size())) valide.push_back(static_cast<std::size_t>(p));
  if (valide.empty()) return;
  const auto t = rifilato(testo);
  auto& primo = segmenti[valide[0]];
  const bool molti = valide.size() >= 2;
  double amax = primo.a;
  // Taken over all the segments before any change, so the corrected line covers the whole stretch:
  // ends at 4.0, 9.5 and 7.0 give 9.5.
  for (auto p : valide) amax = std::max(amax, segmenti[p].a);
  // Must run before the text is overwritten. It is set once, so after several corrections
  // originale still holds the first text, not the previous one.
  if (!primo.originale && (primo.testo != t || molti)) primo.originale = primo.testo;
  for (std::size_t k = 1; k < valide.size(); ++k) segmenti[valide[k]].nascosto = true;
  if (!t.empty()) {
    // The translations belong to the old text or to a single segment, so they are dropped when the
    // text changes or several segments become one.
    if (primo.testo != t || molti) primo.traduzioni.reset();
    primo.testo = t;
    primo.a = amax;
    // Comes after the loop that hides the rest, so the first line ends up visible even if its
    // position appears twice in the list.
    primo.nascosto.reset();
  } else {
    // An empty correction hides the line but keeps its text, translations and end as they were.
    primo.nascosto = true;
  }
  alzaVersione();
}

// ---- notes ----

void Riunione::aggiungiAppunto(const Appunto& appunto) {
  auto t = rifilato(appunto.testo);
  // A note that is blank after trimming is not stored, and the list is not created for it.
  if (t.empty()) return;
  if (!appunti) appunti.emplace();
  appunti->push_back(Appunto{appunto.id, appunto.da, std::move(t)});
}

void Riunione::togliAppunto(const fondamenta::Uuid& id) {
  if (!appunti) return;
  std::erase_if(*appunti, [&](const Appunto& a) { return a.id == id; });
  // An emptied list goes back to unset, so the "appunti" key disappears from the JSON instead of
  // staying as [].
  if (appunti->empty()) appunti.reset();
}

// ---- reports ----

std::vector<Rapporto> Riunione::elencoRapporti() const {
  // A list that is set but empty is returned as it is; only an unset one falls through to the old
  // summary. The report made from that summary takes the meeting's own id, so it has the same id
  // at each call and the edits below can find it.
  if (rapporti) return *rapporti;
  if (riassunto.empty()) return {};
  // A meeting from before reports were a list: its one summary as a report. The
  // built-in templates are not known here, so the template keeps its fixed name.
  return {Rapporto{id, "riunione", "Riunione", std::nullopt, riassunto, inizio, 0, std::nullopt, std::nullopt}};
}

std::optional<Rapporto> Riunione::rapportoMostrato() const {
  const auto elenco = elencoRapporti();
  if (elenco.empty()) return std::nullopt;
  // A main id that is unset or matches no report falls back to the first of the list.
  if (rapportoPrincipale)
    for (const auto& r : elenco)
      if (r.id == *rapportoPrincipale) return r;
  return elenco.front();
}

bool Riunione::rapportoSuperato(const Rapporto& r) const {
  // A version never set counts as 0. A report made at version 2 is out of date once the meeting
  // reaches 3, while equal versions are current.
  return r.versioneTrascrizione < versioneTrascrizione.value_or(0);
}

namespace {

// The closing steps of the report operations.
void testoPrincipale(Riunione& r) {
  // riassunto mirrors the text of the report shown, so this must run after both the list and the
  // main id have been updated. With no reports it becomes empty.
  auto m = r.rapportoMostrato();
  r.riassunto = m ? m->testo : std::string();
}
void titoloPrincipale(Riunione& r) {
  auto m = r.rapportoMostrato();
  // A title fixed by the user is never replaced, and a report without a title leaves the present
  // one.
  if (m && m->titolo && !r.titoloFisso) r.titolo = *m->titolo;
}
void pronta(Riunione& r) {
  r.stato = Riunione::Stato::pronta;
  r.nota.reset();
}

}  // namespace

void Riunione::aggiungiRapporto(const Rapporto& r, bool principale) {
  // Starting from elencoRapporti turns an old lone summary into a real entry, which is stored
  // together with the new report instead of being lost.
  auto elenco = elencoRapporti();
  elenco.push_back(r);
  // Read before the list is moved away. The first report becomes the main one even when not asked;
  // beside an old summary the size is 2, so the new one does so only if principale is true.
  const bool unico = elenco.size() == 1;
  rapporti = std::move(elenco);
  if (principale || unico) rapportoPrincipale = r.id;
  testoPrincipale(*this);
  titoloPrincipale(*this);
  pronta(*this);
}

void Riunione::sostituisciRapporto(const fondamenta::Uuid& rid, std::string testo, std::optional<std::string> titolo,
                                   Data creatoIl, std::optional<std::int64_t> versione) {
  auto elenco = elencoRapporti();
  auto it = std::find_if(elenco.begin(), elenco.end(), [&](const Rapporto& x) { return x.id == rid; });
  // An unknown id changes nothing, not even stato or nota.
  if (it == elenco.end()) return;
  it->testo = std::move(testo);
  it->titolo = std::move(titolo);
  it->creatoIl = creatoIl;
  // Without an explicit version the report is taken as made from the present transcript, so it is
  // not out of date.
  it->versioneTrascrizione = versione.value_or(versioneTrascrizione.value_or(0));
  // The text is new, so the mark of an edit by hand no longer applies.
  it->modificatoAMano.reset();
  rapporti = std::move(elenco);
  testoPrincipale(*this);
  titoloPrincipale(*this);
  pronta(*this);
}

void Riunione::modificaRapporto(const fondamenta::Uuid& rid, std::string_view testo) {
  auto elenco = elencoRapporti();
  auto it = std::find_if(elenco.begin(), elenco.end(), [&](const Rapporto& x) { return x.id == rid; });
  if (it == elenco.end()) return;
  it->testo = rifilato(testo);
  // Only the text and this mark change: version, date and title stay, so a report that was out of
  // date remains so after an edit by hand.
  it->modificatoAMano = true;
  rapporti = std::move(elenco);
  testoPrincipale(*this);
}

void Riunione::rendiPrincipale(const fondamenta::Uuid& rid) {
  auto elenco = elencoRapporti();
  // The id is checked first, so the main report can only be set to one that exists.
  if (std::none_of(elenco.begin(), elenco.end(), [&](const Rapporto& x) { return x.id == rid; })) return;
  rapporti = std::move(elenco);
  rapportoPrincipale = rid;
  testoPrincipale(*this);
  titoloPrincipale(*this);
}

void Riunione::togliRapporto(const fondamenta::Uuid& rid) {
  auto elenco = elencoRapporti();
  std::erase_if(elenco, [&](const Rapporto& x) { return x.id == rid; });
  // The main report survives only if it is set, is not the one removed and is still in the list.
  // Otherwise a new one is chosen below, even when rid matched nothing.
  const bool principaleValido =
      rapportoPrincipale && *rapportoPrincipale != rid &&
      std::any_of(elenco.begin(), elenco.end(), [&](const Rapporto& x) { return x.id == *rapportoPrincipale; });
  if (!principaleValido) {
    const Rapporto* nuovo = nullptr;
    // Picks the most recent report. The comparison is strict, so of two with the same date the
    // earlier in the list wins.
    for (const auto& x : elenco)
      if (!nuovo || x.creatoIl > nuovo->creatoIl) nuovo = &x;
    // The id is copied out here because nuovo points into elenco, which is moved away just below.
    rapportoPrincipale = nuovo ? std::optional(nuovo->id) : std::nullopt;
  }
  rapporti = std::move(elenco);
  testoPrincipale(*this);
}

void Riunione::ripristinaRapporto(const Rapporto& r) {
  auto elenco = elencoRapporti();
  // Does nothing if the id is already present, so restoring twice does not duplicate the report.
  if (std::any_of(elenco.begin(), elenco.end(), [&](const Rapporto& x) { return x.id == r.id; })) return;
  // It goes to the end of the list, not to its old place, and the main id is left alone.
  elenco.push_back(r);
  rapporti = std::move(elenco);
  testoPrincipale(*this);
}

// ---- fixed lines ----

std::optional<Riunione::RigaFissata> Riunione::fissaRiga(const std::vector<int>& posizioni) {
  if (posizioni.empty()) return std::nullopt;
  // All or nothing, unlike correggiRiga: one position that is out of range or hidden refuses the
  // whole request before anything is changed.
  for (int p : posizioni)
    if (p < 0 || p >= static_cast<int>(segmenti.size()) || segmenti[static_cast<std::size_t>(p)].nascostoDavvero())
      return std::nullopt;
  const auto F = static_cast<std::size_t>(posizioni[0]);
  // The first segment is copied whole before any edit, so that annullaRigaFissata can put back its
  // text, original, translations and end together.
  RigaFissata fissata{posizioni[0], segmenti[F], {}, {}};
  std::string testo;
  std::optional<std::map<std::string, std::string>> traduzioni = segmenti[F].traduzioni;
  double amax = segmenti[F].a;
  for (std::size_t k = 0; k < posizioni.size(); ++k) {
    const auto& s = segmenti[static_cast<std::size_t>(posizioni[k])];
    amax = std::max(amax, s.a);
    const auto t = rifilato(s.testo);
    // Blank pieces add neither text nor a space: "ciao", "" and "a tutti" give "ciao a tutti".
    if (!t.empty()) testo += (testo.empty() ? "" : " ") + t;
    // The first segment is skipped because its translations are already the starting value.
    if (k > 0) testoRiunione::unisciTraduzioni(traduzioni, s.traduzioni);
  }
  auto& primo = segmenti[F];
  if (!primo.originale) primo.originale = primo.testo;
  primo.testo = testo;
  primo.traduzioni = std::move(traduzioni);
  primo.a = amax;
  for (std::size_t k = 1; k < posizioni.size(); ++k) {
    segmenti[static_cast<std::size_t>(posizioni[k])].nascosto = true;
    // Recorded so that undoing shows again just the segments hidden here.
    fissata.nascosti.push_back(posizioni[k]);
  }
  // The text is moved only now, after primo has received its copy. annullaRigaFissata compares the
  // two to see whether the line has changed since.
  fissata.testo = std::move(testo);
  return fissata;
}

void Riunione::annullaRigaFissata(const RigaFissata& f) {
  if (f.primo < 0 || f.primo >= static_cast<int>(segmenti.size())) return;
  auto& primo = segmenti[static_cast<std::size_t>(f.primo)];
  // If the line was corrected or hidden in the meantime, the undo does nothing, so it cannot
  // overwrite later work.
  if (primo.testo != f.testo || primo.nascostoDavvero()) return;
  primo = f.prima;
  for (int p : f.nascosti)
    if (p >= 0 && p < static_cast<int>(segmenti.size())) segmenti[static_cast<std::size_t>(p)].nascosto.reset();
}

// ---- speaker names ----

void Riunione::nominaCanale(Canale c, std::string_view testo) {
  const auto nuovo = ripulisci(testo, kMassimoNome);
  if (c == Canale::altri) {
    nomeAltri = nuovo;
  } else if (importata()) {
    // Without a name, voices are not created just to hold nothing; if they already exist, the step
    // still runs so that a name can be cleared.
    if (nuovo || voci) {
      // voci is dereferenced right after this call, so vociDiBase has to leave it set.
      vociDiBase();
      if (!voci->empty()) {
        // If some voice is marked as the user, the name goes to nomeIo; otherwise it goes to voice
        // 1 of the microphone channel, and nothing is stored if there is no such voice.
        if (std::any_of(voci->begin(), voci->end(), [](const VoceRiunione& v) { return v.sonoIo; })) {
          nomeIo = nuovo;
        } else {
          auto it = std::find_if(voci->begin(), voci->end(),
                                 [](const VoceRiunione& v) { return v.canale == Canale::io && v.numero == 1; });
          if (it != voci->end()) it->nome = nuovo;
        }
      }
    }
  } else {
    nomeIo = nuovo;
  }
  // Reached on every path, even when the name is the same as before.
  alzaVersione();
}

}  // namespace cervello
