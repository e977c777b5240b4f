/*
 * Captures the system's audio output and delivers it as converted mono samples. The monitor's
 * callbacks only copy data and queue blocks; the converter, the measurement and the receiver are
 * used on the serial queue coda_. There a buffer is mixed to mono, its real rate is measured
 * against the host time, and it passes through the converter to the receiver. A change of output
 * remounts the monitor and reads the format again, and a stop drains the converter before tearing
 * down.
 */
#include "Nucleo/Registrazione/CatturaSistema.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/Convertitore.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"

namespace nucleo {

namespace {

const fondamenta::Registro registroCatturaSistema("riunioni");

constexpr std::array<double, 11> kFrequenze{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};

}  // namespace

// Snaps a measured rate to the nearest listed one: 47100 becomes 48000. The strict comparison
// keeps the lower rate on a tie, so 46050 gives 44100.
double MisuraFrequenza::aggancia(double grezza) {
  double migliore = kFrequenze[0];
  for (double f : kFrequenze)
    if (std::abs(f - grezza) < std::abs(migliore - grezza)) migliore = f;
  return migliore;
}

// Returns a rate once three consecutive windows of at least 2 s agree, so after six seconds or
// more. The samples of the previous buffer are matched with the time up to this one: 480 samples
// at 1.00 s followed by a buffer at 1.01 s count as 480 in 0.01 s, or 48000 Hz.
std::optional<double> MisuraFrequenza::aggiungi(std::int64_t n, double t) {
  if (ultimo && t > ultimo->secondi && t - ultimo->secondi <= 0.25) {
    campioni += ultimo->campioni;
    secondi += t - ultimo->secondi;
    if (secondi >= 2.0) {
      const double f = aggancia(static_cast<double>(campioni) / secondi);
      campioni = 0;
      secondi = 0;
      if (uguali && uguali->frequenza == f) {
        if (++uguali->volte >= 3) {
          uguali.reset();
          ultimo = Ultimo{t, n};
          return f;
        }
      } else {
        uguali = Uguali{f, 1};
      }
    }
  } else {
    // First buffer, a gap above 0.25 s or a time that does not advance. The run of equal windows
    // starts over; the sums are kept, since neither the gap nor the samples before it were added
    // to them.
    uguali.reset();
  }
  ultimo = Ultimo{t, n};
  return std::nullopt;
}

// Mixes to mono by averaging the channels. No value means there was nothing to read; an empty
// vector means less than one whole frame. Interleaved data is taken from the last buffer alone: 16
// bytes on 2 channels are 4 values, hence 2 frames.
std::optional<std::vector<float>> campioniMono(const std::vector<BufferAudio>& buffer, int canali, bool separati) {
  if (buffer.empty()) return std::nullopt;
  if (!separati) {
    const auto& b = buffer.back();
    const std::size_t n = b.canali > 0 ? static_cast<std::size_t>(b.canali) : 1;
    if (!b.dati) return std::nullopt;
    const std::size_t valori = b.byte / 4;
    if (valori < n) return std::vector<float>{};
    const std::size_t fotogrammi = valori / n;
    std::vector<float> x(fotogrammi);
    for (std::size_t i = 0; i < fotogrammi; ++i) {
      float s = 0;
      for (std::size_t c = 0; c < n; ++c) s += b.dati[i * n + c];
      x[i] = s / static_cast<float>(n);
    }
    return x;
  }
  // Separate channels: the last canali buffers are used and the first of them fixes the length. A
  // longer one is cut, while a shorter or null one counts as silence where it has no data, because
  // the divisor stays the number of buffers used.
  const std::size_t usati = std::min(buffer.size(), static_cast<std::size_t>(std::max(canali, 0)));
  if (usati == 0) return std::nullopt;
  const auto primo = buffer.end() - static_cast<std::ptrdiff_t>(usati);
  const std::size_t lunghezza = primo->byte / 4;
  if (lunghezza < 1) return std::vector<float>{};
  std::vector<float> x(lunghezza, 0.0f);
  for (auto it = primo; it != buffer.end(); ++it) {
    if (!it->dati) continue;
    const std::size_t k = std::min(it->byte / 4, lunghezza);
    for (std::size_t i = 0; i < k; ++i) x[i] += it->dati[i];
  }
  if (usati > 1)
    for (auto& v : x) v /= static_cast<float>(usati);
  return x;
}

// Shows a status as four quoted characters when all its bytes are printable, from the highest
// down: 0x666d743f gives 'fmt?'. Otherwise it is the signed number, so -50 gives -50.
std::string descriviStato(std::int32_t stato) {
  const auto u = static_cast<std::uint32_t>(stato);
  std::string s;
  for (int i = 3; i >= 0; --i) {
    const auto c = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
    if (c < 32 || c > 126) return std::to_string(stato);
    s.push_back(static_cast<char>(c));
  }
  return "'" + s + "'";
}

CatturaSistema::Errore CatturaSistema::Errore::coreAudio(std::string passo, std::string dettaglio) {
  return Errore(Caso::coreAudio,
                fmt::format("{}{}{}{}{}", fondamenta::tr("Audio di sistema: "), passo, fondamenta::tr(" non riuscito ("),
                            dettaglio, ")."));
}

CatturaSistema::Errore CatturaSistema::Errore::formato() {
  return Errore(Caso::formato, fondamenta::tr("Audio di sistema in un formato che Velanto non sa leggere."));
}

CatturaSistema::CatturaSistema(std::unique_ptr<piattaforma::MonitorUscita> monitor)
    : coda_(std::make_unique<fondamenta::Seriale>("it.morvale.velanto.riunione.sistema")),
      monitor_(std::move(monitor)) {}

// Ownership by a shared_ptr is required: avvia hands weak_from_this to the callbacks, which drop
// everything when it is empty.
std::shared_ptr<CatturaSistema> CatturaSistema::crea(std::unique_ptr<piattaforma::MonitorUscita> monitor) {
  return std::shared_ptr<CatturaSistema>(new CatturaSistema(std::move(monitor)));
}

std::shared_ptr<CatturaSistema> CatturaSistema::crea() { return crea(piattaforma::creaMonitorUscitaPulse()); }

CatturaSistema::~CatturaSistema() {
  // Released while capturing: torn down without draining the converter.
  if (coda_->corrente()) {
    // The last reference may be one that a queued block obtained with lock, so the destructor can
    // already be on the queue; waiting there for another block would never end.
    smonta();
  } else {
    coda_->esegui([this] { smonta(); });
  }
}

// One capture per object: avviata_ is set before anything can fail, and neither ferma nor smonta
// clears it, so a later call does nothing.
void CatturaSistema::avvia(Consegna consegna) {
  coda_->esegui([this, &consegna] {
    if (avviata_) return;
    avviata_ = true;
    consegna_ = std::move(consegna);
    std::weak_ptr<CatturaSistema> debole = weak_from_this();
    auto ricevi = [debole](const float* dati, std::size_t n, int canali, std::optional<std::uint64_t> ospite) {
      auto s = debole.lock();
      if (!s) return;
      // The samples are copied because the block runs after the callback has returned. Here n
      // counts the values of all channels together, not frames. The block holds a weak reference,
      // so waiting buffers do not keep the capture alive.
      s->coda_->accoda([debole, v = std::vector<float>(dati, dati + n), canali, ospite] {
        if (auto s = debole.lock()) s->ricevi({BufferAudio{v.data(), v.size() * sizeof(float), canali}}, ospite);
      });
    };
    auto cambiata = [debole] {
      if (auto s = debole.lock())
        s->coda_->accoda([debole] {
          if (auto s = debole.lock()) s->uscitaCambiata();
        });
    };
    try {
      auto f = monitor_->avvia(std::move(ricevi), std::move(cambiata));
      montato_ = true;
      leggiFormato(f.frequenza, f.canali, false, f.frequenzaUscita);
    } catch (const piattaforma::ErroreMonitor& e) {
      smonta();
      throw Errore::coreAudio(e.passo(), e.dettaglio());
    } catch (const Errore&) {
      smonta();
      throw;
    } catch (const std::exception& e) {
      smonta();
      throw Errore::coreAudio("avvio", fondamenta::descrizioneDi(std::current_exception()));
    }
  });
}

void CatturaSistema::ferma() {
  // The monitor stops in a block of its own, so buffers it queued up to that point come before the
  // draining below.
  coda_->esegui([this] { monitor_->ferma(); });
  // Every buffer queued before the stop is handled before this block.
  coda_->esegui([this] {
    if (convertitore_) {
      auto coda = convertitore_->svuota();
      if (!coda.empty()) consegna(std::move(coda), std::nullopt);
    }
    // Has to follow the draining, since it clears both the converter and the receiver.
    smonta();
  });
}

// Can run more than once on an object, after a failed start or ferma and again from the
// destructor. Afterwards ricevi and uscitaCambiata return early if blocks are still queued.
void CatturaSistema::smonta() {
  if (monitor_) monitor_->ferma();
  montato_ = false;
  convertitore_.reset();
  consegna_ = nullptr;
}

void CatturaSistema::consegna(std::vector<float> x, std::optional<std::uint64_t> ospite) {
  if (consegna_) consegna_(std::move(x), ospite);
}

void CatturaSistema::cambiaConvertitore(std::shared_ptr<Convertitore> nuovo) {
  // The old converter's remaining samples go out before the switch, so the receiver gets the audio
  // in order. They carry no host time.
  if (convertitore_) {
    auto coda = convertitore_->svuota();
    if (!coda.empty()) consegna(std::move(coda), std::nullopt);
  }
  convertitore_ = std::move(nuovo);
}

void CatturaSistema::leggiFormato(double frequenza, int canali, bool separati, double frequenzaUscita) {
  // Written as a negation so that a NaN rate is refused too.
  if (!(frequenza > 0) || canali < 1) throw Errore::formato();
  frequenzaFormato_ = frequenza;
  // An unchanged format keeps the converter and the samples inside it. The comparison uses the
  // converter's own rate, so one rebuilt at a measured rate is replaced when the declared rate
  // differs.
  if (convertitore_ && convertitore_->frequenzaIngresso() == frequenza && canali_ == canali && separati_ == separati)
    return;
  auto nuovo = Convertitore::crea(frequenza);
  if (!nuovo) throw Errore::formato();
  cambiaConvertitore(std::move(nuovo));
  canali_ = canali;
  separati_ = separati;
  // Windows measured under the previous format say nothing about the new one.
  misura_ = MisuraFrequenza{};
  registroCatturaSistema.info("audio di sistema: tap a {:f} Hz, ricevuto a {:f} Hz, {} canali", frequenzaUscita, frequenza,
                 canali_);
}

void CatturaSistema::ricevi(const std::vector<BufferAudio>& buffer, std::optional<std::uint64_t> ospite) {
  ++giri_;
  if (!convertitore_ || !consegna_) return;
  auto mono = campioniMono(buffer, canali_, separati_);
  if (!mono) return;
  if (ospite) {
    const double t = static_cast<double>(*ospite) / 1e9;  // uptime nanoseconds: the ratio is 1
    if (auto r = misura_.aggiungi(static_cast<std::int64_t>(mono->size()), t)) {
      double c = convertitore_->frequenzaIngresso();
      // Only a large mismatch counts: 44100 against 48000 differs by about 8 % and is left alone,
      // 24000 against 48000 by 50 %.
      if (c > 0 && std::abs(*r - c) / c > 0.2) {
        try {
          // The declared format is tried first and restores the converter if it had moved away
          // from it. Only if the mismatch remains is the measured rate used.
          leggiFormato(frequenzaFormato_, canali_, separati_, frequenzaFormato_);
        } catch (const std::exception&) {
        }
        c = convertitore_ ? convertitore_->frequenzaIngresso() : 0;
        if (c > 0 && std::abs(*r - c) / c > 0.2) {
          if (auto nuovo = Convertitore::crea(*r)) {
            registroCatturaSistema.errore("audio di sistema: frequenza misurata {:f} Hz invece di {:f}: convertitore rifatto", *r, c);
            cambiaConvertitore(std::move(nuovo));
          }
        }
      }
    }
  }
  for (float v : *mono)
    if (v != 0.0f) {
      // One sample other than zero counts the whole buffer; a buffer of pure zeros adds nothing.
      sonori_ += static_cast<std::int64_t>(mono->size());
      break;
    }
  auto uscita = convertitore_->converti(*mono);
  if (!uscita.empty()) consegna(std::move(uscita), ospite);
}

void CatturaSistema::uscitaCambiata() {
  // A change queued before the teardown can run after it and must not mount the monitor again.
  if (!montato_) return;
  try {
    auto f = monitor_->rimonta();
    leggiFormato(f.frequenza, f.canali, false, f.frequenzaUscita);
    registroCatturaSistema.notice("audio di sistema: uscita cambiata, aggregate rimontato");
  } catch (const piattaforma::ErroreMonitor& e) {
    registroCatturaSistema.errore("audio di sistema: rimontaggio non riuscito: {}",
                     Errore::coreAudio(e.passo(), e.dettaglio()).descrizione());
  } catch (const std::exception&) {
    registroCatturaSistema.errore("audio di sistema: rimontaggio non riuscito: {}",
                     fondamenta::descrizioneDi(std::current_exception()));
  }
}

}  // namespace nucleo
