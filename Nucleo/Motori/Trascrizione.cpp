#include "Nucleo/Motori/Trascrizione.hpp"

#include <nlohmann/json.hpp>

namespace nucleo {

void to_json(nlohmann::json& j, const Trascrizione& t) {
  j = {{"testo", t.testo}, {"secondiElaborazione", t.secondiElaborazione}, {"note", t.note}};
  if (t.logProbabilitaMedia) j["logProbabilitaMedia"] = *t.logProbabilitaMedia;
}

void from_json(const nlohmann::json& j, Trascrizione& t) {
  j.at("testo").get_to(t.testo);
  j.at("secondiElaborazione").get_to(t.secondiElaborazione);
  j.at("note").get_to(t.note);
  t.logProbabilitaMedia.reset();
  if (auto i = j.find("logProbabilitaMedia"); i != j.end() && i->is_number()) t.logProbabilitaMedia = i->get<double>();
}

}  // namespace nucleo
