#pragma once
// A fake model hub for the speech package's tests: cpp-httplib on 127.0.0.1 with
// a free port, in its own thread, serving in-memory repositories through the
// hub's tree listing (paged by a Link header) and its /resolve/ file addresses,
// with a log of every request and faults scripted per request path and attempt.
// Range requests are answered by the handlers themselves (206 + Content-Range,
// If-Range honoured): the server library's own range slicing is switched off.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace finto_hub {

struct FileHub {
  std::string byte;
  bool lfs = false;              // listed with an "lfs" object (SHA-256) instead of a git blob id
  bool senzaDimensione = false;  // listed without "size"
  std::optional<std::int64_t> dimensioneElencata;  // listed with this "size" instead of its own
};

// What the hub does instead of its normal answer, for one attempt of one path.
struct Guasto {
  enum class Tipo {
    stato,             // this status, body and content type (and Retry-After when given)
    troncato,          // announces the whole length, sends `byte` bytes and closes
    stallo,            // sends `byte` bytes, then nothing until released
    rifiutaRange,      // 416
    etagDebole,        // the normal answer with a weak ETag
    soloLastModified,  // the normal answer with Last-Modified and no ETag
    reindirizza,       // 302 to the file's content address on the "CDN" path
    linkRipetuto,      // a listing page whose Link names the page itself
  };
  Tipo tipo = Tipo::stato;
  int stato = 0;
  std::string corpo;
  std::string tipoContenuto;
  std::optional<std::string> retryAfter;
  std::optional<std::string> link;  // the Link header of a status answer
  std::size_t byte = 0;
  // The validator the answer carries, whatever else it does.
  enum class Validatore { forte, debole, soloData };
  Validatore validatore = Validatore::forte;

  static Guasto conStato(int stato, std::optional<std::string> retryAfter = std::nullopt);
  static Guasto json404();
  static Guasto html200();
  static Guasto troncatoDopo(std::size_t byte);
  static Guasto stalloDopo(std::size_t byte);
  static Guasto di(Tipo t);
};

struct RichiestaRicevuta {
  std::string metodo, percorso, query, autorizzazione, range, ifRange;
  bool haAutorizzazione = false;
};

class FintoHub {
 public:
  FintoHub();
  ~FintoHub();
  FintoHub(const FintoHub&) = delete;
  FintoHub& operator=(const FintoHub&) = delete;

  // Adds or replaces a file (a replaced file gets a new ETag).
  void aggiungi(const std::string& repo, const std::string& percorso, FileHub file);
  void aggiungi(const std::string& repo, const std::string& percorso, std::string byte, bool lfs = false);
  void rimuovi(const std::string& repo, const std::string& percorso);
  // Entries per listing page (default: all on one page).
  void perPagina(std::size_t n);
  // A raw entry (a JSON object's text) put after the entries of every listing of
  // `cartella` ("" for the root), whatever it says.
  void voceGrezza(const std::string& repo, const std::string& cartella, std::string json);
  // Past `n` requests since the log was last emptied, every answer is a 500: a
  // client that never stops ends anyway.
  void limiteRichieste(int n);
  // `tentativo` counts the requests to `percorso` (URL path, no query) from 1.
  void guasto(const std::string& percorso, int tentativo, Guasto g);

  void avvia();
  std::string base() const;
  std::vector<RichiestaRicevuta> richieste() const;
  // Requests whose path is `percorso`.
  std::vector<RichiestaRicevuta> richieste(const std::string& percorso) const;
  void svuotaRegistro();
  // Ends every stalled answer.
  void rilascia();

  // File answers wait (at most 5 s) until this many file requests are open at once.
  void attendiContemporanei(int quanti);
  // The most file requests that were open at the same time.
  int massimoContemporanei() const;

  std::string etag(const std::string& repo, const std::string& percorso) const;
  static std::string sha256(const std::string& byte);
  static std::string blobSha1(const std::string& byte);
  static std::string percorsoFile(const std::string& repo, const std::string& revisione, const std::string& percorso);
  static std::string percorsoLista(const std::string& repo, const std::string& revisione,
                                   const std::string& cartella = "");

 private:
  struct Voce {
    std::shared_ptr<const std::string> dati;
    bool lfs = false, senzaDimensione = false;
    std::optional<std::int64_t> dimensioneElencata;
    std::string etag, sha256, blob;
  };
  void servi();
  std::optional<Guasto> guastoPer(const std::string& percorso);

  std::unique_ptr<httplib::Server> srv_;
  std::thread filo_;
  int porta_ = 0;
  mutable std::mutex m_;
  std::map<std::string, std::map<std::string, Voce>> repo_;
  std::map<std::string, int> tentativi_;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> vociGrezze_;
  int limiteRichieste_ = 0;
  std::map<std::pair<std::string, int>, Guasto> guasti_;
  std::vector<RichiestaRicevuta> registro_;
  std::size_t perPagina_ = 1u << 30;
  int versione_ = 0;
  std::mutex ms_;
  std::condition_variable cv_;
  bool rilasciato_ = false;
  int aperti_ = 0, massimoAperti_ = 0, soglia_ = 0;
};

}  // namespace finto_hub
