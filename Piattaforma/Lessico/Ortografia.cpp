/*
 * Answers which language knows a word by asking two Hunspell dictionaries in turn. lingua() first
 * calls apri(), which fills dizionari_ once; a dictionary whose files are missing stays a null
 * pointer and is skipped.
 */
#include "Piattaforma/Lessico/Ortografia.hpp"

#include <hunspell.hxx>

#include "Fondamenta/Registro.hpp"

namespace piattaforma {

namespace {
const fondamenta::Registro registroOrtografia("ortografia");

std::unique_ptr<Hunspell> apriDizionario(const std::filesystem::path& cartella, const std::string& nome) {
  const auto aff = cartella / (nome + ".aff");
  const auto dic = cartella / (nome + ".dic");
  std::error_code ec;
  // With ec given, a path that cannot be examined counts as missing instead of throwing.
  if (!std::filesystem::is_regular_file(aff, ec) || !std::filesystem::is_regular_file(dic, ec)) {
    registroOrtografia.avviso("dizionario {} assente in {}: quella lingua non riconosce parole", nome, cartella.string());
    return nullptr;
  }
  return std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
}
}  // namespace

struct Ortografia::Dizionari {
  std::unique_ptr<Hunspell> italiano;
  std::unique_ptr<Hunspell> inglese;
};

Ortografia::Ortografia(std::filesystem::path cartella) : cartella_(std::move(cartella)) {}
// Defined here because unique_ptr needs the complete Dizionari to delete it.
Ortografia::~Ortografia() = default;

std::filesystem::path Ortografia::cartellaDiSistema() { return "/usr/share/hunspell"; }

void Ortografia::apri() {
  std::call_once(aperti_, [this] {
    // Stored only when both openings have returned: if one throws, call_once stays unset and the
    // next question tries again.
    auto d = std::make_unique<Dizionari>();
    d->italiano = apriDizionario(cartella_, "it_IT");
    d->inglese = apriDizionario(cartella_, "en_US");
    dizionari_ = std::move(d);
  });
}

std::optional<Ortografia::Lingua> Ortografia::lingua(const std::string& parola) {
  apri();
  if (parola.empty()) return std::nullopt;
  if (dizionari_->italiano && dizionari_->italiano->spell(parola)) return Lingua::it;
  if (dizionari_->inglese && dizionari_->inglese->spell(parola)) return Lingua::en;
  return std::nullopt;
}

}  // namespace piattaforma
