/*
 * Carries log records from Registro to one process-wide destination: the journal, standard error,
 * memory or whatever was installed. A record is built in emetti, which picks the current
 * destination under a lock and writes outside it. Level filtering is left to each destination, so
 * the shared minimum affects them differently.
 */
#include "Fondamenta/Registro.hpp"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef VELANTO_JOURNALD
#include <systemd/sd-journal.h>
#endif

namespace fondamenta {

const char* nomeLivello(Livello l) {
  switch (l) {
    case Livello::debug: return "debug";
    case Livello::info: return "info";
    case Livello::notice: return "notice";
    case Livello::avviso: return "warning";
    case Livello::errore: return "error";
    case Livello::fault: return "fault";
  }
  return "?";
}

namespace {

// Unset or any value other than "debug" and "info" means notice. Atomic because
// impostaLivelloMinimo may change it while other threads are logging.
std::atomic<int> g_minimo{[] {
  const char* v = std::getenv("VELANTO_REGISTRO");
  if (v && std::strcmp(v, "debug") == 0) return static_cast<int>(Livello::debug);
  if (v && std::strcmp(v, "info") == 0) return static_cast<int>(Livello::info);
  return static_cast<int>(Livello::notice);
}()};

class ErroreStandard : public DestinazioneRegistro {
 public:
  void scrivi(const RigaRegistro& r) override {
    if (static_cast<int>(r.livello) < g_minimo.load()) return;
    std::string riga = fmt::format("velanto [{}] {}: {}\n", r.categoria, nomeLivello(r.livello), r.messaggio);
    // One write per record so lines from several threads do not interleave.
    [[maybe_unused]] auto n = ::write(2, riga.data(), riga.size());
  }
};

std::shared_ptr<DestinazioneRegistro> predefinita() {
#ifdef VELANTO_JOURNALD
  struct stat st {};
  // The variable counts by its presence, so even an empty value selects standard error.
  if (::stat("/run/systemd/journal/socket", &st) == 0 && std::getenv("VELANTO_REGISTRO_STDERR") == nullptr)
    return std::make_shared<GiornaleRegistro>();
#endif
  return std::make_shared<ErroreStandard>();
}

std::mutex g_mDest;
// Built on first use. Hold g_mDest while using the returned reference, since installing a
// destination reassigns it.
std::shared_ptr<DestinazioneRegistro>& destinazione() {
  static std::shared_ptr<DestinazioneRegistro> d = predefinita();
  return d;
}

}  // namespace

GiornaleRegistro::GiornaleRegistro(Invio invia) : invia_(std::move(invia)) {
#ifdef VELANTO_JOURNALD
  // A sender given by the caller is kept. In a build without journald the default stays empty, and
  // scrivi then drops the record.
  if (!invia_)
    invia_ = [](int priorita, const RigaRegistro& r) {
      // The texts are passed as "%s" arguments so that a percent sign in a message is not read as
      // a format; the null pointer ends the field list.
      sd_journal_send("MESSAGE=%s", r.messaggio.c_str(), "PRIORITY=%i", priorita, "SYSLOG_IDENTIFIER=velanto",
                      "VELANTO_SOTTOSISTEMA=%s", r.sottosistema.c_str(), "VELANTO_CATEGORIA=%s", r.categoria.c_str(),
                      nullptr);
    };
#endif
}

// Only debug is checked against the minimum: an info line is sent even when the minimum is notice.
void GiornaleRegistro::scrivi(const RigaRegistro& r) {
  // Debug lines can be many and detailed: kept only when someone asked for them.
  if (r.livello == Livello::debug && g_minimo.load() > static_cast<int>(Livello::debug)) return;
  if (!invia_) return;
  int priorita = LOG_INFO;
  switch (r.livello) {
    case Livello::debug: priorita = LOG_DEBUG; break;
    case Livello::info: priorita = LOG_INFO; break;
    case Livello::notice: priorita = LOG_NOTICE; break;
    case Livello::avviso: priorita = LOG_WARNING; break;
    case Livello::errore: priorita = LOG_ERR; break;
    case Livello::fault: priorita = LOG_CRIT; break;
  }
  invia_(priorita, r);
}

void MemoriaRegistro::scrivi(const RigaRegistro& r) {
  std::lock_guard l(m_);
  righe_.push_back(r);
}
std::vector<RigaRegistro> MemoriaRegistro::righe() const {
  std::lock_guard l(m_);
  // A copy made under the lock, so the caller can walk it while other threads keep writing.
  return righe_;
}
bool MemoriaRegistro::contiene(std::string_view f) const {
  std::lock_guard l(m_);
  for (auto& r : righe_)
    if (r.messaggio.find(f) != std::string::npos) return true;
  return false;
}
void MemoriaRegistro::svuota() {
  std::lock_guard l(m_);
  righe_.clear();
}

std::shared_ptr<DestinazioneRegistro> installaDestinazioneRegistro(std::shared_ptr<DestinazioneRegistro> d) {
  std::lock_guard l(g_mDest);
  auto vecchia = destinazione();
  // Null brings back the default, chosen afresh from the environment. The previous destination is
  // returned, so a caller can reinstall it later.
  destinazione() = d ? std::move(d) : predefinita();
  return vecchia;
}

void impostaLivelloMinimo(Livello l) { g_minimo.store(static_cast<int>(l)); }

void Registro::emetti(Livello livello, std::string messaggio) const {
  std::shared_ptr<DestinazioneRegistro> d;
  {
    std::lock_guard l(g_mDest);
    // Holding its own reference, this call can finish writing to a destination replaced meanwhile.
    // Several threads may be inside scrivi at once, so a destination must guard its own state, as
    // MemoriaRegistro does.
    d = destinazione();
  }
  d->scrivi(RigaRegistro{livello, sottosistema_, categoria_, std::move(messaggio)});
}

}  // namespace fondamenta
