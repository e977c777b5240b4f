#pragma once
// An app state over substitutes on the virtual clock: the real key source with a
// listener the test opens or keeps closed, a scripted recorder, engines and pill,
// the real paste machinery over a clipboard in memory, the real history store in a
// fresh folder, settings in memory, an empty keychain and fake desktop services.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "../../Nucleo/Audio/SistemaAudioProva.hpp"
#include "../../Nucleo/Incolla/LavagnaMemoria.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Pezzi/Pezzi.hpp"
#include "Nucleo/Selezione/Selezione.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"
#include "Piattaforma/Tastiera/AscoltoTasti.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "sostituti/Nucleo/AccessibilitaProva.hpp"
#include "sostituti/Nucleo/ContestoProva.hpp"
#include "sostituti/Nucleo/LettoreSelezioneProva.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"
#include "sostituti/Nucleo/PillolaProva.hpp"
#include "sostituti/Nucleo/PreparazioneVoceProva.hpp"
#include "sostituti/Nucleo/RegistratoreProva.hpp"
#include "sostituti/Nucleo/UsciteProva.hpp"

namespace prova_stato {

using namespace std::chrono_literals;

// A keyboard listener that opens only while `apre` says so; open, it watches an
// eventfd nobody writes, so the key thread idles with a live tap.
class AscoltoProva : public piattaforma::AscoltoTasti {
 public:
  explicit AscoltoProva(std::shared_ptr<std::atomic<bool>> apre) : apre_(std::move(apre)) {}
  ~AscoltoProva() override { chiudi(); }
  bool apri(std::string& errore) override {
    if (!apre_->load()) {
      errore = "nessun display";
      return false;
    }
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd_ >= 0;
  }
  int descrittore() const override { return fd_; }
  bool leggi(const std::function<void(const piattaforma::EventoTastiera&)>&) override { return true; }
  void prendi(const std::set<std::uint16_t>&) override {}
  std::optional<std::set<std::uint16_t>> premuti(
      const std::function<void(const piattaforma::EventoTastiera&)>&) override {
    return std::set<std::uint16_t>{};
  }
  bool riarma() override { return true; }
  void chiudi() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::shared_ptr<std::atomic<bool>> apre_;
  int fd_ = -1;
};

// The chords' service: refuses the numbers it is told to and keeps where presses go.
struct TastiProva : piattaforma::TastiRapidi {
  struct Stato {
    std::set<std::uint32_t> occupati;
    std::function<void(std::uint32_t)> pressione;
  };
  explicit TastiProva(std::shared_ptr<Stato> s) : s_(std::move(s)) {}
  void allPressione(std::function<void(std::uint32_t)> f) override { s_->pressione = std::move(f); }
  bool registra(std::uint16_t, std::uint32_t, std::uint32_t numero) override { return !s_->occupati.count(numero); }
  std::shared_ptr<Stato> s_;
};

// A desktop whose application in front (none by default) stays there.
struct ScrivaniaProva : piattaforma::Scrivania {
  std::optional<piattaforma::AppAttiva> davanti;
  std::optional<piattaforma::AppAttiva> inPrimoPiano() override { return davanti; }
  void osservaAttivazioni(std::function<void(const piattaforma::AppAttiva&)>) override {}
  bool esiste(const piattaforma::AppAttiva& a) override { return davanti && a == *davanti; }
  void attiva(const piattaforma::AppAttiva&) override {}
};

class BancoStato : public ::testing::Test {
 protected:
  fondamenta::prova::Ambiente amb;
  fondamenta::SuEsecutore su{&amb.principale()};
  std::shared_ptr<fondamenta::MemoriaRegistro> log = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> logPrima = fondamenta::installaDestinazioneRegistro(log);
  std::shared_ptr<piattaforma::PortachiaviMemoria> chiavi = std::make_shared<piattaforma::PortachiaviMemoria>();
  prova_basi::CartellaProvvisoria cartella;
  fondamenta::DifettiMemoria difetti;
  // Settings kept in a file instead (none: `difetti`).
  fondamenta::Difetti* difettiSuFile = nullptr;

  std::shared_ptr<std::atomic<bool>> tapApre = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<nucleo::SorgenteTap> tasto;
  std::shared_ptr<nucleo::prova::RegistratoreProva> registratore = std::make_shared<nucleo::prova::RegistratoreProva>();
  std::shared_ptr<nucleo::prova::MotoreProva> motore = std::make_shared<nucleo::prova::MotoreProva>();
  // The retry engines: the speech service's and the system recogniser's.
  std::shared_ptr<nucleo::prova::MotoreProva> helper = std::make_shared<nucleo::prova::MotoreProva>();
  std::shared_ptr<nucleo::prova::MotoreProva> sistema = std::make_shared<nucleo::prova::MotoreProva>();
  std::shared_ptr<nucleo::prova::PillolaProva> pillola = std::make_shared<nucleo::prova::PillolaProva>();
  std::shared_ptr<nucleo::prova::LavagnaMemoria> lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  std::shared_ptr<nucleo::prova::AccessibilitaProva> ax = std::make_shared<nucleo::prova::AccessibilitaProva>();
  std::shared_ptr<prova_audio::SistemaAudioProva> audio = std::make_shared<prova_audio::SistemaAudioProva>();
  std::shared_ptr<TastiProva::Stato> tasti = std::make_shared<TastiProva::Stato>();
  std::shared_ptr<ScrivaniaProva> scrivania = std::make_shared<ScrivaniaProva>();
  // The outputs the muting while dictating sees: never the machine's own.
  std::shared_ptr<prova_uscite::UsciteProva> usciteMusica = std::make_shared<prova_uscite::UsciteProva>();
  nucleo::VoceDelMac voce;
  // The system recogniser's languages when `voce.riservaApple` lets it stand in.
  std::vector<std::string> lingueRiserva;
  bool conHelper = true, conSistema = true;
  // The account on the product's server (none: left out).
  std::shared_ptr<nucleo::AccountApp> account;
  // Where the app state keeps its files.
  std::filesystem::path dati = *cartella / "dati";
  // The meetings controller the start-up makes (none: no meetings).
  std::function<std::shared_ptr<nucleo::RiunioniApp>(velanto::StatoApp&)> riunioni;
  // The speech engine's preparation, and the speech service (none: not shipped).
  std::shared_ptr<nucleo::prova::PreparazioneVoceProva> preparazioneVoce =
      std::make_shared<nucleo::prova::PreparazioneVoceProva>();
  std::shared_ptr<nucleo::ServizioVoce> servizioVoce;

  std::vector<fondamenta::Sottoscrizione> sottoscrizioni;
  std::shared_ptr<velanto::StatoApp> stato;

  BancoStato() { piattaforma::installaPortachiavi(chiavi); }
  ~BancoStato() override {
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
    tasto.reset();
    piattaforma::installaPortachiavi(nullptr);
    fondamenta::installaDestinazioneRegistro(logPrima);
  }

  velanto::Componenti componenti() {
    velanto::Componenti c;
    nucleo::Tasto::Regolazioni r;
    r.ascolto = [apre = tapApre] { return std::make_unique<AscoltoProva>(apre); };
    r.intervalloSalute = std::chrono::hours(24);
    nucleo::OpzioniTasto opzioni;
    opzioni.scelta = nucleo::SceltaTasto::fn;
    opzioni.modi = nucleo::TastiModo::predefiniti();
    tasto = nucleo::SorgenteTap::crea(opzioni, r);
    c.tasto = tasto;
    c.registratore = registratore;
    c.contesto = std::make_shared<nucleo::prova::ContestoProva>();
    c.selezione = std::make_shared<nucleo::prova::LettoreSelezioneProva>();
    auto incolla = std::make_shared<nucleo::Incolla>(
        lavagna, nucleo::TempiIncolla{}, [] { return false; },
        [l = lavagna]() -> std::optional<nucleo::Incolla::Pressione> {
          // The focused application reads the clipboard 30 ms after the chord.
          fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + 30ms, [l] { l->richiesta(7); });
          return nucleo::Incolla::Pressione{55, 7};
        });
    c.inseritore = std::make_shared<nucleo::InseritoreAppunti>(incolla, lavagna);
    c.pillola = pillola;
    c.trascrizione = motore;
    c.preparazioneVoce = preparazioneVoce;
    c.servizioVoce = servizioVoce;
    c.voce = voce;
    if (conHelper) c.motoriRiprova.helper = helper;
    if (conSistema) c.motoriRiprova.apple = sistema;
    c.regolazioni = nucleo::SorgenteTap::regolazioniOrchestratore();
    c.albero = std::make_shared<nucleo::AlberoAX>(ax, static_cast<std::int32_t>(::getpid()));
    // An application in front, as on a desktop: with nothing focused and nothing in
    // front a paste would land nowhere.
    nucleo::FonteApp davanti{
        [] { return std::optional<nucleo::AppAttiva>(nucleo::AppAttiva{.bundleID = "org.prova.Editor"}); }, nullptr};
    c.accessibilita = std::make_shared<nucleo::Contesto>(ax, davanti, c.albero);
    c.lettoreSelezione = std::make_shared<nucleo::Selezione>(ax, nucleo::FonteApp{}, nullptr);
    c.lavagna = lavagna;
    c.sistemaAudio = audio;
    c.account = account;
    return c;
  }

  velanto::StatoApp::Desktop desktop() {
    velanto::StatoApp::Desktop d;
    d.tastiRapidi = [t = tasti] { return std::make_unique<TastiProva>(t); };
    d.appDiPrima = [s = scrivania] { return velanto::AppDiPrima::crea(s); };
    d.monitorTasti = [] { return std::shared_ptr<piattaforma::MonitorTasti>(); };
    d.lingueRiserva = [l = lingueRiserva] { return l; };
    d.musica = [u = usciteMusica](std::filesystem::path f) {
      return nucleo::MusicaMuta::crea(u, nullptr, nullptr, std::move(f), {}, 100, true, true);
    };
    d.riunioni = riunioni;
    return d;
  }

  // Builds the app state and lets its start-up run.
  velanto::StatoApp& avvia() {
    stato = velanto::StatoApp::crea(componenti(), difettiSuFile ? *difettiSuFile : difetti, {dati}, desktop());
    amb.eseguiFinoAQuiete();
    return *stato;
  }

  // A new app state in place of the one running.
  velanto::StatoApp& riavvia() {
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
    return avvia();
  }

  // Runs an operation of the app state to its end on the virtual clock.
  template <class T>
  T completa(fondamenta::Compito<T> compito, fondamenta::Durata massimo = std::chrono::hours(1)) {
    auto m = fondamenta::avvia(
        amb.principale(),
        [c = std::make_shared<fondamenta::Compito<T>>(std::move(compito))]() -> fondamenta::Compito<T> {
          co_return co_await std::move(*c);
        },
        "prova");
    return amb.completa(m, massimo);
  }

  // The key thread's actions, as if the user pressed and released the key.
  void premi() {
    tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::avvia()));
    amb.eseguiFinoAQuiete();
  }
  void rilascia() {
    tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::ferma()));
    amb.eseguiFinoAQuiete();
  }
  // The key held for a second: the dictation is then being processed.
  void parla() {
    premi();
    amb.avanza(1s);
    rilascia();
  }
  // One whole dictation: held for a second, then processed and delivered.
  void detta() {
    parla();
    amb.avanza(10s);
  }

  // The texts the pill showed as notices, in order.
  std::vector<std::string> avvisi() const {
    std::vector<std::string> r;
    for (const auto& s : pillola->stati)
      if (s)
        if (auto* a = s->come<nucleo::StatoPillola::Avviso>()) r.push_back(a->testo);
    return r;
  }
  // How many times the app state announced the field `nome`.
  std::shared_ptr<std::vector<std::string>> annunci() {
    auto r = std::make_shared<std::vector<std::string>>();
    sottoscrizioni.push_back(stato->cambiato.collega([r](const std::string& n) { r->push_back(n); }));
    return r;
  }
};

inline long conta(const std::vector<std::string>& v, const std::string& x) { return std::count(v.begin(), v.end(), x); }

}  // namespace prova_stato
