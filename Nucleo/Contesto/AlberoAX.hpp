#pragma once
// Wakes the accessibility trees of Chromium browsers and Electron applications
// when the user allows it ("leggiCampiWeb"), and puts things back when the user
// withdraws it or the program quits. Those toolkits build their trees only when
// the session's accessibility switch is on: a wake-up turns it on (once, noting
// how it was) and the switch-off restores it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Contesto/AppAttiva.hpp"
#include "Nucleo/Contesto/FamigliaApp.hpp"

namespace piattaforma {
class Accessibilita;
}

namespace nucleo {

class AlberoAX {
 public:
  static constexpr fondamenta::Durata intervallo = std::chrono::seconds(30);
  static constexpr std::string_view attributoElectron = "AXManualAccessibility";

  // `pidProprio`: the program's own process, never woken.
  AlberoAX(std::shared_ptr<piattaforma::Accessibilita> ax, std::int32_t pidProprio);

  bool attivo() const;
  // Turning it off also restores, on the queue, what earlier wake-ups switched on.
  void impostaAttivo(bool);
  // From the application's folder and identity; the folder is inspected once.
  FamigliaApp famiglia(const std::optional<std::filesystem::path>& percorso,
                       const std::optional<std::string>& bundleID);
  // Returns at once; the wake-up runs later, one at a time, on the "albero" queue.
  void sveglia(const AppAttiva& app);
  // Synchronous on the caller's thread.
  void spegniTutti();

 private:
  struct Svegliato {
    fondamenta::Istante quando;
    std::optional<std::string> attributo;
  };
  struct Stato {
    bool attivo = false;
    std::map<std::int32_t, Svegliato> svegliati;
    std::map<std::string, FamigliaApp> famiglie;
    // The session switch as it was before the first wake-up turned it on.
    std::optional<bool> alberiPrima;
  };
  void svegliaOra(std::int32_t pid, std::optional<std::string> attributo, std::string etichetta);

  std::shared_ptr<piattaforma::Accessibilita> ax_;
  std::int32_t pidProprio_;
  fondamenta::Protetto<Stato> stato_;
  std::shared_ptr<fondamenta::Seriale> coda_;
};

}  // namespace nucleo
