#pragma once
// What the trash keeps: one item per deleted thing, of fifteen kinds, with the
// thing itself as JSON bytes, and the trash's pure rules (the one JSON form,
// the 30 days, expiry, the display order). Values only; any thread.
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Json.hpp"
#include "Fondamenta/Uuid.hpp"

namespace cervello {

struct ElementoCestino {
  using Data = std::chrono::system_clock::time_point;

  // Declaration order is the order of the list of all kinds.
  enum class Tipo {
    riunione,
    riassunto,
    appunto,
    domanda,
    voceGlossario,
    correzione,
    snippet,
    nota,
    modelloRiassunto,
    trasformazione,
    dettatura,
    glossarioTeam,
    snippetTeam,
    modelloTeam,
    cartellaRiunioni,
  };
  static constexpr std::size_t numeroTipi = 15;
  static const std::array<Tipo, numeroTipi>& tipi();
  static std::string_view nome(Tipo t);
  static std::optional<Tipo> tipoDa(std::string_view nome);

  fondamenta::Uuid id;
  Tipo tipo = Tipo::nota;
  std::string titolo;
  Data toltoIl{};
  std::optional<fondamenta::Uuid> riunione;
  std::optional<std::string> dati;

  bool operator==(const ElementoCestino&) const = default;

  // A fresh id and the value encoded as `dati`; an encoding failure is thrown
  // (fondamenta::ErroreJson) and no item exists.
  template <class T>
  static ElementoCestino da(Tipo tipo, std::string titolo, Data toltoIl, std::optional<fondamenta::Uuid> riunione,
                            const T& valore);
  // `dati` decoded as T; none when absent or when it does not decode. Never throws.
  template <class T>
  std::optional<T> valore() const;

  Data scadenza() const;
  // Whole days left before expiry, rounded up, at least 1.
  int giorniRimasti(Data oggi) const;
  bool scaduto(Data oggi) const { return scadenza() <= oggi; }
};

namespace Cestino {

inline constexpr int giorni = 30;
inline constexpr std::chrono::seconds durata{2'592'000};

// The one JSON form of the trash: compact, keys sorted, "/" escaped, UTF-8 as is.
std::string codifica(const nlohmann::json& valore);
// Text → value, whatever its length (the trash holds whole notes and meetings);
// throws fondamenta::ErroreJson.
nlohmann::json analizza(std::string_view dati);

std::vector<ElementoCestino> scaduti(const std::vector<ElementoCestino>& elementi, ElementoCestino::Data oggi);
// Latest removal first; equal dates by descending id text.
std::vector<ElementoCestino> ordinati(std::vector<ElementoCestino> elementi);

// The index read item by item: the items that read, and those that do not (a
// kind a newer version wrote, a damaged field) as they stand in the file, so
// that writing the index again loses none of them.
struct IndiceLetto {
  std::vector<ElementoCestino> elementi;
  std::vector<nlohmann::json> illeggibili;
};

// The index: a JSON array of items, the unreadable ones after the others, unchanged.
std::string codificaElenco(const std::vector<ElementoCestino>& elementi,
                           const std::vector<nlohmann::json>& illeggibili = {});
// Throws fondamenta::ErroreJson only when the text is not JSON or not an array.
IndiceLetto decodificaElenco(std::string_view dati);

}  // namespace Cestino

// Keys "dati" (Base64, omitted when absent), "id", "riunione" (omitted when
// absent), "tipo", "titolo", "toltoIl"; throws fondamenta::ErroreJson on any
// other shape, an unknown kind or bad Base64.
void to_json(nlohmann::json& j, const ElementoCestino& e);
void from_json(const nlohmann::json& j, ElementoCestino& e);

template <class T>
ElementoCestino ElementoCestino::da(Tipo tipo, std::string titolo, Data toltoIl,
                                    std::optional<fondamenta::Uuid> riunione, const T& valore) {
  nlohmann::json j;
  try {
    j = valore;
  } catch (const nlohmann::json::exception& e) {
    throw fondamenta::ErroreJson(e.what());
  }
  return ElementoCestino{fondamenta::Uuid::casuale(), tipo, std::move(titolo), toltoIl, riunione,
                         Cestino::codifica(j)};
}

template <class T>
std::optional<T> ElementoCestino::valore() const {
  if (!dati) return std::nullopt;
  try {
    return Cestino::analizza(*dati).template get<T>();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace cervello
