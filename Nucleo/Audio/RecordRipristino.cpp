/*
 * Keeps the list of changes made to outputs, in memory and as a JSON file, so that they can be
 * undone even by a later run. The caller adds an entry and saves it before touching the output. A
 * restore walks the list, drops what is settled, and saves again if something changed; an emptied
 * list removes the file. There is no lock here, so calls must come one at a time, as they do on
 * MusicaMuta's queue.
 */
#include "Nucleo/Audio/RecordRipristino.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"

namespace nucleo {
namespace {

const fondamenta::Registro registroRipristino("musica");
using nlohmann::json;
using fondamenta::Json;
using piattaforma::ProprietaUscita;

// Both values are needed later: "prima" is what to put back, "messo" is what tells a change made
// by hand from our own.
json inJson(const Silenziamento& s) {
  json elementi = json::array();
  for (auto& e : s.elementi) elementi.push_back(json{{"elemento", e.elemento}, {"prima", e.prima}});
  return json{{"uid", s.uid},
              {"proprieta", piattaforma::testo(s.proprieta)},
              {"messo", s.messo},
              {"elementi", std::move(elementi)},
              {"data", s.data}};
}

Silenziamento daJson(const json& j) {
  if (!j.is_object()) throw fondamenta::ErroreJson("un cambio dell'uscita non è un oggetto");
  Silenziamento s;
  s.uid = Json::campo<std::string>(j, "uid");
  auto p = piattaforma::proprietaDa(Json::campo<std::string>(j, "proprieta"));
  if (!p) throw fondamenta::ErroreJson("proprieta sconosciuta");
  s.proprieta = *p;
  s.messo = Json::campo<float>(j, "messo");
  auto elementi = Json::campo<json>(j, "elementi");
  if (!elementi.is_array()) throw fondamenta::ErroreJson("elementi non è un elenco");
  for (auto& e : elementi) {
    if (!e.is_object()) throw fondamenta::ErroreJson("un elemento non è un oggetto");
    s.elementi.push_back({Json::campo<std::uint32_t>(e, "elemento"), Json::campo<float>(e, "prima")});
  }
  s.data = Json::campo<std::chrono::system_clock::time_point>(j, "data");
  return s;
}

}  // namespace

std::string codificaSilenziamenti(const std::vector<Silenziamento>& lista) {
  json a = json::array();
  for (auto& s : lista) a.push_back(inJson(s));
  return Json::scrivi(a, 2);
}

// All or nothing: one malformed entry throws and the entries before it are lost with it.
std::vector<Silenziamento> decodificaSilenziamenti(std::string_view testo) {
  auto a = Json::analizza(testo);
  if (!a.is_array()) throw fondamenta::ErroreJson("non è un elenco di cambi dell'uscita");
  std::vector<Silenziamento> r;
  for (auto& j : a) r.push_back(daJson(j));
  return r;
}

RecordRipristino::RecordRipristino(std::shared_ptr<piattaforma::UsciteAudio> uscite, std::filesystem::path file)
    : uscite_(std::move(uscite)), file_(std::move(file)) {}

std::filesystem::path RecordRipristino::filePredefinito() {
  return fondamenta::Percorsi::datiApplicazione() / "musica-muta.json";
}

// The two failures differ: a file that can't be read is left in place, one that can't be decoded
// is removed. Either way the caller gets an empty list, not an exception.
std::vector<Silenziamento> RecordRipristino::leggiFile() {
  std::optional<std::string> testo;
  try {
    testo = fondamenta::FileAtomico::leggiSePresente(file_);
  } catch (const std::exception&) {
  }
  if (!testo) return {};
  try {
    return decodificaSilenziamenti(*testo);
  } catch (const std::exception& e) {
    // A damaged record is never retried.
    registroRipristino.errore("musica-muta.json illeggibile, lo tolgo: {}", fondamenta::privato(e.what()));
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    return {};
  }
}

// Errors are logged and returned as false; applicaSilenzio relies on that to leave the output
// untouched when its entry wasn't written.
bool RecordRipristino::salvaFile() {
  try {
    if (!daRimettere_.empty()) {
      fondamenta::FileAtomico::Opzioni o;
      o.creaCartella = true;
      fondamenta::FileAtomico::scrivi(file_, codificaSilenziamenti(daRimettere_), o);
      return true;
    }
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return true;
    std::filesystem::remove(file_, ec);
    // Thrown so that a failed removal takes the same path as a failed write.
    if (ec) throw std::filesystem::filesystem_error("file non tolto", file_, ec);
    return true;
  } catch (const std::exception& e) {
    registroRipristino.errore("musica-muta.json non scritto: {}", fondamenta::privato(e.what()));
    return false;
  }
}

// True means the element needs no further try, not that it was written. Say a volume of 0.6 was
// set to 0: if it now reads 0.3, someone moved it and it stays; if it reads 0.004, it goes back to
// 0.6. Mute values are compared as switches, on either side of 0.5.
bool RecordRipristino::rimettiElemento(const Silenziamento::Elemento& e, const Silenziamento& s) {
  auto ora = uscite_->leggi(s.proprieta, s.uid, e.elemento);
  if (!ora) return false;  // the output is away: later
  bool cambiato = s.proprieta == ProprietaUscita::volume ? std::fabs(*ora - s.messo) >= 0.01f
                                                         : ((*ora >= 0.5f) != (s.messo >= 0.5f));
  auto nome = piattaforma::testo(s.proprieta);
  if (cambiato) {
    registroRipristino.info("{} cambiato a mano durante la dettatura: resta così", nome);
    return true;
  }
  // A refused write keeps the element in the record for another try.
  if (!uscite_->imposta(s.proprieta, s.uid, e.elemento, e.prima)) return false;
  registroRipristino.info("{} rimesso sull'uscita {}", nome, fondamenta::privato(s.uid));
  return true;
}

// Undoes the newest change first, so two entries for one output unwind in reverse order. An entry
// survives with just its unsettled elements.
void RecordRipristino::rimettiUscite() {
  std::vector<Silenziamento> restano;
  for (auto it = daRimettere_.rbegin(); it != daRimettere_.rend(); ++it) {
    Silenziamento s = *it;
    s.elementi.clear();
    for (auto& e : it->elementi)
      if (!rimettiElemento(e, *it)) s.elementi.push_back(e);
    // Inserting at the front cancels the reversed walk: the survivors keep their original order,
    // which the comparison below and the next restore depend on.
    if (!s.elementi.empty()) restano.insert(restano.begin(), std::move(s));
  }
  // Nothing was settled, so the file needn't be written again.
  if (restano == daRimettere_) return;
  daRimettere_ = std::move(restano);
  salvaFile();
  if (!daRimettere_.empty()) registroRipristino.notice("uscite da rimettere quando tornano: {}", daRimettere_.size());
}

// Replaces the list in memory, so it must run before new entries are added. Entries whose output
// is away stay in the list and in the file, and are tried again when the devices change or a
// dictation starts or ends.
void RecordRipristino::rimettiDallaVoltaPrima() {
  daRimettere_ = leggiFile();
  if (daRimettere_.empty()) return;
  registroRipristino.notice("uscita da rimettere dalla volta prima: {}", daRimettere_.size());
  rimettiUscite();
}

}  // namespace nucleo
