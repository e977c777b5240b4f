#include "NucleoVoci/DiarizzatoreIsolato.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include <stdexcept>

#include "Fondamenta/Asincrono.hpp"
#include "NucleoVoci/ProtocolloVoci.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"

namespace nucleo {

namespace protocollo = protocollo_voci;
using fondamenta::Compito;

namespace {

// The helper failed before its models were read (its folder, its network filter,
// its start): a new download would not help, so the hub road keeps the files.
class AiutanteNonPartito : public std::runtime_error, public sonetrakit::ModelCachePreservingError {
 public:
  using std::runtime_error::runtime_error;
  bool preservesModelCache() const override { return true; }
};

// Waiting on the helper: a slice in real time on its descriptor (the helper
// runs in real time), then a slice on the caller's clock, the only one the
// limits are counted on. A caller whose clock runs ahead of real time (a
// virtual one) still gives the helper a third of the limit in real time.
constexpr auto kFettaReale = std::chrono::milliseconds(50);
constexpr auto kFettaOrologio = std::chrono::milliseconds(150);

struct Scambio {
  std::optional<nlohmann::json> risposta;  // none: the helper closed its end or sent what is no reply
  bool scaduto = false;
};

// Sends `invio` and reads one reply, never blocking: a helper that reads
// nothing cannot hold the caller in a write either. Gives `scaduto` once
// `scadenza` passes on the caller's clock with no whole reply.
Compito<Scambio> scambia(int canale, protocollo::Invio invio, fondamenta::Istante scadenza) {
  std::array<std::string_view, 3> pezzi{invio.testa, invio.campioni, invio.coda};
  std::size_t pezzo = 0;
  std::string dati;
  for (;;) {
    while (pezzo < pezzi.size() && pezzi[pezzo].empty()) ++pezzo;
    const bool daMandare = pezzo < pezzi.size();
    pollfd p{canale, static_cast<short>(POLLIN | (daMandare ? POLLOUT : 0)), 0};
    const int pronti = ::poll(&p, 1, static_cast<int>(kFettaReale.count()));
    if (pronti < 0 && errno != EINTR) co_return Scambio{};
    bool avanti = false;
    if (pronti > 0 && daMandare && (p.revents & POLLOUT)) {
      const auto scritti = ::send(canale, pezzi[pezzo].data(), pezzi[pezzo].size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (scritti < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) co_return Scambio{};
      if (scritti > 0) {
        pezzi[pezzo].remove_prefix(static_cast<std::size_t>(scritti));
        avanti = true;
      }
    }
    if (pronti > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      char blocco[4096];
      const auto letti = ::recv(canale, blocco, sizeof blocco, MSG_DONTWAIT);
      if (letti == 0) co_return Scambio{};
      if (letti < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) co_return Scambio{};
      if (letti > 0) {
        dati.append(blocco, static_cast<std::size_t>(letti));
        nlohmann::json risposta;
        const auto raccolta = protocollo::raccogliRisposta(dati, risposta);
        // A reply before the whole request went breaks the protocol: the rest would be read as the next one.
        const bool mandato = std::all_of(pezzi.begin(), pezzi.end(), [](auto v) { return v.empty(); });
        if (raccolta == protocollo::Raccolta::intera) co_return mandato ? Scambio{std::move(risposta)} : Scambio{};
        if (raccolta == protocollo::Raccolta::guasta) co_return Scambio{};
        avanti = true;
      }
    }
    if (fondamenta::orologio().adesso() >= scadenza) co_return Scambio{std::nullopt, true};
    if (!avanti && !co_await fondamenta::dormi(kFettaOrologio)) throw fondamenta::Annullato{};
  }
}

// Holds the turn taken until the job ends, whichever way.
struct InTurno {
  fondamenta::LucchettoFifo& turno;
  ~InTurno() { turno.rilascia(); }
};

}  // namespace

DiarizzatoreIsolato::DiarizzatoreIsolato(std::filesystem::path aiutante, std::filesystem::path runtime,
                                         sonetrakit::OfflineDiarizerConfig configurazione,
                                         std::chrono::nanoseconds limiteAvvio,
                                         std::chrono::nanoseconds limiteRichiesta)
    : aiutante_(std::move(aiutante)),
      runtime_(std::move(runtime)),
      configurazione_(std::move(configurazione)),
      limiteAvvio_(limiteAvvio),
      limiteRichiesta_(limiteRichiesta) {}

std::chrono::nanoseconds DiarizzatoreIsolato::limitePer(std::chrono::nanoseconds base, std::size_t campioni) {
  return base + std::chrono::nanoseconds(static_cast<std::int64_t>(campioni) * 1'000'000'000 / 16000);
}

DiarizzatoreIsolato::~DiarizzatoreIsolato() {
  std::lock_guard l(m_);
  ferma();
}

std::filesystem::path DiarizzatoreIsolato::aiutantePredefinito() {
  std::error_code e;
  const auto cartella = std::filesystem::read_symlink("/proc/self/exe", e).parent_path();
  const auto costruzione = cartella.parent_path() / "NucleoVoci" / "velanto-voci";
  if (std::filesystem::exists(costruzione, e)) return costruzione;
  return cartella.parent_path() / "libexec" / "velanto" / "velanto-voci";
}

VociSonetrakit::Fabbrica DiarizzatoreIsolato::fabbrica(std::filesystem::path aiutante) {
  return [aiutante](const sonetrakit::OfflineDiarizerConfig& c) -> std::unique_ptr<DiarizzatoreOffline> {
    return std::make_unique<DiarizzatoreIsolato>(aiutante, piattaforma::mlcore::Model::runtimeLibraryPath(), c);
  };
}

// Closes our end (the helper reads its end's close and leaves) and asks it to go.
void DiarizzatoreIsolato::ferma(bool uccidi) {
  if (canale_ >= 0) ::close(canale_);
  canale_ = -1;
  if (processo_ && !processo_->uscita()) {
    if (uccidi) processo_->segnalaGruppo(SIGKILL);
    else processo_->segnala(SIGTERM);
  }
  processo_.reset();
}

Compito<void> DiarizzatoreIsolato::prepareModels(std::filesystem::path cartella) {
  co_await fondamenta::passaA(fondamenta::sfondo());
  auto prendi = turno_.prendi();
  co_await std::move(prendi);
  InTurno inTurno{turno_};
  // Models the user placed in the folder carry no download's revision marker,
  // which the hub road would fetch them again for: they go to the helper as they are.
  if (VociSonetrakit::presentiIn(cartella)) {
    auto avvio = avvia(cartella);
    co_await std::move(avvio);
    co_return;
  }
  // The package's hub road (the hub it resolves, the Linux-form gate, its
  // recovery), with the helper's start as the load: the runtime is loaded there
  // only, and a download it cannot load is deleted and fetched once more. Its
  // refusal (no Linux form on the hub) passes unchanged to the caller.
  sonetrakit::HubModelCacheAccess accesso(sonetrakit::DownloadConfig::defaults());
  const auto& file = VociSonetrakit::fileModelli();
  sonetrakit::NameSet nomi(file.begin(), file.end());
  sonetrakit::ModelHub::Loader<void> carica = [this, &accesso, cartella]() { return avviaVerificato(accesso, cartella); };
  auto prepara = sonetrakit::ModelHub::loadWithRecovery<void>(accesso, sonetrakit::Repo::diarizer, cartella,
                                                              std::move(nomi), std::string("offline"), carica);
  co_await std::move(prepara);
}

// The bundles' files checked here (a missing one is the cache's fault), then loaded in the helper.
Compito<void> DiarizzatoreIsolato::avviaVerificato(sonetrakit::ModelCacheAccess& accesso,
                                                   std::filesystem::path cartella) {
  for (const auto& f : VociSonetrakit::fileModelli())
    accesso.validateModel(cartella / VociSonetrakit::kSottocartella / f, f);
  auto avvio = avvia(cartella);
  co_await std::move(avvio);
}

Compito<void> DiarizzatoreIsolato::avvia(std::filesystem::path cartella) {
  {
    // The helper of earlier models goes before another loads them.
    std::lock_guard l(m_);
    ferma();
  }
  int coppia[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, coppia) != 0)
    throw std::runtime_error("velanto-voci: coppia di socket non creata");
  piattaforma::LancioProcesso lancio;
  // Started in the models folder: a loader that searches the working folder (an
  // empty entry in a build tree's library path) finds only our files there.
  lancio.eseguibile = "/usr/bin/env";
  lancio.argomenti = {
      "-C",        cartella.string(), "--",         aiutante_.string(),
      "--modelli", cartella.string(), "--cartella", cartella.string(),
      "--runtime", runtime_.string(), "--soglia",   fmt::format("{}", configurazione_.clustering.threshold)};
  lancio.ambiente = {{"PATH", "/usr/bin:/bin"}};
  lancio.ereditati = {coppia[1]};
  lancio.gruppoProprio = true;
  std::shared_ptr<piattaforma::ProcessoFiglio> processo;
  try {
    processo = piattaforma::ProcessoFiglio::lancia(std::move(lancio));
  } catch (...) {
    ::close(coppia[0]);
    ::close(coppia[1]);
    throw;
  }
  ::close(coppia[1]);
  const int canale = coppia[0];
  std::optional<nlohmann::json> pronto;
  std::exception_ptr errore;
  try {
    auto attesa = scambia(canale, {}, fondamenta::orologio().adesso() + limiteAvvio_);
    auto scambio = co_await std::move(attesa);
    if (scambio.scaduto)
      throw AiutanteNonPartito(fmt::format(
          "velanto-voci: il processo delle voci non ha risposto entro {} secondi dall'avvio ed è stato fermato",
          std::chrono::ceil<std::chrono::seconds>(limiteAvvio_).count()));
    pronto = std::move(scambio.risposta);
  } catch (...) {
    errore = std::current_exception();
  }
  if (errore || !pronto || !pronto->value("pronto", false)) {
    // Whatever it is doing, it and what it started go.
    ::close(canale);
    processo->segnalaGruppo(SIGKILL);
    if (errore) std::rethrow_exception(errore);
    const std::string motivo =
        "velanto-voci: modelli non caricati: " +
        (pronto ? pronto->value("errore", std::string("risposta inattesa")) : std::string("uscito"));
    // The platform's refusal keeps its code: the recogniser tells the user why.
    if (pronto && pronto->contains("codice") && pronto->at("codice").is_number_integer())
      throw piattaforma::mlcore::DomainError(piattaforma::mlcore::kDomain, pronto->at("codice").get<int>(), motivo);
    // Only models it could not load count against the downloaded files.
    if (pronto && pronto->value("modelli", false)) throw std::runtime_error(motivo);
    throw AiutanteNonPartito(motivo);
  }
  std::lock_guard l(m_);
  ferma();
  processo_ = std::move(processo);
  canale_ = canale;
  cartella_ = cartella;
}

Compito<nlohmann::json> DiarizzatoreIsolato::chiedi(char tipo,
                                                    std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente,
                                                    std::vector<std::pair<double, double>> tratti) {
  co_await fondamenta::passaA(fondamenta::sfondo());
  protocollo::Richiesta r;
  r.tipo = tipo;
  r.campioni.resize(static_cast<std::size_t>(sorgente->sampleCount()));
  sorgente->copySamples(r.campioni.data(), 0, sorgente->sampleCount());
  r.tratti = std::move(tratti);
  const auto limite = limitePer(limiteRichiesta_, r.campioni.size());
  auto prendi = turno_.prendi();
  co_await std::move(prendi);
  InTurno inTurno{turno_};
  std::optional<std::filesystem::path> cartella;
  int canale = -1;
  {
    std::lock_guard l(m_);
    cartella = cartella_;
    canale = canale_;
  }
  if (!cartella) throw std::runtime_error("velanto-voci: modelli non preparati");
  if (canale < 0) {
    // The helper went (it hung, crashed or left): a fresh one on the same models.
    auto avvio = avvia(*cartella);
    co_await std::move(avvio);
    std::lock_guard l(m_);
    canale = canale_;
  }
  // Whatever the helper is doing when its answer does not come (it hangs, or the
  // request was cancelled half-sent), it and what it started go: the pair would
  // be out of step, and a helper that hangs would hold every later request. The
  // next request starts it again.
  Scambio scambio;
  try {
    auto attesa = scambia(canale, protocollo::inByte(r), fondamenta::orologio().adesso() + limite);
    scambio = co_await std::move(attesa);
  } catch (...) {
    std::lock_guard l(m_);
    ferma(true);
    throw;
  }
  if (!scambio.risposta) {
    {
      std::lock_guard l(m_);
      ferma(true);
    }
    if (scambio.scaduto)
      throw std::runtime_error(
          fmt::format("velanto-voci: il processo delle voci non ha risposto entro {} secondi alla richiesta ed è "
                      "stato fermato",
                      std::chrono::ceil<std::chrono::seconds>(limite).count()));
    throw std::runtime_error("velanto-voci: il processo delle voci non risponde");
  }
  if (scambio.risposta->contains("errore"))
    throw std::runtime_error("velanto-voci: " + scambio.risposta->at("errore").get<std::string>());
  co_return std::move(*scambio.risposta);
}

Compito<sonetrakit::DiarizationResult> DiarizzatoreIsolato::diarize(
    std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente) {
  auto richiesta = chiedi('D', std::move(sorgente), {});
  co_return protocollo::inRisultato(co_await std::move(richiesta));
}

Compito<std::vector<std::vector<float>>> DiarizzatoreIsolato::embedSpans(
    std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente, std::vector<std::pair<double, double>> tratti) {
  auto richiesta = chiedi('E', std::move(sorgente), std::move(tratti));
  const auto risposta = co_await std::move(richiesta);
  co_return risposta.at("impronte").get<std::vector<std::vector<float>>>();
}

}  // namespace nucleo
