#pragma once
// A scripted sound system: the test sets the sources and the default input, makes
// them change (listeners are posted as the real one does), feeds samples into the
// open capture as the audio thread would, and injects failures.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

namespace prova_audio {

class SistemaAudioProva : public piattaforma::SistemaAudio {
 public:
  struct Unita;

  std::vector<piattaforma::Sorgente> elenco;
  std::optional<std::uint32_t> predefinito;
  // Faults: the next apri throws this; avvia answers this code; the unit reports this rate.
  std::optional<piattaforma::ErroreAudio> erroreApertura;
  std::int32_t esitoAvvio = 0;
  std::optional<double> frequenzaUnita;
  int aperture = 0;

  std::vector<piattaforma::Sorgente> sorgenti() override { return elenco; }
  std::optional<std::uint32_t> ingressoPredefinito() override { return predefinito; }
  std::optional<piattaforma::Sorgente> sorgente(std::uint32_t id) override {
    for (auto& s : elenco)
      if (s.id == id) return s;
    return std::nullopt;
  }
  std::uint64_t ascolta(fondamenta::Esecutore& e, std::function<void()> f) override {
    ascoltatori_[++prossimo_] = {&e, std::move(f)};
    return prossimo_;
  }
  void smettiDiAscoltare(std::uint64_t id) override { ascoltatori_.erase(id); }
  std::size_t ascoltatori() const { return ascoltatori_.size(); }

  // The sources or the default changed.
  void cambia() {
    for (auto& [id, a] : ascoltatori_) a.first->accoda(a.second);
  }

  struct Unita : piattaforma::UnitaIngresso {
    SistemaAudioProva* sistema;
    piattaforma::Sorgente sorgente;
    double hz;
    piattaforma::RiceviCampioni ricevi;
    piattaforma::GuastoCattura guasto;
    std::atomic<bool> avviata{false};
    ~Unita() override {
      Unita* io = this;
      sistema->aperta.compare_exchange_strong(io, nullptr);
    }
    double frequenza() const override { return hz; }
    std::int32_t avvia() override {
      if (sistema->esitoAvvio) return sistema->esitoAvvio;
      avviata = true;
      return 0;
    }
    void ferma() override { avviata = false; }
  };
  std::atomic<Unita*> aperta{nullptr};

  std::unique_ptr<piattaforma::UnitaIngresso> apri(const piattaforma::Sorgente& s, piattaforma::RiceviCampioni r,
                                                   piattaforma::GuastoCattura g) override {
    if (erroreApertura) {
      auto e = *erroreApertura;
      erroreApertura.reset();
      throw e;
    }
    ++aperture;
    auto u = std::make_unique<Unita>();
    u->sistema = this;
    u->sorgente = s;
    u->hz = frequenzaUnita.value_or(sorgente(s.id) ? sorgente(s.id)->frequenza : s.frequenza);
    u->ricevi = std::move(r);
    u->guasto = std::move(g);
    aperta = u.get();
    return u;
  }

  // As the audio thread with one fragment: its slices reach the capture only while it runs.
  void alimenta(const std::vector<float>& campioni) {
    Unita* u = aperta;
    if (u && u->avviata) consegnaFrammento(u->ricevi, campioni.data(), campioni.size());
  }
  void guasta(std::int32_t codice) {
    if (Unita* u = aperta) u->guasto(codice);
  }

 private:
  std::map<std::uint64_t, std::pair<fondamenta::Esecutore*, std::function<void()>>> ascoltatori_;
  std::uint64_t prossimo_ = 0;
};

inline piattaforma::Sorgente sorgente(std::uint32_t id, std::string uid, std::uint32_t trasporto, double hz,
                                      int canali = 1) {
  return {id, uid, "Microfono " + uid, trasporto, canali, hz};
}

}  // namespace prova_audio
