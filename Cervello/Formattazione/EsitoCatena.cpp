/*
 * Converts chain timings and attempts to and from JSON, and condenses a whole chain outcome into
 * the shorter record. One template per direction serves both json and ordered_json, and the
 * overloads only forward to it. The condensing step looks for the attempt that won and turns the
 * ones before it into fallback lines.
 */
#include "Cervello/Formattazione/EsitoCatena.hpp"

#include "Cervello/Formattazione/Codifica.hpp"

namespace cervello {

namespace {
template <class J>
void scriviTempi(J& j, const EsitoCatena::Tempi& t) {
  // Starting from an empty object drops whatever j held before, so only the four keys below
  // remain.
  j = J::object();
  j["prima"] = codifica::finito(t.prima, "prima");
  j["formattatore"] = codifica::finito(t.formattatore, "formattatore");
  j["dopo"] = codifica::finito(t.dopo, "dopo");
  j["totale"] = codifica::finito(t.totale, "totale");
}
template <class J>
void leggiTempi(const J& j, EsitoCatena::Tempi& t) {
  codifica::richiediOggetto(j);
  t.prima = codifica::richiesto<double>(j, "prima");
  t.formattatore = codifica::richiesto<double>(j, "formattatore");
  t.dopo = codifica::richiesto<double>(j, "dopo");
  t.totale = codifica::richiesto<double>(j, "totale");
}
template <class J>
void scriviTentativo(J& j, const EsitoCatena::Tentativo& t) {
  j = J::object();
  j["motore"] = t.motore;
  j["partito"] = codifica::finito(t.partito, "partito");
  j["finito"] = codifica::finito(t.finito, "finito");
  j["esito"] = t.esito;
}
template <class J>
void leggiTentativo(const J& j, EsitoCatena::Tentativo& t) {
  codifica::richiediOggetto(j);
  t.motore = codifica::richiesto<std::string>(j, "motore");
  t.partito = codifica::richiesto<double>(j, "partito");
  t.finito = codifica::richiesto<double>(j, "finito");
  t.esito = codifica::richiesto<std::string>(j, "esito");
}
}  // namespace

void to_json(nlohmann::json& j, const EsitoCatena::Tempi& t) { scriviTempi(j, t); }
void to_json(nlohmann::ordered_json& j, const EsitoCatena::Tempi& t) { scriviTempi(j, t); }
void from_json(const nlohmann::json& j, EsitoCatena::Tempi& t) { leggiTempi(j, t); }
void from_json(const nlohmann::ordered_json& j, EsitoCatena::Tempi& t) { leggiTempi(j, t); }
void to_json(nlohmann::json& j, const EsitoCatena::Tentativo& t) { scriviTentativo(j, t); }
void to_json(nlohmann::ordered_json& j, const EsitoCatena::Tentativo& t) { scriviTentativo(j, t); }
void from_json(const nlohmann::json& j, EsitoCatena::Tentativo& t) { leggiTentativo(j, t); }
void from_json(const nlohmann::ordered_json& j, EsitoCatena::Tentativo& t) { leggiTentativo(j, t); }

EsitoFormattazione EsitoFormattazione::daCatena(const EsitoCatena& e, const std::optional<std::string>& principale) {
  EsitoFormattazione r;
  r.testo = e.testo;
  r.motore = e.motore;
  r.uscitaFormattatore = e.uscitaFormattatore;
  r.tempi = e.tempi;

  const std::string nome = principale.value_or("regole");
  // The list size stands for "no winner", in which case every attempt becomes a fallback line.
  // With A "tempo scaduto", B "valida" and motore B, the index is 1 and the single line is "A:
  // tempo scaduto".
  std::size_t vincitore = e.tentativi.size();
  for (std::size_t i = 0; i < e.tentativi.size(); ++i) {
    if (e.tentativi[i].esito == "valida" && e.tentativi[i].motore == e.motore) {
      vincitore = i;
      break;
    }
  }
  // When the first attempt won, nothing was tried before it, so ripieghi stays empty even if
  // e.ripiego is set.
  if (vincitore == 0 && !e.tentativi.empty()) return r;
  for (std::size_t i = 0; i < vincitore; ++i) r.ripieghi.push_back(e.tentativi[i].motore + ": " + e.tentativi[i].esito);
  // e.ripiego is consulted only when no attempt was recorded; otherwise the attempts already tell
  // the story.
  if (e.tentativi.empty() && e.ripiego) r.ripieghi.push_back(nome + ": " + e.ripiego->descrizione());
  return r;
}

}  // namespace cervello
