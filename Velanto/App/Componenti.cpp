#include "Velanto/App/Componenti.hpp"

#include <unistd.h>

#include "Cervello/Glossario/Lessico.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/AppAttiva.hpp"
#include "Nucleo/Motori/ApplePerLingua.hpp"
#include "Nucleo/Motori/MotoreConRiserva.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/Motori/MotoreMLX.hpp"
#include "Nucleo/Motori/MotoreNessuno.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/Lessico/Ortografia.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"
#include "Velanto/Pillola/PannelloPillolaQt.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroComponenti("componenti");

std::shared_ptr<nucleo::MotoreTrascrizione> filtrato(std::shared_ptr<nucleo::MotoreTrascrizione> m) {
  return std::make_shared<nucleo::MotoreFiltrato>(std::move(m), true);
}
std::shared_ptr<nucleo::MotoreTrascrizione> sistema(const std::shared_ptr<piattaforma::Riconoscitore>& riconoscitore) {
  return riconoscitore
             ? std::make_shared<nucleo::ApplePerLingua>(nucleo::MotoreApple::Variante::transcriber, riconoscitore)
             : std::make_shared<nucleo::ApplePerLingua>(nucleo::MotoreApple::Variante::transcriber);
}
}  // namespace

std::filesystem::path Componenti::cartellaRisorseVoce() {
  std::error_code ec;
  auto eseguibile = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto cartella = eseguibile.parent_path();
  for (auto candidata : {cartella.parent_path() / "Servizi", cartella.parent_path() / "libexec" / "velanto"})
    if (std::filesystem::is_regular_file(candidata / "velanto-voce", ec)) return candidata;
  return cartella.parent_path() / "libexec" / "velanto";
}

Componenti::SceltaMotore Componenti::scegliMotore(const std::shared_ptr<nucleo::ServizioVoce>& servizio,
                                                  bool riservaConsentita,
                                                  std::shared_ptr<piattaforma::Riconoscitore> riconoscitore) {
  SceltaMotore s;
  using Elenco = std::vector<std::shared_ptr<nucleo::PreparazioneVoce>>;
  if (servizio) {
    auto helper = std::make_shared<nucleo::MotoreMLX>(servizio);
    Elenco necessarie{std::make_shared<nucleo::PreparazioneMLX>(servizio)};
    if (riservaConsentita) {
      s.trascrizione = filtrato(std::make_shared<nucleo::MotoreConRiserva>(helper, sistema(riconoscitore),
                                                                           nucleo::MotoreConRiserva::tettoPredefinito));
    } else {
      s.trascrizione = filtrato(helper);
    }
    // The system recogniser needs no install on this platform: nothing optional to prepare.
    s.preparazione = std::make_shared<nucleo::PreparazioniVoce>(std::move(necessarie), Elenco{});
    s.riprova.helper = filtrato(std::make_shared<nucleo::MotoreMLX>(servizio));
  } else if (riservaConsentita) {
    registroComponenti.errore(
        "velanto-voce non è con l'applicazione: si trascrive solo con il riconoscitore di sistema");
    s.trascrizione = filtrato(sistema(riconoscitore));
    s.preparazione = std::make_shared<nucleo::PreparazioniVoce>(Elenco{}, Elenco{});
  } else {
    registroComponenti.errore(
        "velanto-voce non è con l'applicazione e il riconoscitore di sistema non c'è: niente trascrizione");
    s.trascrizione = filtrato(std::make_shared<nucleo::MotoreNessuno>());
    s.preparazione = std::make_shared<nucleo::PreparazioniVoce>(Elenco{}, Elenco{});
  }
  if (riservaConsentita) s.riprova.apple = filtrato(sistema(riconoscitore));
  return s;
}

Componenti Componenti::crea(QQmlEngine& motore, Opzioni opzioni) {
  Componenti c;
  // Real words are never taken for misheard names: Hunspell answers, Italian then English.
  cervello::Lessico::usaSistema(
      [o = std::make_shared<piattaforma::Ortografia>()](const std::string& p) { return o->controlla(p); });
  // One ring feeds both the recorder's levels and the pill's wave.
  auto onda = std::make_shared<nucleo::LivelliOnda>(nucleo::NormalizzatoreLivello(-50, -10, 0.7F, 0.15F));

  nucleo::OpzioniTasto tasto;
  tasto.scelta = nucleo::SceltaTasto::fn;
  tasto.modi = nucleo::TastiModo::predefiniti();
  tasto.bloccaSelettoreEmoji = true;
  tasto.soglie = nucleo::ProcessoreTasto::Soglie::predefinite();
  c.tasto = nucleo::SorgenteTap::crea(tasto);

  auto pillola = PannelloPillolaQt::creaPillola(motore, onda);
  std::weak_ptr<nucleo::SorgenteTap> debole = c.tasto;
  pillola->modello().impostaSuFine([debole] {
    if (auto t = debole.lock()) t->terminaManiLibere();
  });
  pillola->modello().impostaSuAnnulla([debole] {
    if (auto t = debole.lock()) t->annulla();
  });
  c.pillola = pillola;

  auto cartella = opzioni.cartellaVoce.value_or(nucleo::ServizioVoce::Percorsi::cartellaPredefinita());
  auto percorsi = nucleo::ServizioVoce::Percorsi::crea(opzioni.risorseVoce.value_or(cartellaRisorseVoce()), cartella);
  if (percorsi) c.servizioVoce = nucleo::ServizioVoce::crea(*percorsi);
  c.voce = nucleo::VoceDelMac::leggi(percorsi ? std::optional(percorsi->segno()) : std::nullopt);
  // Before its first installation the marker says nothing: the shipped service
  // only ever runs Whisper here, so that is the engine the user is told about.
  std::error_code ec;
  if (percorsi && !std::filesystem::exists(percorsi->segno(), ec)) c.voce.motore = nucleo::MotoreVoce::mlx;
  const bool riserva = opzioni.riservaDiSistema.value_or(c.voce.riservaApple);
  c.voce.riservaApple = riserva;
  auto scelta = scegliMotore(c.servizioVoce, riserva);
  c.trascrizione = std::move(scelta.trascrizione);
  c.preparazioneVoce = std::move(scelta.preparazione);
  c.motoriRiprova = std::move(scelta.riprova);

  c.sistemaAudio = piattaforma::creaSistemaAudioPulse();
  auto microfono = std::make_shared<nucleo::MicrofonoAUHAL>(c.sistemaAudio, std::nullopt, true, true);
  c.registratore = std::make_shared<nucleo::RegistratoreAUHAL>(std::move(microfono), onda);

  auto ax = piattaforma::creaAccessibilitaAtspi();
  c.finestre = piattaforma::creaFinestreX11();
  auto app = nucleo::fonteAppX11(c.finestre);
  c.albero = std::make_shared<nucleo::AlberoAX>(ax, static_cast<std::int32_t>(::getpid()));
  c.accessibilita = std::make_shared<nucleo::Contesto>(ax, app, c.albero);
  c.contesto = std::make_shared<nucleo::ContestoAX>(c.accessibilita);

  // Our own program keeps the user's clipboard after we end when no manager does.
  c.lavagna = std::shared_ptr<piattaforma::Lavagna>(
      piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti}));
  auto tastiera = piattaforma::creaTastieraSinteticaX11();
  c.lettoreSelezione =
      std::make_shared<nucleo::Selezione>(ax, app, std::make_shared<nucleo::CopiaAppunti>(c.lavagna, tastiera));
  c.selezione = std::make_shared<nucleo::SelezioneAX>(c.accessibilita, c.lettoreSelezione);

  nucleo::TempiIncolla tempi;  // 1 s, 20 ms, 3 s, 0.6 s, 0.15 s, 10 ms
  // xterm's kind of terminal pastes the primary selection (or the clipboard,
  // told to), kept by the same keepers.
  c.inseritore = nucleo::InseritoreAppunti::perX11(
      c.lavagna, tastiera, c.finestre, c.accessibilita, tempi,
      piattaforma::creaPrimariaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti}));

  c.regolazioni = nucleo::SorgenteTap::regolazioniOrchestratore();
  return c;
}

}  // namespace velanto
