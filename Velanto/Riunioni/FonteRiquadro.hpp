#pragma once
// What the recorder panel reads of the meeting in progress and asks of the
// meetings controller. The application's adapter reaches the controller weakly;
// the operations it has no target for yet are hooks left empty (doing nothing).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Piattaforma/Registrazione/CatturaSchermo.hpp"

namespace nucleo {
class LivelliOnda;
}

namespace velanto {

class FonteRiquadro {
 public:
  using Provvisoria = nucleo::RiunioniApp::Provvisoria;
  virtual ~FonteRiquadro() = default;

  virtual bool inPausa() const = 0;
  virtual double durataRegistrata() const = 0;
  virtual std::optional<cervello::Riunione> riunioneInCorso() const = 0;
  virtual std::vector<Provvisoria> provvisorieDaMostrare() const = 0;
  // Why the meeting in progress is not transcribed here; none while it is.
  virtual std::optional<std::string> avvisoLingua() const = 0;
  virtual bool schermoInCorso() const = 0;
  // The latest nine levels of a channel, newest first.
  virtual std::vector<float> livelli(cervello::Canale c) const = 0;

  virtual void impostaRiquadroChiuso(bool chiuso) = 0;
  virtual void alternaPausa() = 0;
  virtual void apriTraduzioneInCorso() = 0;
  virtual void alternaSchermo() = 0;
  virtual void ferma() = 0;
  virtual void scartaRegistrazione() = 0;
  virtual void aggiungiAppunto(std::string testo) = 0;
  virtual void nominaVoce(fondamenta::Uuid riunione, int voce, std::string nome) = 0;
  virtual void nominaCanale(fondamenta::Uuid riunione, cervello::Canale canale, std::string nome) = 0;

  // Called after any change of what the panel shows.
  std::function<void()> cambiato;
};

// The adapter over the running controller. Every asynchronous call is started
// on the main executor and not awaited.
class FonteRiquadroRiunioni : public FonteRiquadro {
 public:
  struct Agganci {
    std::function<bool()> schermoInCorso;
    std::function<void(piattaforma::FiltroSchermo)> avviaSchermo;
    std::function<void()> fermaSchermo;
    std::function<void()> apriTraduzioneInCorso;
    std::function<void()> scarta;  // asks before discarding
    std::function<void(fondamenta::Uuid, int, std::string)> nominaVoce;
    std::function<void(fondamenta::Uuid, cervello::Canale, std::string)> nominaCanale;
    // What the screen button shows to choose the content; gets the choice.
    std::function<void(std::function<void(piattaforma::FiltroSchermo)>)> scegliSchermo;
  };

  FonteRiquadroRiunioni(std::weak_ptr<nucleo::RiunioniApp> riunioni, Agganci agganci,
                        std::shared_ptr<nucleo::LivelliOnda> io = nullptr,
                        std::shared_ptr<nucleo::LivelliOnda> altri = nullptr);

  bool inPausa() const override;
  double durataRegistrata() const override;
  std::optional<cervello::Riunione> riunioneInCorso() const override;
  std::vector<Provvisoria> provvisorieDaMostrare() const override;
  std::optional<std::string> avvisoLingua() const override;
  bool schermoInCorso() const override;
  std::vector<float> livelli(cervello::Canale c) const override;
  void impostaRiquadroChiuso(bool chiuso) override;
  void alternaPausa() override;
  void apriTraduzioneInCorso() override;
  void alternaSchermo() override;
  void ferma() override;
  void scartaRegistrazione() override;
  void aggiungiAppunto(std::string testo) override;
  void nominaVoce(fondamenta::Uuid riunione, int voce, std::string nome) override;
  void nominaCanale(fondamenta::Uuid riunione, cervello::Canale canale, std::string nome) override;

 private:
  std::weak_ptr<nucleo::RiunioniApp> riunioni_;
  Agganci agganci_;
  std::shared_ptr<nucleo::LivelliOnda> io_, altri_;
  fondamenta::Sottoscrizione osserva_;
};

}  // namespace velanto
