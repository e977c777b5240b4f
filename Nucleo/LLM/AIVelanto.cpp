#include "Nucleo/LLM/AIVelanto.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/LLM/Anthropic.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace nucleo {

using cervello::ErroreFormattatore;

std::string AIVelanto::Sospensione::testo() const {
  return caso == Caso::spenta ? fondamenta::tr("AI di Velanto spenta sul server")
                              : fondamenta::tr("tetto del mese dell'AI di Velanto");
}

const std::string& AIVelanto::nomeMotore() {
  static const std::string n = std::string(cervello::Anthropic::modelloAIVelanto) + " (AI di Velanto)";
  return n;
}

AIVelanto::AIVelanto(Invia invia, Riscaldamento riscaldamento, Adesso adesso, AllaSospensione allaSospensione)
    : invia_(std::move(invia)),
      riscaldamento_(std::move(riscaldamento)),
      adesso_(std::move(adesso)),
      allaSospensione_(std::move(allaSospensione)) {}

std::optional<AIVelanto::Data> AIVelanto::leggiData(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.frazione](Z|±HH:MM)
  int a, me, g, o, mi, s, n = 0;
  std::string testo(t);
  if (std::sscanf(testo.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &a, &me, &g, &o, &mi, &s, &n) != 6 || n != 19)
    return std::nullopt;
  std::string_view resto = std::string_view(testo).substr(19);
  std::chrono::nanoseconds frazione{0};
  if (!resto.empty() && resto.front() == '.') {
    resto.remove_prefix(1);
    std::size_t cifre = 0;
    long long v = 0;
    while (cifre < resto.size() && std::isdigit(static_cast<unsigned char>(resto[cifre]))) {
      if (cifre < 9) v = v * 10 + (resto[cifre] - '0');
      ++cifre;
    }
    if (cifre == 0) return std::nullopt;
    for (std::size_t k = cifre; k < 9; ++k) v *= 10;
    frazione = std::chrono::nanoseconds(v);
    resto.remove_prefix(cifre);
  }
  std::chrono::minutes scarto{0};
  if (resto == "Z" || resto == "z") {
  } else if (resto.size() == 6 && (resto[0] == '+' || resto[0] == '-') && resto[3] == ':' &&
             std::isdigit(static_cast<unsigned char>(resto[1])) && std::isdigit(static_cast<unsigned char>(resto[2])) &&
             std::isdigit(static_cast<unsigned char>(resto[4])) && std::isdigit(static_cast<unsigned char>(resto[5]))) {
    int oo = (resto[1] - '0') * 10 + (resto[2] - '0'), mm = (resto[4] - '0') * 10 + (resto[5] - '0');
    scarto = std::chrono::minutes((resto[0] == '-' ? -1 : 1) * (oo * 60 + mm));
  } else {
    return std::nullopt;
  }
  std::chrono::year_month_day giorno{std::chrono::year{a}, std::chrono::month{static_cast<unsigned>(me)},
                                     std::chrono::day{static_cast<unsigned>(g)}};
  if (!giorno.ok() || o > 23 || mi > 59 || s > 60) return std::nullopt;
  auto data = std::chrono::sys_days(giorno) + std::chrono::hours(o) + std::chrono::minutes(mi) +
              std::chrono::seconds(s) + frazione - scarto;
  return std::chrono::time_point_cast<Data::duration>(data);
}

std::optional<std::string> AIVelanto::conTetto(const std::optional<std::string>& corpo) {
  if (!corpo) return corpo;
  try {
    auto j = fondamenta::Json::analizza(*corpo);
    if (!j.is_object()) return corpo;
    auto it = j.find("max_tokens");
    if (it == j.end() || !it->is_number_integer()) return corpo;
    if (it->is_number_unsigned() ? it->get<std::uint64_t>() <= tettoToken : it->get<std::int64_t>() <= tettoToken)
      return corpo;
    *it = tettoToken;
    return cervello::jsonCompatto(j, false);
  } catch (...) {
    return corpo;
  }
}

std::optional<AIVelanto::Sospensione> AIVelanto::corrente(Data ora) {
  return stato_.con([&](std::optional<Sospensione>& s) {
    if (s && s->caso == Sospensione::Caso::tetto && s->fino && *s->fino <= ora) s.reset();
    return s;
  });
}

void AIVelanto::registra(const Sospensione& nuova) {
  bool cambiata = stato_.con([&](std::optional<Sospensione>& s) {
    bool diversa = s != nuova;
    s = nuova;
    return diversa;
  });
  if (cambiata && allaSospensione_) allaSospensione_(nuova);
}

fondamenta::Compito<std::string> AIVelanto::richiedi(cervello::RichiestaHTTP r) {
  auto io = shared_from_this();
  if (auto s = corrente(adesso_())) throw ErroreFormattatore::nonDisponibile(s->testo());
  r.corpo = conTetto(r.corpo);
  auto invio = invia_(std::move(r));
  Risposta risposta = co_await std::move(invio);
  if (risposta.stato >= 200 && risposta.stato <= 299) co_return std::move(risposta.corpo);

  std::optional<std::string> codice;
  std::optional<Data> fino;
  try {
    auto j = fondamenta::Json::analizza(risposta.corpo);
    if (j.is_object() && j.contains("error") && j["error"].is_object()) {
      const auto& e = j["error"];
      if (e.contains("codice") && e["codice"].is_string()) codice = e["codice"].get<std::string>();
      if (e.contains("fino") && e["fino"].is_string()) fino = leggiData(e["fino"].get<std::string>());
    }
  } catch (...) {}
  if (risposta.stato == 503 && codice == "ai_spenta") {
    io->registra(Sospensione::spenta());
    throw ErroreFormattatore::nonDisponibile("ai_spenta");
  }
  if (risposta.stato == 429 && codice == "tetto_ai") {
    io->registra(Sospensione::tetto(fino));
    throw ErroreFormattatore::limite("tetto_ai");
  }
  throw ErroreFormattatore::http(risposta.stato, codice.value_or("errore"));
}

bool AIVelanto::disponibile() { return !corrente(adesso_()); }

std::optional<AIVelanto::Sospensione> AIVelanto::sospensione() { return corrente(adesso_()); }

void AIVelanto::riattiva() {
  stato_.con([](std::optional<Sospensione>& s) {
    if (s && (s->caso == Sospensione::Caso::spenta || !s->fino)) s.reset();
  });
}

fondamenta::Compito<void> AIVelanto::riscalda() {
  auto io = shared_from_this();
  auto lavoro = riscaldamento_();
  co_await std::move(lavoro);
}

}  // namespace nucleo
