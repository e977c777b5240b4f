#include "Piattaforma/Portachiavi/CodaPortachiavi.hpp"

#include "Fondamenta/Asincrono/Seriale.hpp"

namespace piattaforma {

namespace {

// One queue for the process, made once and never ended: a call still waiting on
// the keyring at exit outlives nothing. Whether its jobs go to its thread or to
// the test loop is decided job by job (a Seriale decides once, when it is made),
// since the process's queue outlives the tests, with and without a test loop,
// that use it.
class CodaSegreti : public fondamenta::Esecutore {
 public:
  void accoda(std::function<void()> lavoro) override {
    if (auto* v = fondamenta::accodatoreVirtuale()) {
      v->accodaPer(this, std::move(lavoro));
      return;
    }
    filo().accoda([this, lavoro = std::move(lavoro)] {
      fondamenta::SuEsecutore su(this);
      lavoro();
    });
  }
  std::string_view etichetta() const override { return "velanto.portachiavi"; }

 private:
  static fondamenta::Seriale& filo() {
    static auto* s = new fondamenta::Seriale("velanto.portachiavi");
    return *s;
  }
};

}  // namespace

fondamenta::Esecutore& codaPortachiavi() {
  static auto* coda = new CodaSegreti;
  return *coda;
}

}  // namespace piattaforma
