#pragma once
// What the floating pill shows at a given moment. Two phases are equal when they
// are the same case with the same text (cases without a text carry an empty one).
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace nucleo {

struct FasePillola {
  enum class Caso {
    errore,
    avviso,
    daToccare,
    recupero,
    imparato,
    nascosta,
    ascolto,
    maniLibere,
    elaborazione,
    scrivePrompt,
    riposo,
    proposta
  };

  Caso caso = Caso::nascosta;
  std::string testo;

  static FasePillola errore(std::string t) { return {Caso::errore, std::move(t)}; }
  static FasePillola avviso(std::string t) { return {Caso::avviso, std::move(t)}; }
  static FasePillola daToccare(std::string t) { return {Caso::daToccare, std::move(t)}; }
  static FasePillola recupero(std::string t) { return {Caso::recupero, std::move(t)}; }
  static FasePillola imparato(std::string t) { return {Caso::imparato, std::move(t)}; }
  static FasePillola di(Caso c) { return {c, {}}; }

  bool operator==(const FasePillola&) const = default;
};

std::string_view nome(FasePillola::Caso c);
std::optional<FasePillola::Caso> casoFase(std::string_view nome);

// {"caso": "errore", "testo": "…"}: the form the views read.
void to_json(nlohmann::json& j, const FasePillola& f);
void from_json(const nlohmann::json& j, FasePillola& f);

}  // namespace nucleo
