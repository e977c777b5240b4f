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
  void accoda(std::function<void()> lavoro) override { metti(std::move(lavoro), false); }
  std::string_view etichetta() const override { return "velanto.portachiavi"; }

  void metti(std::function<void()> lavoro, bool prima) {
    if (auto* v = fondamenta::accodatoreVirtuale()) {
      if (prima) v->accodaPrimaPer(this, std::move(lavoro));
      else v->accodaPer(this, std::move(lavoro));
      return;
    }
    auto suCoda = [this, lavoro = std::move(lavoro)] {
      fondamenta::SuEsecutore su(this);
      lavoro();
    };
    if (prima) filo().accodaPrima(std::move(suCoda));
    else filo().accoda(std::move(suCoda));
  }

 private:
  static fondamenta::Seriale& filo() {
    static auto* s = new fondamenta::Seriale("velanto.portachiavi");
    return *s;
  }
};

CodaSegreti& coda() {
  static auto* c = new CodaSegreti;
  return *c;
}

// The queue's jobs put ahead: running here is running on the queue.
class CodaSegretiPrima : public fondamenta::Esecutore {
 public:
  void accoda(std::function<void()> lavoro) override { coda().metti(std::move(lavoro), true); }
  bool corrente() const override { return coda().corrente(); }
  std::string_view etichetta() const override { return coda().etichetta(); }
};

}  // namespace

fondamenta::Esecutore& codaPortachiavi() { return coda(); }

fondamenta::Esecutore& codaPortachiaviPrima() {
  static auto* prima = new CodaSegretiPrima;
  return *prima;
}

}  // namespace piattaforma
