// The settings file on arbitrary contents, read as the settings store reads it:
// an object or the system's error, and then every stored value read as every
// kind of setting gives the value or the key's default.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Json.hpp"

using namespace fondamenta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  nlohmann::json valori;
  try {
    valori = Json::analizza(std::string_view(reinterpret_cast<const char*>(dati), n));
  } catch (const ErroreJson&) {
    return 0;
  }
  if (!valori.is_object()) return 0;
  std::vector<std::string> nomi;
  for (const auto& [nome, v] : valori.items()) nomi.push_back(nome);
  DifettiMemoria d(std::move(valori));
  for (const auto& nome : nomi) {
    (void)d.valore(Chiave<bool>{nome, false});
    (void)d.valore(Chiave<std::int64_t>{nome, 0});
    (void)d.valore(Chiave<double>{nome, 0.0});
    (void)d.valore(Chiave<std::string>{nome, ""});
    (void)d.valore(Chiave<std::vector<std::string>>{nome, {}});
    // What the store holds is written out as it will be saved, and reads back.
    const auto scritto = Json::scrivi(d.valore(Chiave<nlohmann::json>{nome, nullptr}));
    (void)Json::analizza(scritto);
  }
  return 0;
}
