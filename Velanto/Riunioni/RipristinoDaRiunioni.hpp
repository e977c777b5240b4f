#pragma once
// The trash's way back into meetings: the meetings controller of the app state,
// reached when a restore runs (the trash exists before the controller does).
#include <functional>
#include <memory>

#include "Velanto/Cestino/CestinoApp.hpp"

namespace nucleo {
class RiunioniApp;
}

namespace velanto {

class RipristinoDaRiunioni : public RipristinoRiunioni {
 public:
  explicit RipristinoDaRiunioni(std::function<std::shared_ptr<nucleo::RiunioniApp>()> riunioni)
      : riunioni_(std::move(riunioni)) {}
  fondamenta::Compito<void> ripristinaRiunione(fondamenta::Uuid riunione, std::filesystem::path cartella) override;
  fondamenta::Compito<void> ripristinaInRiunione(cervello::ElementoCestino elemento) override;
  fondamenta::Compito<void> ripristinaCartella(cervello::ElementoCestino elemento) override;

 private:
  std::shared_ptr<nucleo::RiunioniApp> controllore() const;
  std::function<std::shared_ptr<nucleo::RiunioniApp>()> riunioni_;
};

}  // namespace velanto
