#pragma once
// The last application other than this one that had the front, followed for the
// whole run, and given the front back on request (pasting again into it).
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Finestre/Scrivania.hpp"

namespace velanto {

class AppDiPrima : public std::enable_shared_from_this<AppDiPrima> {
 public:
  // Main executor. Remembers the application in front now unless it is this one,
  // and starts following activations. Without a desktop (no X display) nothing is
  // ever remembered.
  static std::shared_ptr<AppDiPrima> crea(
      std::shared_ptr<piattaforma::Scrivania> scrivania = piattaforma::creaScrivaniaX11());

  fondamenta::Durata attesaMassima = std::chrono::seconds(1);
  fondamenta::Durata quiete = std::chrono::milliseconds(150);
  fondamenta::Durata passo = std::chrono::milliseconds(20);

  const std::optional<piattaforma::AppAttiva>& ultima() const { return ultima_; }

  // Main executor. Gives the remembered application the front and waits until it
  // holds it: its identifier (empty when it has none), or nothing when there is
  // none, it is gone, it did not come within `attesaMassima`, it lost the front
  // again within `quiete`, or the task was cancelled while waiting.
  fondamenta::Compito<std::optional<std::string>> riattiva();
  // Whether `app`'s process has the front now.
  bool inPrimoPiano(const piattaforma::AppAttiva& app);

 private:
  explicit AppDiPrima(std::shared_ptr<piattaforma::Scrivania> scrivania);
  void annotaAttivazione(const piattaforma::AppAttiva& app);
  bool nostra(const piattaforma::AppAttiva& app) const;

  std::shared_ptr<piattaforma::Scrivania> scrivania_;
  std::optional<piattaforma::AppAttiva> ultima_;
};

}  // namespace velanto
