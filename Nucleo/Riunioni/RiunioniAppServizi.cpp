// The controller's production adapters.
#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Registrazione/RegistraSchermo.hpp"
#include "Nucleo/Registrazione/RegistratoreRiunione.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Piattaforma/Registrazione/ProcessiAudio.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Connects the controller's abstract recorder, screen and transcriber to the real classes through
// thin adapters that forward each call. Each adapter shares ownership of its object, so that
// object lives at least as long as the adapter. registraCon and trascriveCon wrap an object that
// already exists, while schermoCon and processiCon return functions that do their work when
// called: one builds a screen recorder for a meeting, the other asks which processes are playing
// sound.
class RegistraConRegistratore : public RiunioniApp::Registra {
 public:
  explicit RegistraConRegistratore(std::shared_ptr<RegistratoreRiunione> r) : r_(std::move(r)) {}
  Compito<void> avvia(cervello::Riunione riunione, OpzioniRegistrazione opzioni) override {
    co_await r_->avvia(std::move(riunione), opzioni);
  }
  Compito<bool> pausa() override { co_return co_await r_->pausa(); }
  Compito<void> riprendi() override { co_await r_->riprendi(); }
  Compito<std::optional<Uuid>> ferma() override { co_return co_await r_->ferma(); }
  Compito<double> secondi() override { co_return co_await r_->secondi(); }

 private:
  std::shared_ptr<RegistratoreRiunione> r_;
};
// The controller relies on attivo() to choose between avvia, for a recorder that is not capturing,
// and cambiaFiltro, for one that is. sospendi leaves the recorder in the controller's hands for a
// later start, while ferma is called when it is given up for good.
class SchermoConRegistraSchermo : public RiunioniApp::Schermo {
 public:
  explicit SchermoConRegistraSchermo(std::shared_ptr<RegistraSchermo> r) : r_(std::move(r)) {}
  void impostaAlGuasto(std::function<void(std::exception_ptr)> f) override { r_->impostaAlGuasto(std::move(f)); }
  Compito<void> avvia(piattaforma::FiltroSchermo f) override { co_await r_->avvia(f); }
  Compito<void> cambiaFiltro(piattaforma::FiltroSchermo f) override { co_await r_->cambiaFiltro(f); }
  bool attivo() override { return r_->attivo(); }
  Compito<void> sospendi() override { co_await r_->sospendi(); }
  Compito<void> ferma() override { co_await r_->ferma(); }
  std::filesystem::path file() override { return r_->file(); }

 private:
  std::shared_ptr<RegistraSchermo> r_;
};
// Most calls pass straight through; avanza and passataDefinitiva also convert, so the controller
// sees its own Provvisoria and a plain int instead of the transcriber's types.
class TrascriveConTrascrittore : public RiunioniApp::Trascrive {
 public:
  explicit TrascriveConTrascrittore(std::shared_ptr<TrascrittoreRiunione> t) : t_(std::move(t)) {}
  Compito<void> trascrivi(Uuid id) override { co_await t_->trascrivi(id); }
  Compito<void> trascriviConRiprova(Uuid id, int tentativi, fondamenta::Durata pausa) override {
    co_await t_->trascriviConRiprova(id, tentativi, pausa);
  }
  Compito<int> passataDefinitiva(Uuid id, int budget, bool chiusura) override {
    // The third argument is fixed to false here: callers of this interface choose only the budget
    // and chiusura.
    co_return static_cast<int>(co_await t_->passataDefinitiva(id, budget, false, chiusura));
  }
  Compito<std::vector<RiunioniApp::Provvisoria>> avanza(Uuid id) override {
    auto frasi = co_await t_->avanza(id);
    std::vector<RiunioniApp::Provvisoria> v;
    // Text and language are moved out of frasi, which is a local list and is not read again.
    for (auto& f : frasi) v.push_back({f.canale, std::move(f.testo), f.da, std::move(f.lingua), f.fino});
    co_return v;
  }
  Compito<void> chiudiFlusso(Uuid id) override { co_await t_->chiudiFlusso(id); }
  Compito<void> fermaImportate(bool ferme) override { co_await t_->fermaImportate(ferme); }
  Compito<bool> grigioPronto() override { co_return co_await t_->grigioPronto(); }

 private:
  std::shared_ptr<TrascrittoreRiunione> t_;
};
}  // namespace

std::shared_ptr<RiunioniApp::Trascrive> RiunioniApp::trascriveCon(std::shared_ptr<TrascrittoreRiunione> trascrittore) {
  return std::make_shared<TrascriveConTrascrittore>(std::move(trascrittore));
}

std::shared_ptr<RiunioniApp::Registra> RiunioniApp::registraCon(std::shared_ptr<RegistratoreRiunione> registratore) {
  return std::make_shared<RegistraConRegistratore>(std::move(registratore));
}

std::function<Compito<std::shared_ptr<RiunioniApp::Schermo>>(Uuid)> RiunioniApp::schermoCon(
    std::function<Compito<std::shared_ptr<OrologioRiunione>>()> orologio, std::shared_ptr<ArchivioRiunioni> archivio) {
  return [orologio = std::move(orologio), archivio = std::move(archivio)](Uuid id) -> Compito<std::shared_ptr<Schermo>> {
    auto o = co_await orologio();
    // Without a clock there is no recorder: the null result makes avviaSchermoInTurno end the
    // start before anything is captured.
    if (!o) co_return nullptr;
    // A recorder made after an earlier one of the meeting stopped (by itself, or
    // dropped after a failed restart) writes a movie of its own: the earlier
    // video stays as it is.
    auto precedenti = archivio->videiSchermo(id);
    // Stays empty for the meeting's first movie; otherwise it carries the first path listed by
    // videiSchermo, so the new recorder knows of an earlier one while writing to its own file.
    std::optional<std::filesystem::path> precedente;
    if (!precedenti.empty()) precedente = precedenti.front();
    co_return std::make_shared<SchermoConRegistraSchermo>(RegistraSchermo::crea(
        archivio->nuovoFileSchermo(id), std::move(o), RegistraSchermo::strumentiPredefiniti(), std::move(precedente)));
  };
}

std::function<Compito<std::optional<std::vector<ProcessoCheSuona>>>()> RiunioniApp::processiCon(
    std::shared_ptr<piattaforma::ProcessiAudio> processi) {
  // The sound server's round trip blocks: it runs on a queue of its own, one for
  // the process and never ended, so a check still waiting there outlives nothing.
  static auto* coda = new fondamenta::Seriale("velanto.chiamate");
  return [processi]() -> Compito<std::optional<std::vector<ProcessoCheSuona>>> {
    // The switch must come before the call: from here on the coroutine runs on coda, so the
    // blocking question holds up that queue and not the caller's. Checks made at the same time
    // wait for each other there.
    co_await fondamenta::passaA(*coda);
    co_return processi->processiCheSuonano();
  };
}

}  // namespace nucleo
