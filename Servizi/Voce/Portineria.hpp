#pragma once
// The door of the speech service: accepts local connections, reads each
// request head under a size cap and a deadline, drops whatever does not carry the
// token as soon as its head ends, and hands only the app's requests to the
// handler, each on a thread of its own. Before the token check a connection
// costs at most the cap in memory and the deadline in time, and the connections
// still sending their head are bounded (the oldest gives way), so other processes
// can neither grow the service nor keep the app out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace servizi::voce {

struct LimitiPorta {
  std::size_t testata = 8u << 10;                        // request line and headers
  std::chrono::milliseconds scadenzaTestata{1500};       // from the accept to the end of the head
  std::size_t inAttesa = 64;                             // connections whose head has not ended
  std::size_t alLavoro = 16;                             // the app's requests served at once
  std::size_t corpo = 32u << 20;                         // any body
  std::chrono::milliseconds pausaCorpo{30000};           // the longest silence inside a body
};

// A request head: method, target (path and query) and header fields, names in lower case.
struct Testata {
  std::string metodo, destinazione;
  std::vector<std::pair<std::string, std::string>> campi;
  // The value of the first field of that name (lower case), or nothing.
  std::optional<std::string> campo(std::string_view nome) const;
};

// "METHOD target HTTP/1.x" CRLF, fields "name: value" CRLF, an empty line: the
// head up to and including its empty line. Nothing when it is not that.
std::optional<Testata> leggiTestata(std::string_view testo);

struct Domanda {
  std::string metodo, percorso;
  std::map<std::string, std::string> parametri;  // the query, decoded
  Testata testata;
  std::string corpo;
  std::string intestazione(std::string_view nome) const { return testata.campo(nome).value_or(""); }
  std::string parametro(const std::string& nome) const;
};

struct Risposta {
  int stato = 200;
  std::string corpo;
  std::string tipo = "application/json";
};

// The same time whatever the first differing byte, so a token cannot be guessed byte by byte.
bool tokenUguali(std::string_view dato, std::string_view atteso);

class Portineria {
 public:
  using Gestore = std::function<Risposta(const Domanda&)>;
  // `errore` makes the body of the door's own refusals from their text.
  Portineria(std::string token, LimitiPorta limiti, Gestore gestore,
             std::function<std::string(const std::string&)> errore);
  ~Portineria();
  Portineria(const Portineria&) = delete;
  Portineria& operator=(const Portineria&) = delete;

  // Binds and listens on 127.0.0.1:porta (0: any free port). The port, or -1 when taken.
  int lega(int porta);
  // Takes over a listening socket that the app made and handed down: a local one
  // (the app's, in a folder no other user can reach) or one on the IPv4 loopback
  // interface. Its port (0 for a local one), or -1 when it is not such a socket.
  int adotta(int fd);
  // Serves until ferma(); returns once every request in progress has ended.
  void servi();
  // From any thread, also before servi().
  void ferma();

 private:
  struct Attesa;
  void accogli();
  bool leggi(Attesa& a);  // false: the connection is done
  void valuta(Attesa& a, std::size_t fineTestata);
  void rifiuta(Attesa& a, int stato, const std::string& testo);
  void lavora(int fd, Testata t, std::string giaLetto, std::size_t lunghezza);
  void raccogli();  // joins the request threads that have ended

  const std::string token_;
  const LimitiPorta limiti_;
  const Gestore gestore_;
  const std::function<std::string(const std::string&)> errore_;
  int ascolto_ = -1;
  int sveglia_[2] = {-1, -1};
  std::atomic<bool> fermato_{false};
  std::vector<Attesa> attese_;      // the serving thread's alone
  std::vector<std::thread> fili_;   // likewise

  std::mutex m_;  // the requests at work
  std::condition_variable finiti_;
  std::set<int> alLavoro_;
  std::vector<std::thread::id> conclusi_;
};

}  // namespace servizi::voce
