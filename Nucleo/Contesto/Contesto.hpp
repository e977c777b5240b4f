#pragma once
// The focused application and field, read from the accessibility trees: the
// dictation snapshot with its cap, the arrival check after a paste, the probes of
// the paste target, of the coding assistant's field and of the selection point.
// No read fails: what cannot be read stays absent, a probe cut short says so.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Contesto/AppAttiva.hpp"
#include "Nucleo/Contesto/FotoContesto.hpp"
#include "Nucleo/Contesto/RaccoltaATetto.hpp"
#include "Nucleo/Incolla/DoveIncollare.hpp"
#include "Nucleo/Incolla/IndiziCampo.hpp"
#include "Nucleo/Orchestratore/LettoreSelezione.hpp"
#include "Nucleo/Prompt/ClaudeCode.hpp"

namespace piattaforma {
class Accessibilita;
class AscoltoSospeso;
class NodoAccessibile;
}

namespace nucleo {

class AlberoAX;

// Lives in a shared pointer: a photograph cut by its cap keeps it until its
// gathering returns.
class Contesto : public std::enable_shared_from_this<Contesto> {
 public:
  static constexpr fondamenta::Durata tettoPredefinito = std::chrono::milliseconds(300);
  static constexpr fondamenta::Durata attesaAX = std::chrono::milliseconds(200);
  static constexpr std::int64_t limiteIntorno = 500;  // UTF-16 units
  static constexpr std::size_t codaArrivo = 24;       // characters
  static constexpr fondamenta::Durata budgetDestinazione = std::chrono::milliseconds(150);
  static constexpr fondamenta::Durata budgetCampo = std::chrono::milliseconds(500);
  static constexpr int elementiRisalita = 60;

  Contesto(std::shared_ptr<piattaforma::Accessibilita> ax, FonteApp app, std::shared_ptr<AlberoAX> albero);

  // Returns within the cap (plus scheduling); `completa` false when the cap cut it.
  fondamenta::Compito<FotoContesto> fotografa(fondamenta::Durata tetto);
  fondamenta::Compito<cervello::ContestoDettatura> dettatura(fondamenta::Durata tetto);
  // Whether the pasted text shows at the end of the text before the cursor.
  fondamenta::Compito<bool> verificaArrivo(std::string incollato);

  // The paste target's clues, handed back within 0.15 s even when a call is still
  // pending, and the answer drawn from them.
  fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>> leggiDestinazione();
  // The field for the coding assistant within 0.5 s; where the selection is.
  ClaudeCode::Campo campoPerAssistente();
  fondamenta::Compito<ClaudeCode::Campo> leggiCampo();
  PuntoSelezione punto();
  fondamenta::Compito<PuntoSelezione> puntoSelezione();

  // Before a shortcut of ours goes to the application in front. While this
  // program listens to the accessibility bus, Qt holds back each key for the
  // bus's registry first, and Qt WebEngine ties the paste it prepares at the V of
  // a fast Control+V to the Control still held before it; V then pastes by itself
  // again. Such an application gets the shortcut with listening suspended until
  // the result is let go; the others get no pause, and their events go on as
  // before. Whether the application runs Qt WebEngine is learnt once per window
  // in front, from the snapshot at a dictation's start: for a window known so,
  // only its name is asked here; another one is looked up off the caller's
  // executor.
  fondamenta::Compito<std::shared_ptr<piattaforma::AscoltoSospeso>> pausaPerScorciatoia();

  // Runs a synchronous probe off the caller's executor and hands its result back.
  template <class T>
  static fondamenta::Compito<T> suUnaCoda(std::function<T()> sonda) {
    auto attesa = fondamenta::sospendi<T>("Contesto.suUnaCoda", [sonda](fondamenta::Continuazione<T> c) {
      fondamenta::sfondo().accoda([sonda, c] {
        // The caller is resumed exactly once, with the result or with what was thrown.
        try {
          c.riprendi(sonda());
        } catch (...) {
          c.fallisci(std::current_exception());
        }
      });
    });
    co_return co_await std::move(attesa);
  }

  static bool eCampoProtetto(const std::optional<std::string>& ruolo, const std::optional<std::string>& sottoruolo);
  // Whether a field's text must not be read: a password field, or one whose role
  // cannot be read (it may be a password field).
  static bool nonDaLeggere(piattaforma::Accessibilita& ax, const std::shared_ptr<piattaforma::NodoAccessibile>& e);

  const std::shared_ptr<piattaforma::Accessibilita>& accessibilita() const { return ax_; }
  const FonteApp& app() const { return app_; }

 private:
  using Raccolta = RaccoltaATetto<FotoContesto>;
  void raccogli(Raccolta& r);
  bool indiziCampo(RaccoltaATetto<IndiziCampo>& r);
  std::optional<AppAttiva> primoPiano() const;
  std::optional<AppAttiva> perPid(std::int32_t pid) const;
  // Whether the application in front runs Qt WebEngine (never this program),
  // remembered for its window; off the caller's executor.
  bool conosciDavanti(const AppAttiva& davanti);

  std::shared_ptr<piattaforma::Accessibilita> ax_;
  FonteApp app_;
  std::shared_ptr<AlberoAX> albero_;
  struct Davanti {
    std::int32_t pid = 0;
    bool qtWebEngine = false;
  };
  std::mutex mDavanti_;
  std::unordered_map<std::uint32_t, Davanti> davanti_;  // by the window's name
};

}  // namespace nucleo
