#pragma once
// Vocabulary boosting in the recognisers' tests: the generated CTC models (the
// audio is tone-coded for them, one token per 80 ms frame), their tokenizer in
// the variant's cache folder under a private data folder, and the table of
// cases every recogniser must answer alike: the term is said and replaces the
// misheard word only with boosting; the written word is said; the term is one
// the audio cannot carry.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Sonetrakit/ContextBiasing/VocabularyBoostingSession.hpp"
#include "Sonetrakit/Ctc/Toni.hpp"

namespace prova_vocabolario {

namespace fs = std::filesystem;
using namespace sonetrakit;

// CTC ids of "▁ve lan to" (the term Velanto) and "▁ve lan tra" (the word written).
inline const std::vector<int> kVelanto{3, 1, 4}, kVelantra{3, 1, 2};

class ConCtc {
 public:
  explicit ConCtc(const std::string& nome)
      : cartella_(pulita(fs::temp_directory_path() / (nome + "-" + std::to_string(::getpid())))), dati_(cartella_) {
    prova_ctc_toni::usaRuntime();
    modelli = CtcModels::loadDirectly(prova_ctc_toni::materiale("f32"), CtcModelVariant::ctc110m);
    // Terms without ids are encoded with the variant's tokenizer, read from its cache folder.
    const auto d = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
    fs::create_directories(d);
    fs::copy_file(prova_ctc_toni::materiale("f32") / "tokenizer.json", d / "tokenizer.json",
                  fs::copy_options::overwrite_existing);
  }
  ~ConCtc() {
    std::error_code e;
    fs::remove_all(cartella_, e);
  }
  ConCtc(const ConCtc&) = delete;
  ConCtc& operator=(const ConCtc&) = delete;

 private:
  static fs::path pulita(fs::path p) {
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
  }
  fs::path cartella_;
  prova_ctc_toni::DatiUtenteIn dati_;

 public:
  CtcModels modelli;
};

inline CustomVocabularyTerm termine(std::string testo, std::optional<std::vector<int>> ids = std::nullopt) {
  return CustomVocabularyTerm::make(std::move(testo), std::nullopt, std::nullopt, std::nullopt, std::move(ids));
}

struct Caso {
  const char* nome;
  std::vector<int> detto;  // the CTC ids the audio carries where the word is
  std::optional<CustomVocabularyContext> vocabolario;
  bool sostituito;
  std::string parola() const { return sostituito ? "Velanto" : "velantra"; }
};

inline std::vector<Caso> casi() {
  const auto con = [](CustomVocabularyTerm t) {
    CustomVocabularyContext v;
    v.terms = {std::move(t)};
    return std::optional<CustomVocabularyContext>(std::move(v));
  };
  // Forty tokens fit in no stretch of audio around a word.
  std::vector<int> troppi;
  for (int i = 0; i < 40; ++i) troppi.push_back(kVelanto[static_cast<std::size_t>(i % 3)]);
  return {{"the term is said", kVelanto, con(termine("Velanto")), true},
          {"no boosting", kVelanto, std::nullopt, false},
          {"the written word is said", kVelantra, con(termine("Velanto")), false},
          {"the audio cannot carry the term", kVelanto, con(termine("Velantro", troppi)), false}};
}

}  // namespace prova_vocabolario
