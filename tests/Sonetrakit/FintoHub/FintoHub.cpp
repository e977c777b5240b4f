/*
 * Answers HTTP requests as a model hub would, out of repositories held in memory, and departs from
 * the normal answer where a fault is scripted. Requests arrive on the server's threads: a
 * pre-routing hook logs each one, then one GET handler counts the attempt, looks up its fault and
 * answers with a listing, a redirect or file bytes. m_ guards the repositories, the log, the
 * faults and their counters, while ms_ with cv_ guards the count of open file answers and the
 * release flag. Routes are registered at construction, but base() has a usable port only after
 * avvia() has returned.
 */
#include "Sonetrakit/FintoHub/FintoHub.hpp"

#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace finto_hub {

namespace {

// Two lowercase digits per byte, high half first: 0x4f gives "4f".
std::string esadecimale(const unsigned char* d, unsigned n) {
  static const char* cifre = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s += cifre[d[i] >> 4];
    s += cifre[d[i] & 15];
  }
  return s;
}

// Hashes the prefix and then the bytes in two updates, which equals hashing them joined but needs
// no joined copy. The final call sets n to the real length, 32 for SHA-256 and 20 for SHA-1.
std::string digest(const EVP_MD* md, const std::string& prefisso, const std::string& byte) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  EVP_DigestInit_ex(c, md, nullptr);
  EVP_DigestUpdate(c, prefisso.data(), prefisso.size());
  EVP_DigestUpdate(c, byte.data(), byte.size());
  EVP_DigestFinal_ex(c, out, &n);
  EVP_MD_CTX_free(c);
  return esadecimale(out, n);
}

// Sends [inizio, inizio + quanti) of a shared body in chunks.
bool mandaParte(const std::shared_ptr<const std::string>& dati, std::size_t inizio, std::size_t quanti,
                httplib::DataSink& sink) {
  // A body of 600 KiB goes out as 256, 256 and 88 KiB.
  constexpr std::size_t pezzo = 256 * 1024;
  for (std::size_t fatto = 0; fatto < quanti;) {
    auto k = std::min(pezzo, quanti - fatto);
    if (!sink.write(dati->data() + inizio + fatto, k)) return false;
    fatto += k;
  }
  return true;
}

// The minute stays between 10 and 59, so it has two digits at any version: version 1 gives
// 07:11:00 and version 50 gives 07:10:00. Versions less than 50 apart get different dates.
std::string ultimaModifica(int versione) {
  return "Wed, 21 Oct 2015 07:" + std::to_string(10 + versione % 50) + ":00 GMT";
}

}  // namespace

Guasto Guasto::conStato(int stato, std::optional<std::string> retryAfter) {
  Guasto g;
  g.stato = stato;
  g.corpo = "{\"error\":\"unavailable\"}";
  g.tipoContenuto = "application/json";
  g.retryAfter = std::move(retryAfter);
  return g;
}
Guasto Guasto::json404() {
  Guasto g;
  g.stato = 404;
  g.corpo = "{\"error\":\"Entry not found\"}";
  g.tipoContenuto = "application/json";
  return g;
}
// Neither the status nor the content type shows that this is an error page; a client can tell only
// by looking at the body.
Guasto Guasto::html200() {
  Guasto g;
  g.stato = 200;
  g.corpo = "\n  <!DOCTYPE HTML><html><body>Too many requests, slow down</body></html>";
  g.tipoContenuto = "application/octet-stream";
  return g;
}
// The count runs from the start of the answer's body, so for a resumed request it starts at the
// requested offset and not at the file's first byte.
Guasto Guasto::troncatoDopo(std::size_t byte) {
  Guasto g;
  g.tipo = Tipo::troncato;
  g.byte = byte;
  return g;
}
Guasto Guasto::stalloDopo(std::size_t byte) {
  Guasto g;
  g.tipo = Tipo::stallo;
  g.byte = byte;
  return g;
}
Guasto Guasto::di(Tipo t) {
  Guasto g;
  g.tipo = t;
  return g;
}

FintoHub::FintoHub() : srv_(std::make_unique<httplib::Server>()) {
  // Idle kept-alive connections end after a second, so they don't hold up the shutdown for long.
  srv_->set_keep_alive_timeout(1);
  srv_->set_pre_routing_handler([this](const httplib::Request& q, httplib::Response&) {
    // The handlers answer ranges themselves; the library would slice their bodies again.
    const_cast<httplib::Request&>(q).ranges.clear();
    RichiestaRicevuta r;
    r.metodo = q.method;
    r.percorso = q.path;
    // The query is cut from the raw target, so it is logged as the client sent it.
    auto punto = q.target.find('?');
    if (punto != std::string::npos) r.query = q.target.substr(punto + 1);
    r.haAutorizzazione = q.has_header("Authorization");
    r.autorizzazione = q.get_header_value("Authorization");
    r.range = q.get_header_value("Range");
    r.ifRange = q.get_header_value("If-Range");
    std::lock_guard l(m_);
    registro_.push_back(std::move(r));
    // Unhandled lets the request go on to the GET handler; by then it is already in the log, which
    // the request limit relies on.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  servi();
}

// Stalled answers wait on cv_ with no time limit, so they must be released before the server
// stops, or the join would never return. A hub that was never started has no thread to join.
FintoHub::~FintoHub() {
  rilascia();
  srv_->stop();
  if (filo_.joinable()) filo_.join();
}

void FintoHub::aggiungi(const std::string& repo, const std::string& percorso, FileHub file) {
  Voce v;
  v.lfs = file.lfs;
  v.senzaDimensione = file.senzaDimensione;
  v.dimensioneElencata = file.dimensioneElencata;
  // Both hashes are taken here because the bytes are moved away just below.
  v.sha256 = file.lfs ? sha256(file.byte) : "";
  v.blob = blobSha1(file.byte);
  // Answers share this immutable body, so one still being sent keeps its bytes when the file is
  // replaced or removed.
  v.dati = std::make_shared<const std::string>(std::move(file.byte));
  std::lock_guard l(m_);
  ++versione_;
  // The version counter is common to the whole hub, so a replaced file gets a new tag. The file
  // handler reads the number back from just after the opening quote and the v, so this layout must
  // stay.
  v.etag = "\"v" + std::to_string(versione_) + "-" + std::to_string(std::hash<std::string>{}(percorso) % 100000) + "\"";
  repo_[repo][percorso] = std::move(v);
}
void FintoHub::aggiungi(const std::string& repo, const std::string& percorso, std::string byte, bool lfs) {
  aggiungi(repo, percorso, FileHub{std::move(byte), lfs});
}
// A repository whose last file is removed stays known: its listing is an empty array, not a 404.
void FintoHub::rimuovi(const std::string& repo, const std::string& percorso) {
  std::lock_guard l(m_);
  repo_[repo].erase(percorso);
}
// n must be at least 1, since the cursor moves on by this number of entries.
void FintoHub::perPagina(std::size_t n) {
  std::lock_guard l(m_);
  perPagina_ = n;
}
// The text is parsed when a listing is built, not here. The folder has no trailing slash, as in
// the listing address.
void FintoHub::voceGrezza(const std::string& repo, const std::string& cartella, std::string json) {
  std::lock_guard l(m_);
  vociGrezze_[{repo, cartella}].push_back(std::move(json));
}
void FintoHub::limiteRichieste(int n) {
  std::lock_guard l(m_);
  limiteRichieste_ = n;
}
// A fault for attempt 2 leaves the first and third requests normal. Scripting the same path and
// attempt again replaces the earlier fault.
void FintoHub::guasto(const std::string& percorso, int tentativo, Guasto g) {
  std::lock_guard l(m_);
  guasti_[{percorso, tentativo}] = std::move(g);
}

void FintoHub::avvia() {
  // Binding before the thread starts makes the port known here and lets a failure throw in the
  // caller.
  porta_ = srv_->bind_to_any_port("127.0.0.1");
  if (porta_ <= 0) throw std::runtime_error("il finto hub non trova una porta");
  filo_ = std::thread([this] { srv_->listen_after_bind(); });
  // Waits until the server accepts requests, for 10 seconds at most, so a test's first request
  // can't come too early.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!srv_->is_running() && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
  if (!srv_->is_running()) throw std::runtime_error("il finto hub non è partito");
}

std::string FintoHub::base() const { return "http://127.0.0.1:" + std::to_string(porta_); }

std::vector<RichiestaRicevuta> FintoHub::richieste() const {
  std::lock_guard l(m_);
  return registro_;
}
std::vector<RichiestaRicevuta> FintoHub::richieste(const std::string& percorso) const {
  std::vector<RichiestaRicevuta> r;
  // Goes through the other overload, which takes the lock and returns a copy; locking here as well
  // would deadlock, as m_ is not recursive.
  for (auto& q : richieste())
    if (q.percorso == percorso) r.push_back(q);
  return r;
}
// This also restarts the count for the request limit. The attempt numbers used by the faults are
// not reset and go on from where they were.
void FintoHub::svuotaRegistro() {
  std::lock_guard l(m_);
  registro_.clear();
}

void FintoHub::rilascia() {
  {
    // Setting the flag under the lock keeps a waiter that has just tested it from missing the
    // wake-up. It is never cleared, so later stalls and waits for simultaneous requests end at
    // once.
    std::lock_guard l(ms_);
    rilasciato_ = true;
  }
  cv_.notify_all();
}

void FintoHub::attendiContemporanei(int quanti) {
  std::lock_guard l(ms_);
  soglia_ = quanti;
}
int FintoHub::massimoContemporanei() const {
  // ms_ is not declared mutable, hence the cast in this const method.
  std::lock_guard l(const_cast<std::mutex&>(ms_));
  return massimoAperti_;
}

// Throws std::out_of_range when the repository or the file is unknown.
std::string FintoHub::etag(const std::string& repo, const std::string& percorso) const {
  std::lock_guard l(m_);
  return repo_.at(repo).at(percorso).etag;
}
std::string FintoHub::sha256(const std::string& byte) { return digest(EVP_sha256(), "", byte); }
std::string FintoHub::blobSha1(const std::string& byte) {
  // Git hashes a header before the content: for "ONNX\n" it is "blob 5" and a zero byte. That byte
  // is built by count because a "\0" literal would append nothing.
  return digest(EVP_sha1(), "blob " + std::to_string(byte.size()) + std::string(1, '\0'), byte);
}
std::string FintoHub::percorsoFile(const std::string& repo, const std::string& revisione, const std::string& percorso) {
  return "/" + repo + "/resolve/" + revisione + "/" + percorso;
}
// These paths carry no query, so they serve as keys for guasto() and richieste(), and all pages of
// one listing share one attempt count.
std::string FintoHub::percorsoLista(const std::string& repo, const std::string& revisione,
                                    const std::string& cartella) {
  return "/api/models/" + repo + "/tree/" + revisione + (cartella.empty() ? "" : "/" + cartella);
}

std::optional<Guasto> FintoHub::guastoPer(const std::string& percorso) {
  std::lock_guard l(m_);
  // Each call uses up an attempt, so the handler must call this once per request. Requests refused
  // by the limit don't get this far and aren't counted.
  int n = ++tentativi_[percorso];
  auto it = guasti_.find({percorso, n});
  if (it == guasti_.end()) return std::nullopt;
  return it->second;
}

void FintoHub::servi() {
  srv_->Get(R"(/.*)", [this](const httplib::Request& q, httplib::Response& r) {
    const std::string& p = q.path;
    {
      std::lock_guard l(m_);
      // The log already holds the current request: with a limit of 3, three are served and the
      // fourth gets the 500.
      if (limiteRichieste_ > 0 && registro_.size() > static_cast<std::size_t>(limiteRichieste_)) {
        r.status = 500;
        r.set_content("{\"error\":\"request limit of the fake hub\"}", "application/json");
        return;
      }
    }
    auto g = guastoPer(p);
    if (g && g->tipo == Guasto::Tipo::stato) {
      r.status = g->stato;
      if (g->retryAfter) r.set_header("Retry-After", *g->retryAfter);
      if (g->link) r.set_header("Link", *g->link);
      r.set_content(g->corpo, g->tipoContenuto.c_str());
      return;
    }
    if (g && g->tipo == Guasto::Tipo::rifiutaRange) {
      r.status = 416;
      r.set_content("", "text/plain");
      return;
    }
    // Listing: /api/models/<repo>/tree/<revision>[/<folder>]
    if (p.rfind("/api/models/", 0) == 0) {
      auto resto = p.substr(12);
      // Repository names contain a slash, so the split is made at "/tree/". From
      // "o/pieno/tree/main/weights" come repository "o/pieno" and folder "weights"; the revision
      // is skipped without a check.
      auto t = resto.find("/tree/");
      if (t == std::string::npos) {
        r.status = 404;
        return;
      }
      auto repo = resto.substr(0, t);
      auto dopo = resto.substr(t + 6);
      auto barra = dopo.find('/');
      std::string cartella = barra == std::string::npos ? "" : dopo.substr(barra + 1);
      nlohmann::json voci = nlohmann::json::array();
      std::size_t pagina;
      {
        std::lock_guard l(m_);
        pagina = perPagina_;
        auto it = repo_.find(repo);
        if (it == repo_.end()) {
          r.status = 404;
          r.set_content("{\"error\":\"Repository not found\"}", "application/json");
          return;
        }
        std::vector<std::string> cartelleViste;
        // The map is sorted by path, so while the contents stay the same a cursor means the same
        // entry from one request to the next.
        for (auto& [percorso, v] : it->second) {
          std::string rel;
          if (cartella.empty()) {
            rel = percorso;
          } else if (percorso.rfind(cartella + "/", 0) == 0) {
            rel = percorso.substr(cartella.size() + 1);
          } else {
            continue;
          }
          auto b = rel.find('/');
          if (b != std::string::npos) {
            // A file deeper down shows only as its first folder, listed once. "a/b/c.bin" gives
            // directory "a" in the root listing and "a/b" in the listing of "a".
            auto dir = (cartella.empty() ? "" : cartella + "/") + rel.substr(0, b);
            if (std::find(cartelleViste.begin(), cartelleViste.end(), dir) == cartelleViste.end()) {
              cartelleViste.push_back(dir);
              voci.push_back({{"type", "directory"}, {"path", dir}, {"oid", "0000"}, {"size", 0}});
            }
            continue;
          }
          nlohmann::json e = {{"type", "file"}, {"path", percorso}, {"oid", v.blob}};
          if (!v.senzaDimensione) e["size"] = v.dimensioneElencata.value_or(static_cast<std::int64_t>(v.dati->size()));
          // The size in this object is the real one, even when the entry's own size is replaced or
          // left out.
          if (v.lfs) e["lfs"] = {{"oid", v.sha256}, {"size", v.dati->size()}};
          voci.push_back(std::move(e));
        }
        if (auto grezze = vociGrezze_.find({repo, cartella}); grezze != vociGrezze_.end())
          for (auto& v : grezze->second) voci.push_back(nlohmann::json::parse(v));
      }
      // The cursor is the index of the page's first entry. Five entries at two per page start at
      // 0, 2 and 4, and the last page has no Link.
      std::size_t cursore = 0;
      if (q.has_param("cursor")) cursore = std::stoul(q.get_param_value("cursor"));
      nlohmann::json parte = nlohmann::json::array();
      for (std::size_t i = cursore; i < voci.size() && i < cursore + pagina; ++i) parte.push_back(voci[i]);
      if (g && g->tipo == Guasto::Tipo::linkRipetuto) {
        r.set_header("Link", "<" + base() + q.target + ">; rel=\"next\"");
      } else if (cursore + pagina < voci.size()) {
        r.set_header("Link", "<" + base() + p + "?cursor=" + std::to_string(cursore + pagina) + ">; rel=\"next\"");
      }
      r.set_content(parte.dump(), "application/json");
      return;
    }
    // Files: /<repo>/resolve/<revision>/<path>, or /cdn/<repo>/<path> after a redirect.
    std::string repo, percorso;
    if (p.rfind("/cdn/", 0) == 0) {
      auto resto = p.substr(5);
      auto b1 = resto.find('/');
      // The repository takes the first two segments: "/cdn/o/pieno/sub/a.bin" is file "sub/a.bin"
      // of "o/pieno". This address has its own attempt count, apart from the one that redirected
      // here.
      auto b2 = b1 == std::string::npos ? b1 : resto.find('/', b1 + 1);
      if (b2 == std::string::npos) {
        r.status = 404;
        return;
      }
      repo = resto.substr(0, b2);
      percorso = resto.substr(b2 + 1);
    } else {
      auto t = p.find("/resolve/");
      if (t == std::string::npos) {
        r.status = 404;
        return;
      }
      repo = p.substr(1, t - 1);
      auto dopo = p.substr(t + 9);
      auto b = dopo.find('/');
      if (b == std::string::npos) {
        r.status = 404;
        return;
      }
      percorso = dopo.substr(b + 1);
    }
    std::shared_ptr<const std::string> dati;
    std::string etag;
    int versione = 0;
    {
      std::lock_guard l(m_);
      auto it = repo_.find(repo);
      if (it == repo_.end() || !it->second.count(percorso)) {
        r.status = 404;
        r.set_content("{\"error\":\"Entry not found\"}", "application/json");
        return;
      }
      auto& v = it->second.at(percorso);
      dati = v.dati;
      etag = v.etag;
      versione = std::stoi(etag.substr(2));
    }
    if (g && g->tipo == Guasto::Tipo::reindirizza) {
      r.status = 302;
      r.set_header("Location", base() + "/cdn/" + repo + "/" + percorso);
      return;
    }
    auto modifica = ultimaModifica(versione);
    // The validator is chosen apart from the fault's type, so a truncated answer can also come
    // with a weak ETag or with none.
    bool soloData = g && (g->tipo == Guasto::Tipo::soloLastModified || g->validatore == Guasto::Validatore::soloData);
    bool debole = g && (g->tipo == Guasto::Tipo::etagDebole || g->validatore == Guasto::Validatore::debole);
    if (!soloData) r.set_header("ETag", debole ? "W/" + etag : etag);
    r.set_header("Last-Modified", modifica);
    std::size_t inizio = 0;
    auto range = q.get_header_value("Range");
    auto ifRange = q.get_header_value("If-Range");
    // If-Range must equal the strong tag or the date. A weak tag sent back doesn't match, and the
    // whole file follows with 200.
    bool validatoreUguale = !q.has_header("If-Range") || ifRange == etag || ifRange == modifica;
    if (!range.empty() && range.rfind("bytes=", 0) == 0 && range.back() == '-' && validatoreUguale) {
      // Only the open form is served as a range: "bytes=100-" starts at 100, while "bytes=0-99"
      // gets the whole file. A start equal to the file's size is already past the end.
      inizio = std::stoull(range.substr(6, range.size() - 7));
      if (inizio >= dati->size()) {
        r.status = 416;
        r.set_header("Content-Range", "bytes */" + std::to_string(dati->size()));
        return;
      }
      r.status = 206;
      r.set_header("Content-Range", "bytes " + std::to_string(inizio) + "-" + std::to_string(dati->size() - 1) + "/" +
                                        std::to_string(dati->size()));
    } else {
      r.status = 200;
    }
    auto lunghezza = dati->size() - inizio;
    {
      std::unique_lock l(ms_);
      // The new arrival wakes the others waiting so that they count again. With the default
      // threshold of 0 nobody waits.
      massimoAperti_ = std::max(massimoAperti_, ++aperti_);
      cv_.notify_all();
      cv_.wait_for(l, std::chrono::seconds(5), [this] { return rilasciato_ || aperti_ >= soglia_; });
    }
    // Runs when the server is done with the body, sent whole or not, so an answer counts as open
    // through its whole transfer.
    auto chiudi = [this](bool) {
      std::lock_guard l(ms_);
      --aperti_;
    };
    if (g && (g->tipo == Guasto::Tipo::troncato || g->tipo == Guasto::Tipo::stallo)) {
      bool stallo = g->tipo == Guasto::Tipo::stallo;
      // The full length is still announced; only the bytes sent are cut, and never beyond what the
      // range holds.
      auto quanti = std::min(g->byte, lunghezza);
      r.set_content_provider(
          lunghezza, "application/octet-stream",
          [this, dati, inizio, quanti, stallo](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0 && quanti > 0 && !mandaParte(dati, inizio, quanti, sink)) return false;
            if (stallo) {
              std::unique_lock l(ms_);
              cv_.wait(l, [this] { return rilasciato_; });
            }
            return false;  // the connection closes short of the announced length
          },
          chiudi);
      return;
    }
    // The provider runs after this handler has returned, so it holds its own share of the bytes.
    // Its offset counts from the start of the answer, hence the added inizio.
    r.set_content_provider(
        lunghezza, "application/octet-stream",
        [dati, inizio](size_t offset, size_t length, httplib::DataSink& sink) {
          return mandaParte(dati, inizio + offset, length, sink);
        },
        chiudi);
  });
}

}  // namespace finto_hub
