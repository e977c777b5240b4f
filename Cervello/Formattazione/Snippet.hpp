#pragma once
// Snippets: a trigger phrase and the text pasted when a whole dictation is that
// phrase. Phrases compare by a key that ignores case, accents, width, spacing
// and punctuation.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Errore.hpp"

namespace cervello {

struct VoceSnippet {
  std::string frase;  // stored trimmed
  std::string testo;  // stored exactly as entered

  // Identity: the key of the phrase.
  std::string id() const;
  // Trims the phrase; throws Snippet::Errore (fraseVuota first, then testoVuoto).
  static VoceSnippet valida(std::string_view frase, std::string_view testo);

  bool operator==(const VoceSnippet&) const = default;
};

void to_json(nlohmann::json& j, const VoceSnippet& v);
void to_json(nlohmann::ordered_json& j, const VoceSnippet& v);
void from_json(const nlohmann::json& j, VoceSnippet& v);
void from_json(const nlohmann::ordered_json& j, VoceSnippet& v);

namespace Snippet {

class Errore : public fondamenta::Errore {
 public:
  enum class Caso { fraseVuota, testoVuoto };
  explicit Errore(Caso caso);
  Caso caso() const { return caso_; }
  bool operator==(const Errore& o) const { return caso_ == o.caso_; }

 private:
  Caso caso_;
};

// Folded (case, accents, width), ’ made ', only letters, marks and numbers kept.
std::string chiave(std::string_view frase);

// The snippet document: a pretty-printed JSON array. No bytes: the empty list.
std::vector<VoceSnippet> decodifica(const std::optional<std::string>& dati);
std::string codifica(const std::vector<VoceSnippet>& lista);

// Replaces the first snippet with the same key where it stands (dropping later
// ones of that key), or appends.
std::vector<VoceSnippet> inserisci(const VoceSnippet& snippet, std::vector<VoceSnippet> lista);
// Every snippet whose phrase has the key of `frase` removed.
std::vector<VoceSnippet> escludi(std::string_view frase, std::vector<VoceSnippet> lista);

struct ListaEDati {
  std::vector<VoceSnippet> lista;
  std::optional<std::string> dati;  // the bytes to write; none when nothing changed
};
ListaEDati aggiungiNeiDati(std::string_view frase, std::string_view testo, const std::optional<std::string>& dati);
ListaEDati togliDaiDati(std::string_view frase, const std::optional<std::string>& dati);

// An import merged into the stored list.
std::vector<VoceSnippet> unisci(const std::vector<VoceSnippet>& importati, std::vector<VoceSnippet> esistenti);

// Phrase (as stored) -> text, one phrase per key, the later snippet winning;
// snippets with an empty key or a blank text left out.
std::map<std::string, std::string> dizionario(const std::vector<VoceSnippet>& lista);

}  // namespace Snippet
}  // namespace cervello

template <>
struct std::hash<cervello::VoceSnippet> {
  std::size_t operator()(const cervello::VoceSnippet& v) const noexcept;
};
