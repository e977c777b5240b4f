#include "Nucleo/Storico/VoceStoricoJson.hpp"

#include "Fondamenta/Json.hpp"

namespace nucleo {

void to_json(nlohmann::json& j, const VoceStorico& v) {
  j = nlohmann::json::object();
  if (v.id) j["id"] = *v.id;
  j["data"] = v.data;
  if (v.app) j["app"] = *v.app;
  if (v.programma) j["programma"] = *v.programma;
  j["grezzo"] = v.grezzo;
  j["finale"] = v.finale;
  j["motoreTrascrizione"] = v.motoreTrascrizione;
  j["motoreFormattazione"] = v.motoreFormattazione;
  j["ripieghi"] = v.ripieghi;
  j["note"] = v.note;
  j["tempi"] = v.tempi;
  j["esito"] = v.esito;
  if (v.fileAudio) j["fileAudio"] = *v.fileAudio;
  j["modo"] = v.modo;
}

void from_json(const nlohmann::json& j, VoceStorico& v) {
  using fondamenta::Json;
  if (!j.is_object()) throw fondamenta::ErroreJson("dettatura: non è un oggetto");
  v.id = Json::opzionale<std::int64_t>(j, "id");
  v.data = Json::campo<std::chrono::system_clock::time_point>(j, "data");
  v.app = Json::opzionale<std::string>(j, "app");
  v.programma = Json::opzionale<std::string>(j, "programma");
  v.grezzo = Json::campo<std::string>(j, "grezzo");
  v.finale = Json::campo<std::string>(j, "finale");
  v.motoreTrascrizione = Json::campo<std::string>(j, "motoreTrascrizione");
  v.motoreFormattazione = Json::campo<std::string>(j, "motoreFormattazione");
  v.ripieghi = Json::campo<std::vector<std::string>>(j, "ripieghi");
  v.note = Json::campo<std::vector<std::string>>(j, "note");
  v.tempi = Json::campo<TempiDettatura>(j, "tempi");
  v.esito = Json::campo<EsitoIncolla>(j, "esito");
  v.fileAudio = Json::opzionale<std::string>(j, "fileAudio");
  v.modo = Json::campo<cervello::ModoDettatura>(j, "modo");
}

}  // namespace nucleo
