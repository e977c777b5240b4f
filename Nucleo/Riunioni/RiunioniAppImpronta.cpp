// The user's voice print, refined by every long dictation while the setting
// asks for it. The work runs on its own and never touches the controller.
#include <mutex>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;

namespace {
// Two prints that finish together each read and write the whole file: one at a time, so both count.
std::mutex improntaInScrittura;
}  // namespace

void RiunioniApp::preparaVoci() {
  auto motore = s_.collegamenti.motoreImpronta;
  if (!motore) return;
  fondamenta::avvia(
      fondamenta::sfondo(),
      [motore]() -> Compito<void> {
        try {
          co_await motore->prepara();
        } catch (const std::exception&) {
          // Speaker recognition tries again when it runs.
        }
      },
      "riunioni.preparaVoci");
}

bool RiunioniApp::improntaDaDettatura(std::vector<float> campioni) {
  auto motore = s_.collegamenti.motoreImpronta;
  if (!motore || campioni.size() < static_cast<std::size_t>(campioniMinimiImpronta)) return false;
  fondamenta::avvia(
      fondamenta::sfondo(),
      [motore, campioni = std::move(campioni), file = s_.collegamenti.fileImpronta]() mutable -> Compito<void> {
        if (!motore->modelliPresenti()) {
          try {
            co_await motore->prepara();
          } catch (const std::exception&) {
            // The print below fails by itself when the models are still missing.
          }
        }
        std::optional<std::vector<float>> vettore;
        try {
          auto calcolo = motore->impronta(std::move(campioni));
          vettore = co_await std::move(calcolo);
        } catch (const std::exception&) {
          co_return;
        }
        if (!vettore || vettore->empty()) co_return;
        try {
          std::lock_guard turno(improntaInScrittura);
          ArchivioImpronta::aggiorna(*vettore, motore->modello(), file.empty() ? ArchivioImpronta::file() : file);
        } catch (const std::exception&) {
          // Silent: the next dictation tries again.
        }
      },
      "impronta voce");
  return true;
}

}  // namespace nucleo
