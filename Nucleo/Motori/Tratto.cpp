#include "Nucleo/Motori/Tratto.hpp"

#include <nlohmann/json.hpp>

#include "Fondamenta/Json.hpp"
#include "Nucleo/Motori/PCM16.hpp"

namespace nucleo {

using fondamenta::Json;

void from_json(const nlohmann::json& j, SegmentoTrascritto& s) {
  s.da = Json::campo<double>(j, "da");
  s.a = Json::campo<double>(j, "a");
  s.testo = Json::campo<std::string>(j, "testo");
  s.silenzio = Json::opzionale<double>(j, "silenzio");
  s.logprob = Json::opzionale<double>(j, "logprob");
  s.parole = Json::opzionale<std::vector<double>>(j, "parole");
}

void from_json(const nlohmann::json& j, RisultatoTratto& r) {
  r.segmenti = Json::campo<std::vector<SegmentoTrascritto>>(j, "segmenti");
  r.lingua = Json::opzionale<std::string>(j, "lingua");
  r.rilevate = Json::opzionale<std::map<std::string, double>>(j, "rilevate").value_or(std::map<std::string, double>{});
}

std::vector<std::pair<std::string, std::string>> intestazioniTratto(const RichiestaTratto& r) {
  std::vector<std::pair<std::string, std::string>> h;
  h.emplace_back("X-Lingua", r.lingua);
  if (r.prompt) h.emplace_back("X-Prompt", Collegamento::codificaIntestazione(*r.prompt));
  if (r.contesto) h.emplace_back("X-Contesto", Collegamento::codificaIntestazione(*r.contesto));
  if (r.canale) h.emplace_back("X-Lingua-Canale", *r.canale);
  if (r.definitiva) {
    h.emplace_back("X-Priorita", "definitiva");
    if (r.frase) h.emplace_back("X-Frase", Collegamento::codificaIntestazione(*r.frase));
  } else if (r.provvisoria) {
    h.emplace_back("X-Priorita", "provvisoria");
  }
  return h;
}

fondamenta::Compito<RisultatoTratto> trascriviTratto(Collegamento collegamento, std::vector<float> campioni,
                                                     RichiestaTratto richiesta) {
  std::map<std::string, std::string> extra;
  for (auto& [n, v] : intestazioniTratto(richiesta)) extra[n] = v;
  auto invio = collegamento.richiesta("POST", "/riunione/tratto", campioniInPCM16(campioni), std::move(extra),
                                      std::chrono::seconds(300));
  auto corpo = co_await std::move(invio);
  co_return Json::decodifica<RisultatoTratto>(Json::analizza(corpo));
}

}  // namespace nucleo
