/*
 * Preparing and transcribing end in `ErroreHelper::nonInstallato()`, while opening a session
 * succeeds, so a dictation fails only when it is concluded.
 */
#include "Nucleo/Motori/MotoreNessuno.hpp"

#include "Nucleo/Motori/ErroreHelper.hpp"

namespace nucleo {

namespace {

// Its transcription would fail whatever the audio: nothing needs keeping.
class SessioneNessuna : public SessioneTrascrizione {
 public:
  void aggiungi(std::vector<float>) override {}
  fondamenta::Compito<Trascrizione> concludi() override {
    throw ErroreHelper::nonInstallato();
    // Never reached, but `co_return` makes this function a coroutine: the throw then goes into the
    // returned task and comes out where that is awaited, not at the call.
    co_return Trascrizione{};
  }
  void annulla() override {}
};

}  // namespace

fondamenta::Compito<void> MotoreNessuno::prepara() {
  throw ErroreHelper::nonInstallato();
  co_return;
}

fondamenta::Compito<Trascrizione> MotoreNessuno::trascrivi(std::vector<float>, std::vector<cervello::VoceGlossario>) {
  throw ErroreHelper::nonInstallato();
  co_return Trascrizione{};
}

fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> MotoreNessuno::apriSessione(std::vector<cervello::VoceGlossario>,
                                                                                      std::optional<cervello::ContestoDettatura>) {
  co_return std::make_shared<SessioneNessuna>();
}

}  // namespace nucleo
