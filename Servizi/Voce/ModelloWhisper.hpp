#pragma once
// The Whisper graph (audio in, token ids out) on ONNX Runtime, with its token
// table. Loaded once per start of the service; transcriptions may run at once
// from several threads.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Servizi/Voce/RuntimeOnnx.hpp"

namespace servizi::voce {

class ModelloWhisper {
 public:
  // Throws ErroreInutilizzabile when the model or the token table cannot serve.
  ModelloWhisper(const RuntimeOnnx& runtime, const std::string& modello, const std::string& vocabolario, int fili);

  // Text of at most 30 s of audio (no cutting here; see Tagli).
  std::string trascriviPezzo(std::span<const float> campioni) const;
  // Text of audio of any length: cut into pieces under 30 s, silent pieces skipped.
  std::string trascrivi(std::span<const float> campioni) const;

  // Token ids → text; ids from the first special one on are dropped.
  std::string decodifica(std::span<const std::int32_t> id) const;

  const std::vector<std::string>& lingue() const { return lingue_; }
  const std::string& nome() const { return nome_; }

 private:
  std::unique_ptr<RuntimeOnnx::Sessione> sessione_;
  std::vector<std::string> token_;
  std::vector<std::string> lingue_;
  std::string nome_;
};

}  // namespace servizi::voce
