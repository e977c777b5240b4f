/*
 * Builds a meeting record, either from a live recording or from an imported file, and derives from
 * its fields the labels, names and progress to show. The imported mark set at creation steers
 * later results: it changes what the io channel is called and which default voices are made.
 * Segments point into the voice list by index, so speaker names go from segment to voice and fall
 * back to the channel. The remaining methods edit screen spans, voices and translations in place,
 * and keep emptied span lists and translation maps as absent optionals.
 */
#include "Cervello/Riunioni/Riunione.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace {
bool italiana(LinguaDettatura l) { return l == LinguaDettatura::it; }
}  // namespace

std::string_view nome(Riunione::Stato s) {
  switch (s) {
    case Riunione::Stato::registrazione: return "registrazione";
    case Riunione::Stato::trascrizione: return "trascrizione";
    case Riunione::Stato::riassunto: return "riassunto";
    case Riunione::Stato::pronta: return "pronta";
  }
  return "registrazione";
}

std::string_view nome(Riunione::Condivisione c) { return c == Riunione::Condivisione::team ? "team" : "privata"; }

template <>
std::optional<Riunione::Stato> da<Riunione::Stato>(std::string_view n) {
  // Searches through nome, so the spelling of each state lives in one place; an unknown text gives
  // nullopt.
  for (auto s : {Riunione::Stato::registrazione, Riunione::Stato::trascrizione, Riunione::Stato::riassunto,
                 Riunione::Stato::pronta})
    if (nome(s) == n) return s;
  return std::nullopt;
}

template <>
std::optional<Riunione::Condivisione> da<Riunione::Condivisione>(std::string_view n) {
  if (n == "privata") return Riunione::Condivisione::privata;
  if (n == "team") return Riunione::Condivisione::team;
  return std::nullopt;
}

std::string etichettaTempo(double secondi) {
  // Times beyond any meeting's length, and values that are not numbers, read as 0.
  if (!(secondi > 0) || secondi >= 9.0e15) return "0:00";
  // The cast drops the fraction, and the bound above keeps it within long long: 3599.9 gives
  // "59:59" and 3725.9 gives "1:02:05".
  const auto s = static_cast<long long>(secondi);
  if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

std::optional<std::string> ripulisci(std::string_view testo, std::size_t limite) {
  // Trimming comes before the cut, so leading spaces do not use up the limit.
  auto t = fondamenta::testo::rifila(testo, fondamenta::testo::Insieme::spaziEACapo);
  t = fondamenta::testo::prefissoCaratteri(t, limite);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

Riunione Riunione::registrata(fondamenta::Uuid id, std::string titolo, Data inizio, LinguaDettatura lingua,
                              std::optional<std::string> app, std::vector<Partecipante> partecipanti, bool titoloFisso,
                              Condivisione condivisione, bool tieniAudio, bool rifinitura) {
  Riunione r;
  r.id = id;
  r.titolo = std::move(titolo);
  r.inizio = inizio;
  r.lingua = lingua;
  r.app = std::move(app);
  r.partecipanti = std::move(partecipanti);
  r.titoloFisso = titoloFisso;
  r.condivisione = condivisione;
  r.tieniAudio = tieniAudio;
  r.stato = Stato::registrazione;
  // The presence of the map, even empty, is what trascrizioneDefinitiva reads as a final pass
  // still to come.
  if (rifinitura) r.rifinitoFino.emplace();
  return r;
}

Riunione Riunione::importataDa(fondamenta::Uuid id, std::string titolo, Data inizio,
                               const std::optional<std::string>& file, double durata, LinguaDettatura lingua,
                               bool tieniAudio, std::optional<std::string> nomeIo,
                               std::optional<fondamenta::Uuid> cartella) {
  Riunione r;
  r.id = id;
  r.titolo = std::move(titolo);
  r.inizio = inizio;
  r.fileOrigine = file ? nomeFileOrigine(*file) : std::nullopt;
  // A negative, infinite or NaN length becomes 0, for which avanzamentoTrascrizione reports 0
  // instead of dividing.
  r.durata = std::isfinite(durata) && durata >= 0 ? durata : 0;
  r.lingua = lingua;
  r.tieniAudio = tieniAudio;
  r.nomeIo = std::move(nomeIo);
  r.cartella = cartella;
  r.origine = origineImportata;
  r.stato = Stato::trascrizione;
  return r;
}

bool Riunione::importata() const { return origine && *origine == origineImportata; }

double Riunione::avanzamentoTrascrizione() const {
  // Also catches NaN, and keeps the division below away from zero.
  if (!(durata > 0)) return 0;
  auto it = trascrittoFino.find("io");
  const double fatto = it == trascrittoFino.end() ? 0.0 : static_cast<double>(it->second);
  // Samples done over samples expected: 960000 samples of a 120 second meeting give 960000 /
  // 1920000 = 0.5. The clamp holds the share at 1 when more samples than the length implies have
  // been transcribed.
  return std::clamp(fatto / (durata * campioniAlSecondo), 0.0, 1.0);
}

bool Riunione::trascrizioneDefinitiva() const {
  return stato == Stato::riassunto || stato == Stato::pronta || (stato == Stato::trascrizione && !rifinitoFino);
}

std::string Riunione::etichettaPersona(int n, LinguaDettatura lingua) {
  return (italiana(lingua) ? "Persona " : "Speaker ") + std::to_string(n);
}

std::string Riunione::nomeMio() const {
  if (nomeIo) return *nomeIo;
  return italiana(lingua) ? "Io" : "Me";
}

std::string Riunione::nomeCanale(Canale c) const {
  if (c == Canale::altri) {
    if (nomeAltri) return *nomeAltri;
    return italiana(lingua) ? "Altri" : "Others";
  }
  // In an imported meeting the io channel is not taken to be the user, so nomeIo is not used here.
  if (importata()) return etichettaPersona(1, lingua);
  return nomeMio();
}

// The first match wins: the voice's own name, then the user's name, then the channel's name for a
// voice without a number, then the numbered label. An index outside the list falls back to the io
// channel's naming.
std::string Riunione::nomeVoce(int indice) const {
  if (voci && indice >= 0 && indice < static_cast<int>(voci->size())) {
    const auto& v = (*voci)[static_cast<std::size_t>(indice)];
    if (v.nome) return *v.nome;
    if (v.sonoIo) return nomeMio();
    if (!v.numero) return nomeCanale(v.canale);
    return etichettaPersona(*v.numero, lingua);
  }
  if (importata()) return etichettaPersona(1, lingua);
  return nomeMio();
}

std::string Riunione::nomeParlante(const SegmentoRiunione& s) const {
  // The index is checked here because nomeVoce answers a bad one with an io name, which would be
  // wrong for a segment of the altri channel.
  if (s.voce && voci && *s.voce >= 0 && *s.voce < static_cast<int>(voci->size())) return nomeVoce(*s.voce);
  return nomeCanale(s.canale);
}

std::optional<std::string> Riunione::nomeFileOrigine(std::string_view testo) {
  std::string_view ultima;
  std::size_t inizio = 0;
  for (std::size_t i = 0; i <= testo.size(); ++i) {
    // The end of the text counts as a last separator, and both slash styles split. Empty
    // components are passed over, so "a/b/" gives "b".
    if (i == testo.size() || testo[i] == '/' || testo[i] == '\\') {
      if (i > inizio) ultima = testo.substr(inizio, i - inizio);
      inizio = i + 1;
    }
  }
  return ripulisci(ultima, massimoFileOrigine);
}

void Riunione::chiudiTrattoSchermo(double t) {
  if (!schermo || schermo->empty()) return;
  // Searches from the end for the latest span still open and closes only that one; with none open
  // nothing changes.
  for (auto i = schermo->size(); i-- > 0;) {
    auto& tratto = (*schermo)[i];
    if (tratto.a) continue;
    // An end before the start, or NaN, is moved to the start, and the span then has no length and
    // is erased. The reference is not used after the erase, which invalidates it.
    tratto.a = t >= tratto.da ? t : tratto.da;
    if (*tratto.a == tratto.da) schermo->erase(schermo->begin() + static_cast<std::ptrdiff_t>(i));
    if (schermo->empty()) schermo.reset();
    return;
  }
}

void Riunione::apriTrattoSchermo(double t, std::optional<std::string> file) {
  // Closing first keeps two spans from being open together. It may also reset the list, so the
  // list is created only afterwards.
  chiudiTrattoSchermo(t);
  if (!schermo) schermo.emplace();
  // The main movie is stored as an absent name, which filmatiSchermo turns back into
  // filmatoPrincipale.
  if (file && *file == filmatoPrincipale) file.reset();
  schermo->push_back(TrattoSchermo{t, std::nullopt, std::move(file)});
}

std::vector<Riunione::FilmatoSchermo> Riunione::filmatiSchermo() const {
  std::vector<FilmatoSchermo> uscita;
  if (!schermo) return uscita;
  for (const auto& s : *schermo) {
    const std::string file = s.file.value_or(filmatoPrincipale);
    // Only the first span of a movie is listed: main at 0, "b.mov" at 60 and main again at 90 give
    // main at 0 and "b.mov" at 60.
    if (std::none_of(uscita.begin(), uscita.end(), [&](const FilmatoSchermo& f) { return f.file == file; }))
      uscita.push_back({file, s.da});
  }
  return uscita;
}

bool Riunione::schermoRegistratoA(double t) const {
  if (!schermo) return false;
  return std::any_of(schermo->begin(), schermo->end(),
                     [t](const TrattoSchermo& s) { return s.da <= t && (!s.a || t <= *s.a); });
}

LinguaCanale Riunione::linguaDelCanale(Canale c) const {
  if (lingueCanali) {
    auto it = lingueCanali->find(std::string(nome(c)));
    if (it != lingueCanali->end()) return it->second;
  }
  // A channel without an entry reads as a default state. The result is a copy, so a changed state
  // must be written back to lingueCanali.
  return LinguaCanale{};
}

void Riunione::vociDiBase() {
  if (voci) return;
  if (importata()) {
    voci = std::vector<VoceRiunione>{{Canale::io, false, 1, std::nullopt}};
    // The single voice has index 0; segments of the other channel are left without a voice.
    for (auto& s : segmenti) s.voce = s.canale == Canale::io ? std::optional<int>(0) : std::nullopt;
  } else {
    // The order matters: the loop below gives index 0 to io segments and index 1 to the rest.
    voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt},
                                     {Canale::altri, false, std::nullopt, std::nullopt}};
    for (auto& s : segmenti) s.voce = s.canale == Canale::io ? 0 : 1;
  }
}

void Riunione::accendiTraduzione(std::vector<std::string> colonne, std::string mia, bool miaPresunta) {
  traduzione = ImpostazioniTraduzione{std::move(colonne), std::move(mia), true, miaPresunta};
}

void Riunione::spegniTraduzione() {
  if (traduzione) traduzione->accesa = false;
}

void Riunione::applicaTraduzioni(const std::vector<FraseTradotta>& frasi) {
  for (const auto& f : frasi) {
    if (f.indice < 0 || f.indice >= static_cast<int>(segmenti.size())) continue;
    auto& s = segmenti[static_cast<std::size_t>(f.indice)];
    // A translation applies only while the segment still has the text that was translated;
    // otherwise it is dropped.
    if (s.testo != f.testo) continue;
    // The language is filled in before the loop below, which uses it to leave out a translation
    // into the segment's own language.
    if (!s.lingua && f.lingua) s.lingua = f.lingua;
    // Starting from the present map keeps the languages this sentence does not bring.
    auto mappa = s.traduzioni.value_or(std::map<std::string, std::string>{});
    for (const auto& [codice, testo] : f.traduzioni)
      if (!s.lingua || codice != *s.lingua) mappa[codice] = testo;
    if (mappa.empty()) s.traduzioni.reset();
    else s.traduzioni = std::move(mappa);
  }
}

void Riunione::alzaVersione() { versioneTrascrizione = versioneTrascrizione.value_or(0) + 1; }

}  // namespace cervello
