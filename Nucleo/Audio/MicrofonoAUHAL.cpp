#include "Nucleo/Audio/MicrofonoAUHAL.hpp"

#include <fmt/format.h>

#include <atomic>
#include <set>

#include "Fondamenta/Asincrono/Anello.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/Convertitore.hpp"
#include "Nucleo/Audio/Dispositivi.hpp"
#include "Nucleo/Audio/RilevatoreZeri.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

namespace nucleo {

namespace {

const fondamenta::Registro registroMicrofonoAUHAL("audio");
constexpr std::size_t kAudioRiservato = 480000;  // 30 s at 16 kHz
// The audio thread's ring: 4 s at the source's rate, never less than at 48 kHz,
// and room for as many slices. The queue is woken every 50 ms of samples, and
// while recording it also looks every 50 ms, so a tail under the mark (the
// source fell silent) arrives without waiting for the stop.
constexpr double kSecondiAnello = 4;
constexpr double kFrequenzaMinimaAnello = 48000;
constexpr std::size_t kFetteAnello = 4096;
constexpr double kSecondiSveglia = 0.05;

// Whether a device is found mute for the first time in this run. Only zeros
// after two rebuilds mean a source muted or routed to nothing (a null sink's
// monitor, a muted input): a state of the desktop, not a fault, that every later
// meeting on the same device would meet again. It is said once as a warning.
bool primaVoltaMuto(const std::string& uid) {
  static fondamenta::Protetto<std::set<std::string>> visti;
  return visti.con([&](auto& v) { return v.insert(uid).second; });
}

// A rate with its fraction, as "0.0" or "44100.0" or "44100.5".
std::string conFrazione(double v) {
  auto s = fmt::format("{}", v);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// What the audio thread shares with the queue, set aside when the capture is built:
// the samples, the length of each slice (so blocks keep the slices' bounds), the
// samples that found no room, and whether a wake is already on its way.
struct Consegna {
  explicit Consegna(double frequenza)
      : campioni(static_cast<std::size_t>(kSecondiAnello * std::max(frequenza, kFrequenzaMinimaAnello))),
        fette(kFetteAnello),
        soglia(static_cast<std::size_t>(kSecondiSveglia * (frequenza > 0 ? frequenza : kFrequenzaMinimaAnello))) {}
  fondamenta::Anello<float> campioni;
  fondamenta::Anello<std::uint32_t> fette;
  const std::size_t soglia;
  std::atomic<std::uint64_t> persi{0};
  std::atomic<bool> svegliata{false};

  // Audio thread. A slice without room is dropped whole and counted.
  // True when the queue should be woken now.
  bool scrivi(const float* v, std::size_t n) {
    const auto lunghezza = static_cast<std::uint32_t>(n);
    if (fette.occupati() >= fette.capacita() || !campioni.scrivi(v, n)) {
      persi.fetch_add(n, std::memory_order_relaxed);
    } else {
      fette.scrivi(&lunghezza, 1);  // after the samples: the reader takes a length only once they are there
    }
    return campioni.occupati() >= soglia && !svegliata.exchange(true, std::memory_order_acq_rel);
  }
};

}  // namespace

MicrofonoAUHAL::Errore MicrofonoAUHAL::Errore::coreAudio(std::string operazione, std::int32_t codice) {
  Errore e(Caso::coreAudio, piattaforma::testoErroreCoreAudio(operazione, codice));
  e.operazione_ = std::move(operazione);
  e.codice_ = codice;
  return e;
}
MicrofonoAUHAL::Errore MicrofonoAUHAL::Errore::formato(double frequenza) {
  Errore e(Caso::formato, fondamenta::tr("Formato del microfono non gestito (") + conFrazione(frequenza) + " Hz).");
  e.frequenza_ = frequenza;
  return e;
}
MicrofonoAUHAL::Errore MicrofonoAUHAL::Errore::nessunMicrofono() {
  return Errore(Caso::nessunMicrofono, fondamenta::tr("Nessun microfono collegato."));
}
MicrofonoAUHAL::Errore MicrofonoAUHAL::Errore::giaInCorso() {
  return Errore(Caso::giaInCorso, fondamenta::tr("Il microfono sta già registrando."));
}

// All the state of the capture; touched only on the queue, except the two
// settings behind their own locks.
class MicrofonoAUHAL::Interno : public std::enable_shared_from_this<Interno> {
 public:
  Interno(fondamenta::Seriale& coda, std::shared_ptr<piattaforma::SistemaAudio> sistema,
          std::optional<std::string> preferito, bool integrato, bool tieneAudio)
      : coda_(coda),
        sistema_(std::move(sistema)),
        preferito_(std::move(preferito)),
        integrato_(integrato),
        tieneAudio_(tieneAudio) {}

  fondamenta::Seriale& coda_;
  std::shared_ptr<piattaforma::SistemaAudio> sistema_;
  fondamenta::Protetto<std::optional<std::string>> preferito_;
  fondamenta::Protetto<bool> integrato_;
  const bool tieneAudio_;

  std::unique_ptr<piattaforma::UnitaIngresso> unita_;
  std::shared_ptr<Consegna> consegna_;  // of the current unit
  std::vector<float> fetta_;            // one slice read back from the ring
  std::uint64_t persi_ = 0;             // samples lost in this recording
  std::uint64_t giro_ = 0;              // of the recording: a late look of an older one is ignored
  std::optional<fondamenta::ServizioTempo::Id> sguardo_;
  // The queue for the timer's thread; emptied when the capture ends, so a timer
  // firing just then posts nowhere.
  std::shared_ptr<fondamenta::Protetto<fondamenta::Seriale*>> porta_ =
      std::make_shared<fondamenta::Protetto<fondamenta::Seriale*>>(&coda_);

  // While recording: takes what the ring holds every kSecondiSveglia.
  void programmaSguardo() {
    sguardo_ =
        fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + fondamenta::daSecondi(kSecondiSveglia),
                                              [porta = porta_, debole = weak_from_this(), giro = giro_] {
                                                porta->con([&](fondamenta::Seriale* coda) {
                                                  if (!coda) return;
                                                  coda->accoda([debole, giro] {
                                                    auto io = debole.lock();
                                                    if (!io || giro != io->giro_ || !io->registrando_) return;
                                                    io->svuota();
                                                    io->programmaSguardo();
                                                  });
                                                });
                                              });
  }
  void annullaSguardo() {
    if (sguardo_) fondamenta::servizioTempo().annulla(*sguardo_);
    sguardo_.reset();
  }
  std::uint64_t generazione_ = 0;  // of the current unit: late notices of older ones are ignored
  std::optional<DispositivoAudio> dispositivo_;
  double frequenza_ = 0;
  std::shared_ptr<Convertitore> convertitore_;
  bool registrando_ = false;
  std::vector<float> audio_;
  std::optional<fondamenta::Uscita<std::vector<float>>> continuazione_;
  std::vector<std::string> note_;
  bool muto_ = false;
  bool daRipreparare_ = false;
  RilevatoreZeri zeri_;
  int recuperi_ = 0;        // in this recording
  bool inRecupero_ = false;  // the silent unit's leftovers are dropped, not delivered
  std::optional<std::uint64_t> ascoltatore_;
  bool persa_ = false;  // the unit went with its device or server and is not rebuilt yet

  void registraAscoltatore() {
    ascoltatore_ = sistema_->ascolta(coda_, [debole = weak_from_this()] {
      if (auto io = debole.lock()) io->dispositiviCambiati();
    });
  }

  void dispositiviCambiati() {
    // Without a unit nothing is opened, unless one was lost and not rebuilt: the
    // notice may be its device, or the sound server, coming back.
    if (!unita_ && !persa_) return;
    if (registrando_) {
      daRipreparare_ = true;
      return;
    }
    ripreparaOSegna(false);
  }

  // Rebuilds now; when that fails, the next start (or end) tries again.
  void ripreparaOSegna(bool forza) {
    try {
      prepara(forza);
    } catch (const Errore& e) {
      registroMicrofonoAUHAL.avviso("microfono non ripreparato: {}", e.descrizione());
      daRipreparare_ = true;
    }
  }

  void prepara(bool forza) {
    auto lista = Dispositivi::ingressi(*sistema_);
    auto predefinito = Dispositivi::ingressoPredefinito(*sistema_);
    auto preferito = preferito_.con([](const auto& v) { return v; });
    bool integrato = integrato_.con([](bool v) { return v; });
    auto scelto = Dispositivi::scegli(lista, predefinito, preferito, integrato);
    if (!scelto) {
      if (unita_) persa_ = true;
      smonta();
      throw Errore::nessunMicrofono();
    }
    double corrente = Dispositivi::frequenzaNominale(*sistema_, scelto->id).value_or(scelto->frequenza);
    if (!forza && unita_ && dispositivo_ && dispositivo_->id == scelto->id && dispositivo_->uid == scelto->uid &&
        corrente == frequenza_)
      return;
    smonta();
    monta(*scelto);
  }

  void smonta() {
    if (!unita_) return;
    unita_->ferma();
    unita_.reset();  // closes it: no callback after this
    svuota();
    consegna_.reset();
  }

  // Takes every slice the audio thread wrote: converted and delivered while
  // recording, dropped otherwise.
  void svuota() {
    if (!consegna_) return;
    auto tenuta = consegna_;  // a recovery replaces the unit mid-loop
    auto& c = *tenuta;
    c.svegliata.store(false, std::memory_order_release);
    std::uint32_t n = 0;
    while (c.fette.leggi(&n, 1) == 1) {
      fetta_.resize(n);
      c.campioni.leggi(fetta_.data(), n);
      if (!registrando_ || n == 0 || inRecupero_ || tenuta != consegna_) continue;
      // A unit being taken down (device lost) delivers what it had: no recovery then.
      if (unita_ && zeri_.pieno(fetta_.data(), n)) {
        recupera();
        continue;
      }
      if (convertitore_) consegna(convertitore_->converti(fetta_));
    }
    auto persi = c.persi.exchange(0, std::memory_order_relaxed);
    if (registrando_) persi_ += persi;
  }

  void monta(const DispositivoAudio& d) {
    const auto generazione = ++generazione_;
    auto* coda = &coda_;
    std::weak_ptr<Interno> debole = weak_from_this();
    auto consegna = std::make_shared<Consegna>(d.frequenza);
    // The real-time path: copy the slice into the ring, nothing else; past the
    // mark, one wake for the queue. The wake holds a bare pointer, small enough
    // to be stored without allocating; the owner keeps this alive past the last
    // wake (see the destructor).
    piattaforma::RiceviCampioni ricevi = [coda, io = this, consegna](const float* campioni, std::size_t n) {
      if (n > piattaforma::SistemaAudio::kCampioniMassimi || !campioni || n == 0) return;
      if (consegna->scrivi(campioni, n)) coda->accoda([io] { io->svuota(); });
    };
    piattaforma::GuastoCattura guasto = [coda, debole, generazione](std::int32_t codice) {
      coda->accoda([debole, generazione, codice] {
        if (auto io = debole.lock()) io->guasto(generazione, codice);
      });
    };
    piattaforma::Sorgente sorgente{d.id, d.uid, d.nome, d.trasporto, d.canaliIngresso, d.frequenza};
    std::unique_ptr<piattaforma::UnitaIngresso> unita;
    try {
      unita = sistema_->apri(sorgente, std::move(ricevi), std::move(guasto));
    } catch (const piattaforma::ErroreAudio& e) {
      throw Errore::coreAudio(e.operazione(), e.codice());
    }
    double frequenza = unita->frequenza();
    if (!(frequenza > 0)) {
      auto nominale = Dispositivi::frequenzaNominale(*sistema_, d.id);
      if (!nominale) throw Errore::formato(0);
      frequenza = *nominale;
    }
    auto convertitore = Convertitore::crea(frequenza);
    if (!convertitore) throw Errore::formato(frequenza);
    unita_ = std::move(unita);
    persa_ = false;
    consegna_ = std::move(consegna);
    fetta_.reserve(piattaforma::SistemaAudio::kCampioniMassimi);
    dispositivo_ = d;
    frequenza_ = frequenza;
    convertitore_ = std::move(convertitore);
    zeri_ = RilevatoreZeri::per(frequenza);
    registroMicrofonoAUHAL.info("microfono pronto: {}, {} Hz", d.nome, static_cast<long>(frequenza));
  }

  fondamenta::Flusso<std::vector<float>> avvia() {
    if (registrando_) throw Errore::giaInCorso();
    if (daRipreparare_ || !unita_) {
      prepara(daRipreparare_);
      daRipreparare_ = false;
    } else if (dispositivo_) {
      auto nominale = Dispositivi::frequenzaNominale(*sistema_, dispositivo_->id);
      if (nominale && *nominale != frequenza_) prepara(true);
    }
    if (!unita_) throw Errore::nessunMicrofono();
    auto [flusso, uscita] = fondamenta::creaFlusso<std::vector<float>>(fondamenta::Politica::illimitata());
    continuazione_ = uscita;
    audio_.clear();
    if (tieneAudio_) audio_.reserve(kAudioRiservato);
    note_.clear();
    muto_ = false;
    zeri_.azzera();
    recuperi_ = 0;
    svuota();  // the unit is stopped: whatever is left belongs to no recording
    persi_ = 0;
    if (convertitore_) convertitore_->azzera();
    registrando_ = true;
    ++giro_;
    if (auto stato = unita_->avvia()) {
      registrando_ = false;
      chiudiFlusso();
      throw Errore::coreAudio("AudioOutputUnitStart", stato);
    }
    programmaSguardo();
    return std::move(flusso);
  }

  void consegna(std::vector<float> blocco) {
    if (blocco.empty()) return;
    if (tieneAudio_) audio_.insert(audio_.end(), blocco.begin(), blocco.end());
    if (continuazione_) continuazione_->invia(std::move(blocco));
  }

  // Half a second of nothing but zeros at the opening of a recording: the capture
  // is rebuilt and started again on the same stream, the second time on the
  // built-in microphone when that is another device; a third run declares the
  // microphone mute. The rebuild lasts for this recording only.
  void recupera() {
    ++recuperi_;
    if (recuperi_ > 2 || !dispositivo_) {
      if (!muto_) {
        muto_ = true;
        note_.push_back(fondamenta::tr("microfono muto: solo zeri anche dopo il recupero"));
        if (primaVoltaMuto(dispositivo_ ? dispositivo_->uid : std::string{}))
          registroMicrofonoAUHAL.avviso("microfono muto anche dopo il recupero");
        else
          registroMicrofonoAUHAL.info("microfono muto anche dopo il recupero");
      }
      return;
    }
    DispositivoAudio candidato = *dispositivo_;
    if (recuperi_ == 2) {
      for (auto& d : Dispositivi::ingressi(*sistema_))
        if (d.integrato()) {
          if (d.uid != candidato.uid) candidato = d;
          break;
        }
    }
    inRecupero_ = true;
    smonta();
    inRecupero_ = false;
    try {
      monta(candidato);
      auto nota = fondamenta::tr("microfono a zero: AUHAL ricreato su ") + candidato.nome;
      if (auto stato = unita_->avvia()) nota += fondamenta::tr(" (avvio non riuscito: ") + std::to_string(stato) + ")";
      note_.push_back(std::move(nota));
      registroMicrofonoAUHAL.notice("microfono a zero: AUHAL ricreato (tentativo {})", recuperi_);
    } catch (const Errore& e) {
      muto_ = true;
      note_.push_back(fondamenta::tr("recupero del microfono non riuscito: ") + e.descrizione());
    }
    daRipreparare_ = true;
  }

  // The capture died under us (source gone, server gone). While recording, what
  // was recorded stays, the recording stays open until its owner ends it, and the
  // end rebuilds; while idle it is rebuilt at once on what the choice gives now.
  void guasto(std::uint64_t generazione, std::int32_t codice) {
    if (generazione != generazione_ || !unita_) return;
    auto testo = Errore::coreAudio("AudioUnitRender", codice).descrizione();
    registroMicrofonoAUHAL.errore("microfono perso: {}", testo);
    persa_ = true;
    smonta();
    if (registrando_) {
      note_.push_back(testo);
      daRipreparare_ = true;
      return;
    }
    ripreparaOSegna(true);
  }

  // Once the unit has stopped every slice is in the ring: take them now.
  void fermaUnita() {
    if (unita_) unita_->ferma();
    svuota();
  }

  Registrazione concludi() {
    if (!registrando_) return Registrazione{{}, dispositivo_, {}, false};
    svuota();
    if (convertitore_) consegna(convertitore_->svuota());
    if (persi_ > 0) {
      registroMicrofonoAUHAL.avviso("campioni persi: {}", persi_);
      note_.push_back(fondamenta::tr("campioni persi: ") + std::to_string(persi_));
    }
    Registrazione r{std::move(audio_), dispositivo_, std::move(note_), muto_};
    chiudi();
    return r;
  }

  void scarta() {
    if (!registrando_) return;
    if (convertitore_) convertitore_->azzera();
    chiudi();
  }

  void chiudi() {
    registrando_ = false;
    annullaSguardo();
    chiudiFlusso();
    audio_ = {};
    note_.clear();
    if (daRipreparare_) {
      daRipreparare_ = false;
      ripreparaOSegna(true);
    }
  }

  void chiudiFlusso() {
    if (continuazione_) continuazione_->fine();
    continuazione_.reset();
  }

  void termina() {
    if (ascoltatore_) sistema_->smettiDiAscoltare(*ascoltatore_);
    ascoltatore_.reset();
    persa_ = false;
    chiudiFlusso();
    registrando_ = false;
    annullaSguardo();
    porta_->con([](fondamenta::Seriale*& coda) { coda = nullptr; });
    smonta();
  }
};

MicrofonoAUHAL::MicrofonoAUHAL(std::shared_ptr<piattaforma::SistemaAudio> sistema, std::optional<std::string> preferito,
                               bool integrato, bool tieneAudio)
    : coda_(std::make_unique<fondamenta::Seriale>("it.morvale.velanto.audio")),
      interno_(std::make_shared<Interno>(*coda_, std::move(sistema), std::move(preferito), integrato, tieneAudio)) {
  coda_->esegui([i = interno_] { i->registraAscoltatore(); });
}

MicrofonoAUHAL::~MicrofonoAUHAL() {
  coda_->esegui([i = interno_] { i->termina(); });
  // Once termina has run no more wakes are posted, but one posted before it may
  // still be queued behind it: this job, queued last, keeps the capture alive
  // until that has run.
  coda_->accoda([i = interno_] {});
  interno_.reset();
  coda_.reset();  // runs what is still queued: those jobs find the capture gone
}

void MicrofonoAUHAL::impostaPreferito(std::optional<std::string> uid) {
  interno_->preferito_.con([&](auto& v) { v = std::move(uid); });
  coda_->accoda([debole = std::weak_ptr<Interno>(interno_)] {
    if (auto io = debole.lock()) io->daRipreparare_ = true;
  });
}

void MicrofonoAUHAL::impostaIntegrato(bool integrato) {
  interno_->integrato_.con([&](bool& v) { v = integrato; });
  coda_->accoda([debole = std::weak_ptr<Interno>(interno_)] {
    if (auto io = debole.lock()) io->daRipreparare_ = true;
  });
}

void MicrofonoAUHAL::prepara() {
  coda_->esegui([i = interno_] { i->prepara(false); });
}

fondamenta::Flusso<std::vector<float>> MicrofonoAUHAL::avvia() {
  return coda_->esegui([i = interno_] { return i->avvia(); });
}

MicrofonoAUHAL::Registrazione MicrofonoAUHAL::ferma() {
  coda_->esegui([i = interno_] { i->fermaUnita(); });
  // A second step: it runs after every block the audio thread posted before the stop.
  return coda_->esegui([i = interno_] { return i->concludi(); });
}

void MicrofonoAUHAL::annulla() {
  coda_->esegui([i = interno_] { i->fermaUnita(); });
  coda_->esegui([i = interno_] { i->scarta(); });
}

}  // namespace nucleo
