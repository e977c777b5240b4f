// The libcurl engine behind every session: one multi handle driven by one job
// that owns a serial queue's thread. Callers hand transfers over through a
// locked inbox and wake the multi handle; results go back through each
// transfer's continuation, which resumes the caller on its own executor.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Processi/Descrittori.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace piattaforma {

namespace {

const fondamenta::Registro& registroSessioneCurl() {
  static const fondamenta::Registro r("rete");
  return r;
}

// What the engine hands back. The error travels as a value and is thrown on the
// waiter's own thread: an exception object shared across threads would be
// released on the engine's thread while the waiter may still be reading it.
struct Esito {
  std::optional<RispostaRete> risposta;
  std::optional<ErroreRete> errore;
};

// A download's own state: the file, its counters and the watchdog's window.
// Touched only by the engine's thread, except `stallato`, read by the progress
// callback on that same thread.
struct Scarico {
  RichiestaScaricamento r;
  int fd = -1;
  std::int64_t offset = 0;         // bytes in the file before this answer's body
  std::int64_t scritti = 0;        // bytes of this attempt written
  std::int64_t totale = -1;
  int erroreScrittura = 0;
  bool oltreMassimo = false;
  bool stallato = false;
  fondamenta::Istante prossimoControllo;
  std::int64_t scrittiAInizioFinestra = 0;

  bool sorvegliato() const { return r.minimoPerFinestra > 0 && r.finestra > fondamenta::Durata::zero(); }
  void chiudi() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Trasferimento {
  RichiestaRete richiesta;
  std::unique_ptr<Scarico> scarico;
  bool seguiReindirizzamenti = false;
  std::string origineAutorizzata;  // host:port the Authorization header may go to
  int salti = 0;
  std::string proxy;
  std::string senzaProxy;
  long secondiAttesa = 15;
  std::size_t massimoCorpo = 0;
  std::optional<fondamenta::Continuazione<Esito>> continuazione;
  std::atomic<bool> annullato{false};

  // Touched only by the engine's thread.
  CURL* easy = nullptr;
  curl_slist* lista = nullptr;
  RispostaRete risposta;
  bool oltreMassimo = false;
  bool concluso = false;
};

ErroreRete::Tipo classifica(CURLcode c) {
  using T = ErroreRete::Tipo;
  switch (c) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return T::nonRaggiungibile;
    case CURLE_OPERATION_TIMEDOUT: return T::tempoScaduto;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: return T::rispostaNonHTTP;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING: return T::interrotta;
    case CURLE_URL_MALFORMAT: return T::urlNonValida;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return T::sicurezza;
    default: return T::altro;
  }
}

// Whether writing `n` more bytes leaves the room the download must keep free on
// its file's file system (what an unprivileged writer may use). A file system
// that cannot say is not held back here: a full one fails the write itself.
bool rimaneSpazio(const Scarico& d, size_t n) {
  if (d.r.liberoMinimo < 0) return true;
  struct statvfs s {};
  if (::fstatvfs(d.fd, &s) != 0) return true;
  const auto blocchi = static_cast<unsigned long long>(s.f_bavail);
  const auto misura = static_cast<unsigned long long>(s.f_frsize);
  const auto libero = misura && blocchi > ULLONG_MAX / misura ? ULLONG_MAX : blocchi * misura;
  return libero >= n && libero - n >= static_cast<unsigned long long>(d.r.liberoMinimo);
}

// Gets the body after decoding, so a small compressed answer that expands is
// counted at its real size. Returning less than n makes libcurl end the transfer.
size_t scriviCorpo(char* dati, size_t, size_t n, void* utente) {
  auto* t = static_cast<Trasferimento*>(utente);
  if (auto* d = t->scarico.get(); d && d->fd >= 0) {
    if (d->r.massimo >= 0 && d->offset + d->scritti + static_cast<std::int64_t>(n) > d->r.massimo) {
      d->oltreMassimo = true;
      return 0;
    }
    if (!rimaneSpazio(*d, n)) {
      d->erroreScrittura = ENOSPC;
      return 0;
    }
    for (size_t fatto = 0; fatto < n;) {
      auto k = ::write(d->fd, dati + fatto, n - fatto);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        d->erroreScrittura = k < 0 ? errno : EIO;
        return 0;
      }
      fatto += static_cast<size_t>(k);
    }
    d->scritti += static_cast<std::int64_t>(n);
    if (d->r.progresso) d->r.progresso(d->offset + d->scritti, d->totale);
    return n;
  }
  // A download's error answer keeps only what fits under the cap.
  if (t->scarico) {
    auto spazio = t->massimoCorpo - std::min(t->massimoCorpo, t->risposta.corpo.size());
    t->risposta.corpo.append(dati, std::min(n, spazio));
    return n;
  }
  if (n > t->massimoCorpo - t->risposta.corpo.size()) {
    t->oltreMassimo = true;
    return 0;
  }
  t->risposta.corpo.append(dati, n);
  return n;
}

int kibi(std::size_t byte) { return static_cast<int>(std::min<std::size_t>(byte / 1024, INT_MAX)); }

bool reindirizzamento(long stato) { return stato >= 300 && stato <= 399 && stato != 304; }

// The whole file size an answer announces: after the last "/" of Content-Range,
// else the body's length past the bytes already on disk.
std::int64_t totaleAtteso(const Trasferimento& t, std::int64_t offset) {
  if (auto cr = t.risposta.intestazione("Content-Range")) {
    auto barra = cr->rfind('/');
    if (barra != std::string::npos) {
      try {
        std::size_t letti = 0;
        auto v = std::stoll(cr->substr(barra + 1), &letti);
        if (letti == cr->size() - barra - 1) return v;
      } catch (...) {
      }
    }
  }
  curl_off_t lunghezza = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &lunghezza);
  return lunghezza >= 0 ? lunghezza + offset : -1;
}

// The headers of one answer are complete: a 2xx answer of a download opens its
// file (206 at its end, any other 2xx emptied). False stops the transfer.
bool fineIntestazioni(Trasferimento& t) {
  auto& d = *t.scarico;
  long stato = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &stato);
  if (stato < 200 || (stato >= 300 && stato <= 399)) return true;  // 1xx, or a hop of a redirect
  t.risposta.stato = static_cast<int>(stato);
  if (stato <= 299) {
    d.chiudi();
    d.offset = stato == 206 ? d.r.ripresaDa : 0;
    d.totale = totaleAtteso(t, d.offset);
    // Refused before the file is touched: a 200 would empty a partial that may still resume.
    if (d.r.massimo >= 0 && d.totale > d.r.massimo) {
      d.oltreMassimo = true;
      return false;
    }
    // A link planted where the file goes is never written through (nor is a FIFO waited on).
    int flag = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (stato == 206 ? O_APPEND : O_TRUNC);
    d.fd = ::open(d.r.destinazione.c_str(), flag, 0644);
    if (d.fd < 0) {
      d.erroreScrittura = errno;
      return false;
    }

    d.scrittiAInizioFinestra = d.scritti;
  }
  if (d.r.allaRisposta) d.r.allaRisposta(RispostaRete{t.risposta.stato, t.risposta.intestazioni, {}});
  return true;
}

size_t scriviIntestazione(char* dati, size_t, size_t n, void* utente) {
  auto* t = static_cast<Trasferimento*>(utente);
  std::string_view riga(dati, n);
  while (!riga.empty() && (riga.back() == '\r' || riga.back() == '\n')) riga.remove_suffix(1);
  if (riga.empty() && t->scarico) return fineIntestazioni(*t) ? n : 0;
  if (riga.starts_with("HTTP/")) {
    t->risposta.intestazioni.clear();  // a new answer (redirect, 100 Continue) starts
    return n;
  }
  auto due = riga.find(':');
  if (due == std::string_view::npos) return n;
  auto valore = riga.substr(due + 1);
  while (!valore.empty() && (valore.front() == ' ' || valore.front() == '\t')) valore.remove_prefix(1);
  while (!valore.empty() && (valore.back() == ' ' || valore.back() == '\t')) valore.remove_suffix(1);
  t->risposta.intestazioni.emplace_back(std::string(riga.substr(0, due)), std::string(valore));
  return n;
}

// Called by libcurl through every transfer, data or not: a download the watchdog
// judged stalled, or whose task was cancelled, ends here.
int infoTrasferimento(void* utente, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Trasferimento*>(utente);
  return (t->annullato || (t->scarico && t->scarico->stallato)) ? 1 : 0;
}

class MotoreCurl {
 public:
  MotoreCurl() : coda_("velanto.rete") {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Its wake-up socket pair is opened without close-on-exec.
    conChiusuraAllEsecuzione([this] { multi_ = curl_multi_init(); });
    coda_.accoda([this] { ciclo(); });
  }

  ~MotoreCurl() {
    // Woken inside the lock the loop reads its flag under: once the loop sees the
    // flag this call has returned, so its clean-up never closes the wake-up pair
    // or frees the handle while the wake-up still writes to them.
    std::lock_guard l(m_);
    fermo_ = true;
    curl_multi_wakeup(multi_);
    // The queue's destructor joins its thread once the loop has returned.
  }

  void aggiungi(std::shared_ptr<Trasferimento> t) {
    {
      std::lock_guard l(m_);
      arrivi_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
  }

  void annulla(std::shared_ptr<Trasferimento> t) {
    t->annullato = true;
    {
      std::lock_guard l(m_);
      annullamenti_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  void ciclo() {
    for (;;) {
      std::deque<std::shared_ptr<Trasferimento>> nuovi, via;
      bool fermo;
      {
        std::lock_guard l(m_);
        nuovi.swap(arrivi_);
        via.swap(annullamenti_);
        fermo = fermo_;
      }
      for (auto& t : nuovi) avvia(std::move(t));
      // A transfer not yet started sees its flag when it arrives.
      for (auto& t : via)
        if (std::find(attivi_.begin(), attivi_.end(), t) != attivi_.end())
          fallisci(t, ErroreRete(ErroreRete::Tipo::annullata, 0));
      if (fermo) break;
      int inCorso = 0;
      curl_multi_perform(multi_, &inCorso);
      int restanti = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &restanti)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* privato = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &privato);
        auto it = std::find_if(attivi_.begin(), attivi_.end(), [&](const auto& p) { return p.get() == privato; });
        if (it == attivi_.end()) continue;
        auto t = *it;
        if (t->scarico) {
          concludiScarico(t, msg->data.result);
          continue;
        }
        if (t->oltreMassimo) {
          fallisci(t, ErroreRete(ErroreRete::Tipo::troppoGrande, kibi(t->massimoCorpo)));
        } else if (msg->data.result == CURLE_OK) {
          long stato = 0;
          curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &stato);
          if (stato <= 0) {
            fallisci(t, ErroreRete(ErroreRete::Tipo::rispostaNonHTTP, 0));
          } else if (reindirizzamento(stato)) {
            segui(t, stato);
          } else {
            t->risposta.stato = static_cast<int>(stato);
            riesci(t);
          }
        } else {
          auto codice = msg->data.result;
          fallisci(t, ErroreRete(classifica(codice), static_cast<int>(codice)));
        }
      }
      curl_multi_poll(multi_, nullptr, 0, sorveglia(), nullptr);
    }
    auto rimasti = attivi_;
    for (auto& t : rimasti) fallisci(t, ErroreRete(ErroreRete::Tipo::annullata, 0));
    curl_multi_cleanup(multi_);
  }

  // Closes each watchdog window that is due; returns how long the loop may wait (ms).
  // The clock is read only while a watched download runs: it may be a test's,
  // swapped out and freed between runs, while this loop goes on for the process.
  int sorveglia() {
    std::optional<fondamenta::Istante> adesso;
    auto attesa = std::chrono::milliseconds(1000);
    for (auto& t : attivi_) {
      auto* d = t->scarico.get();
      if (!d || !d->sorvegliato() || d->stallato) continue;
      if (!adesso) adesso = fondamenta::orologio().adesso();
      const auto ora = *adesso;
      if (ora >= d->prossimoControllo) {
        auto progresso = d->scritti - d->scrittiAInizioFinestra;
        d->scrittiAInizioFinestra = d->scritti;
        d->prossimoControllo += d->r.finestra;
        if (progresso < d->r.minimoPerFinestra) {
          // The progress callback ends it at the next turn of the loop.
          d->stallato = true;
          attesa = std::chrono::milliseconds(0);
          continue;
        }
      }
      attesa = std::min(attesa, std::chrono::ceil<std::chrono::milliseconds>(d->prossimoControllo - ora));
    }
    return static_cast<int>(std::max<std::int64_t>(0, attesa.count()));
  }

  void concludiScarico(const std::shared_ptr<Trasferimento>& t, CURLcode esito) {
    auto& d = *t->scarico;
    d.chiudi();
    long stato = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &stato);
    if (d.stallato) return fallisci(t, ErroreRete(ErroreRete::Tipo::stallo, 0));
    if (d.oltreMassimo)
      return fallisci(t, ErroreRete(ErroreRete::Tipo::troppoGrande,
                                    kibi(static_cast<std::size_t>(std::max<std::int64_t>(d.r.massimo, 0)))));
    if (d.erroreScrittura) return fallisci(t, ErroreRete(ErroreRete::Tipo::scrittura, d.erroreScrittura));
    if (t->annullato) return fallisci(t, ErroreRete(ErroreRete::Tipo::annullata, 0));
    if (esito != CURLE_OK) return fallisci(t, ErroreRete(classifica(esito), static_cast<int>(esito)));
    if (stato <= 0) return fallisci(t, ErroreRete(ErroreRete::Tipo::rispostaNonHTTP, 0));
    if (!reindirizzamento(stato)) {
      t->risposta.stato = static_cast<int>(stato);
      return riesci(t);
    }
    segui(t, stato);
  }

  // A redirect: refused unless the transfer follows them, and then only where
  // reindirizzamentoAmmesso allows, at most 10 hops, the token kept to the first
  // host. The next hop is a new request on a fresh handle.
  void segui(const std::shared_ptr<Trasferimento>& t, long stato) {
    char* dove = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &dove);
    std::string prossimo = dove ? dove : "";
    if (!t->seguiReindirizzamenti || prossimo.empty() || ++t->salti > 10 || !reindirizzamentoAmmesso(prossimo))
      return fallisci(t, ErroreRete(ErroreRete::Tipo::reindirizzata, static_cast<int>(stato)));
    if (origine(prossimo) != t->origineAutorizzata) {
      auto& h = t->richiesta.intestazioni;
      h.erase(std::remove_if(h.begin(), h.end(),
                             [](const auto& p) { return cercaIntestazione({p}, "authorization").has_value(); }),
              h.end());
    }
    t->richiesta.url = std::move(prossimo);
    t->risposta = {};
    t->oltreMassimo = false;
    libera(t);
    avvia(t);
  }

  void avvia(std::shared_ptr<Trasferimento> t) {
    if (t->annullato) {
      fallisci(t, ErroreRete(ErroreRete::Tipo::annullata, 0));
      return;
    }
    CURL* e = curl_easy_init();
    if (!e) {
      fallisci(t, ErroreRete(ErroreRete::Tipo::altro, 0));
      return;
    }
    t->easy = e;
    const auto& r = t->richiesta;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    if (!r.presaLocale.empty()) curl_easy_setopt(e, CURLOPT_UNIX_SOCKET_PATH, r.presaLocale.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Connection sockets too are opened without close-on-exec.
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, +[](void*, curl_socket_t fd, curlsocktype) {
      chiusoAllEsecuzione(fd);
      return static_cast<int>(CURL_SOCKOPT_OK);
    });
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_PROXY, t->proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, t->senzaProxy.c_str());
    // "No data for this long" ends the transfer, connection set-up included.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, t->secondiAttesa);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t->secondiAttesa);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, scriviCorpo);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, scriviIntestazione);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (t->scarico) {
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, infoTrasferimento);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
      // A file keeps the bytes the server sent: no transparent decompression.
      curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, nullptr);
      // Large reads: a model file is gigabytes, written as it arrives.
      curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024);
      auto& d = *t->scarico;
      if (t->salti == 0 && d.sorvegliato())
        d.prossimoControllo = fondamenta::orologio().adesso() + d.r.finestra;
    }

    bool haTipo = false;
    for (const auto& [n, v] : r.intestazioni) {
      std::string riga = v.empty() ? n + ";" : n + ": " + v;
      t->lista = curl_slist_append(t->lista, riga.c_str());
      if (!haTipo) haTipo = cercaIntestazione({{n, v}}, "content-type").has_value();
    }
    t->lista = curl_slist_append(t->lista, "Expect:");
    // A POST without a body still states its length (0): a server would otherwise
    // wait for one.
    bool postVuoto = !r.corpo && r.metodo == "POST";
    if ((r.corpo || postVuoto) && !haTipo) t->lista = curl_slist_append(t->lista, "Content-Type:");

    if (r.metodo == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (postVuoto) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    } else if (r.corpo) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.corpo->size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.corpo->data());
      if (r.metodo != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.metodo.c_str());
    } else if (r.metodo != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.metodo.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->lista);

    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
      fallisci(t, ErroreRete(ErroreRete::Tipo::altro, 0));
      return;
    }
    attivi_.push_back(std::move(t));
  }

  void libera(const std::shared_ptr<Trasferimento>& t) {
    if (t->scarico) t->scarico->chiudi();
    auto it = std::find(attivi_.begin(), attivi_.end(), t);
    if (it != attivi_.end()) {
      curl_multi_remove_handle(multi_, t->easy);
      attivi_.erase(it);
    }
    if (t->easy) curl_easy_cleanup(t->easy);
    if (t->lista) curl_slist_free_all(t->lista);
    t->easy = nullptr;
    t->lista = nullptr;
  }

  void riesci(const std::shared_ptr<Trasferimento>& t) {
    if (t->concluso) return;
    t->concluso = true;
    libera(t);
    auto c = std::move(*t->continuazione);
    t->continuazione.reset();
    c.riprendi(Esito{std::move(t->risposta), std::nullopt});
  }

  void fallisci(const std::shared_ptr<Trasferimento>& t, ErroreRete errore) {
    if (t->concluso) return;
    t->concluso = true;
    libera(t);
    if (errore.tipo() != ErroreRete::Tipo::annullata)
      registroSessioneCurl().debug("richiesta {} non riuscita: {}", t->richiesta.metodo, errore.descrizione());
    auto c = std::move(*t->continuazione);
    t->continuazione.reset();
    c.riprendi(Esito{std::nullopt, std::move(errore)});
  }

  std::mutex m_;
  std::deque<std::shared_ptr<Trasferimento>> arrivi_, annullamenti_;
  bool fermo_ = false;
  CURLM* multi_ = nullptr;
  std::vector<std::shared_ptr<Trasferimento>> attivi_;  // engine thread only
  fondamenta::Seriale coda_;                            // last: joined first on destruction
};

std::shared_ptr<MotoreCurl> motore() {
  static std::mutex m;
  static std::weak_ptr<MotoreCurl> debole;
  std::lock_guard l(m);
  auto forte = debole.lock();
  if (!forte) {
    forte = std::make_shared<MotoreCurl>();
    debole = forte;
  }
  return forte;
}

std::string variabile(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

fondamenta::Compito<RispostaRete> attendi(std::shared_ptr<MotoreCurl> m, std::shared_ptr<Trasferimento> t) {
  auto attesa = fondamenta::sospendi<Esito>("rete.esegui", [m, t](fondamenta::Continuazione<Esito> c) {
    t->continuazione.emplace(std::move(c));
    m->aggiungi(t);
  });
  Esito esito = co_await attesa;
  if (esito.errore) throw ErroreRete(*esito.errore);
  co_return std::move(*esito.risposta);
}

class SessioneCurl : public Sessione, public std::enable_shared_from_this<SessioneCurl> {
 public:
  explicit SessioneCurl(ConfigurazioneSessione c) : configurazione_(c), motore_(motore()) {}

  fondamenta::Compito<RispostaRete> esegui(RichiestaRete richiesta) override {
    auto t = prepara(std::move(richiesta));
    auto risposta = co_await trasferisci(std::move(t));
    co_return risposta;
  }

  fondamenta::Compito<RispostaRete> scarica(RichiestaScaricamento richiesta) override {
    auto t = prepara(std::move(richiesta.richiesta));
    t->scarico = std::make_unique<Scarico>();
    t->seguiReindirizzamenti = true;
    t->scarico->r = std::move(richiesta);
    auto risposta = co_await trasferisci(std::move(t));
    co_return risposta;
  }

 private:
  std::shared_ptr<Trasferimento> prepara(RichiestaRete richiesta) {
    if (!urlValida(richiesta.url)) throw ErroreRete(ErroreRete::Tipo::urlNonValida, 0);
    if (!urlAmmessa(richiesta.url)) throw ErroreRete(ErroreRete::Tipo::nonCifrata, 0);
    auto t = std::make_shared<Trasferimento>();
    t->massimoCorpo = configurazione_.massimoCorpo;
    auto limite = std::min(richiesta.limite, configurazione_.tempoRichiesta);
    t->secondiAttesa = std::max<long>(1, static_cast<long>(std::chrono::ceil<std::chrono::seconds>(limite).count()));
    // Only the lower-case variables: libcurl alone would also read the upper-case ones.
    bool sicura = richiesta.url.size() >= 6 &&
                  (richiesta.url.compare(0, 6, "https:") == 0 || richiesta.url.compare(0, 6, "HTTPS:") == 0);
    if (configurazione_.proxyFissi) {
      t->proxy = sicura ? configurazione_.proxyFissi->https : configurazione_.proxyFissi->http;
    } else if (configurazione_.proxy) {
      t->proxy = variabile(sicura ? "https_proxy" : "http_proxy");
      t->senzaProxy = variabile("no_proxy");
    }
    t->seguiReindirizzamenti = configurazione_.seguiReindirizzamenti;
    t->origineAutorizzata = origine(richiesta.url).value_or("");
    t->richiesta = std::move(richiesta);
    return t;
  }

  fondamenta::Compito<RispostaRete> trasferisci(std::shared_ptr<Trasferimento> t) {
    auto motore = motore_;
    auto io = shared_from_this();  // the session outlives the transfer
    std::function<void()> annulla = [motore, t] { motore->annulla(t); };
    auto trasferimento = attendi(motore, t);
    auto protetto = fondamenta::conGestoreAnnullamento(std::move(trasferimento), std::move(annulla));
    auto risposta = co_await std::move(protetto);
    co_return risposta;
  }

  ConfigurazioneSessione configurazione_;
  std::shared_ptr<MotoreCurl> motore_;
};

}  // namespace

fondamenta::Compito<RispostaRete> Sessione::scarica(RichiestaScaricamento) {
  throw ErroreRete(ErroreRete::Tipo::altro, 0);
  co_return RispostaRete{};
}

std::shared_ptr<Sessione> creaSessione(ConfigurazioneSessione configurazione) {
  return std::make_shared<SessioneCurl>(configurazione);
}

}  // namespace piattaforma
