#pragma once
// The HTTP side of the speech service: the helper protocol on the IPv4 loopback
// interface, every request checked against the per-launch token by the door
// (Portineria) before anything else is read. The model is behind a function so
// the protocol can be exercised without one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <deque>
#include <vector>

#include "Servizi/Voce/Portineria.hpp"
#include "Servizi/Voce/TestoModello.hpp"

namespace servizi::voce {

struct MotoreServito {
  // Text of audio of any length (16 kHz mono), with the decoder's score when the
  // model gives one (answered as "log_prob_media"). May throw.
  std::function<TestoModello(std::span<const float>)> trascrivi;
  std::vector<std::string> lingue;  // language codes the model serves
  std::string modello;              // name of the loaded model
  std::string motore = "mlx";       // the engine family named in the health answer
};

struct LimitiServer {
  std::size_t corpo = 32u << 20;      // any body (about 17 min of PCM16)
  std::size_t corpoJson = 64u << 10;  // JSON bodies
  // Audio one streamed session may hold: the longest dictation (10 min) with room
  // for what is recorded around its edges.
  std::size_t secondiSessione = 660;
  std::size_t sessioniAperte = 8;
  // A session unused this long was forgotten by the app (it crashed mid-dictation).
  std::chrono::steady_clock::duration scadenzaSessione = std::chrono::minutes(10);
  LimitiPorta porta;  // the door's caps and deadlines (its body cap is `corpo`)
};

// The time sessions are measured by; the steady clock unless a test gives its own.
using OrologioServer = std::function<std::chrono::steady_clock::time_point()>;

class ServerVoce {
 public:
  ServerVoce(MotoreServito motore, std::string token, LimitiServer limiti = {}, OrologioServer orologio = {});
  ~ServerVoce();
  ServerVoce(const ServerVoce&) = delete;
  ServerVoce& operator=(const ServerVoce&) = delete;

  // Binds 127.0.0.1:porta (0: any free port). Returns the port, or -1 when it is taken.
  int lega(int porta);
  // Serves on a listening socket handed down by the app, local or on the loopback
  // interface. Its port (0 for a local one), or -1 when the descriptor is not such
  // a socket.
  int adotta(int fd);
  // The model to serve with, when it is loaded after the port was bound; before servi().
  void usa(MotoreServito motore) { motore_ = std::move(motore); }
  // Serves until ferma(); call after lega().
  void servi();
  void ferma();

 private:
  struct Sessione;
  struct Lavoro {
    std::shared_ptr<Sessione> sessione;
    std::size_t indice, da, a;
  };

  using Percorso = std::function<void(const Domanda&, Risposta&)>;
  void instrada();
  Risposta gestisci(const Domanda& d);
  bool lingua(const std::string& codice) const;
  std::shared_ptr<Sessione> trova(const Domanda& req, Risposta& res);
  void tagliaTratti(const std::shared_ptr<Sessione>& s);  // with the session's lock held
  void lavora();

  MotoreServito motore_;
  std::string token_;
  LimitiServer limiti_;
  OrologioServer adesso_;
  std::map<std::pair<std::string, std::string>, Percorso> percorsi_;  // (method, path)
  std::unique_ptr<Portineria> porta_;

  std::mutex mutex_;  // sessions and the span queue
  std::map<std::string, std::shared_ptr<Sessione>> sessioni_;
  std::deque<Lavoro> coda_;
  std::condition_variable lavoroPronto_;
  bool chiuso_ = false;
  std::thread operaio_;
};

}  // namespace servizi::voce
