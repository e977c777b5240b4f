// The controller's production adapters and the audio import.
#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Registrazione/ImportaAudio.hpp"
#include "Nucleo/Registrazione/RegistratoreRiunione.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Piattaforma/Registrazione/ProcessiAudio.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
const fondamenta::Registro registroImportRiunioni("riunioni");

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
class TrascriveConTrascrittore : public RiunioniApp::Trascrive {
 public:
  explicit TrascriveConTrascrittore(std::shared_ptr<TrascrittoreRiunione> t) : t_(std::move(t)) {}
  Compito<void> trascrivi(Uuid id) override { co_await t_->trascrivi(id); }
  Compito<void> trascriviConRiprova(Uuid id, int tentativi, fondamenta::Durata pausa) override {
    co_await t_->trascriviConRiprova(id, tentativi, pausa);
  }
  Compito<int> passataDefinitiva(Uuid id, int budget, bool chiusura) override {
    co_return static_cast<int>(co_await t_->passataDefinitiva(id, budget, false, chiusura));
  }
  Compito<std::vector<RiunioniApp::Provvisoria>> avanza(Uuid id) override {
    auto frasi = co_await t_->avanza(id);
    std::vector<RiunioniApp::Provvisoria> v;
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

std::function<Compito<std::optional<std::vector<ProcessoCheSuona>>>()> RiunioniApp::processiCon(
    std::shared_ptr<piattaforma::ProcessiAudio> processi) {
  // The sound server's round trip blocks: it runs on a queue of its own, which
  // lives as long as the process.
  auto* coda = new fondamenta::Seriale("velanto.chiamate");
  return [processi, coda]() -> Compito<std::optional<std::vector<ProcessoCheSuona>>> {
    co_await fondamenta::passaA(*coda);
    co_return processi->processiCheSuonano();
  };
}

Compito<void> RiunioniApp::importa(std::filesystem::path file) {
  auto io = shared_from_this();
  auto precedente = ultimoImport_;
  auto lavoro = fondamenta::avvia(
      fondamenta::principale(),
      [io, file, precedente]() -> Compito<void> {
        if (precedente) co_await precedente->fine();
        while (io->importateFerme_) co_await fondamenta::dormi(std::chrono::seconds(1));
        const auto r = io->regolazioni();
        ImportaAudio::Opzioni opzioni;
        opzioni.lingua = r.lingua;
        opzioni.tieniAudio = !r.cancellaAudioRiunioni;
        opzioni.nomeIo = r.nomeIo;
        std::optional<std::filesystem::path> radice;
        if (!io->s_.importazioni.empty()) radice = io->s_.importazioni;
        std::optional<ImportaAudio::Esito> esito;
        try {
          esito = co_await ImportaAudio::leggi(file, io->s_.archivio, opzioni, radice,
                                               fondamenta::orologioParete().adesso(), {});
        } catch (const fondamenta::Errore& e) {
          io->cambia(io->errore_, std::optional<std::string>(e.descrizione()), "errore");
        } catch (const fondamenta::Annullato&) {
          throw;
        } catch (const std::exception& e) {
          registroImportRiunioni.errore("importazione non riuscita: {}", e.what());
          io->cambia(io->errore_, std::optional<std::string>("Importazione non riuscita."), "errore");
        }
        if (!esito) co_return;
        io->cambia(io->ultimaImportata_, std::optional<Uuid>(esito->riunione.id), "ultimaImportata");
        co_await io->completaRiunione(esito->riunione.id);
      },
      "importa audio");
  ultimoImport_ = lavoro;
  co_await lavoro.fine();
}

}  // namespace nucleo
