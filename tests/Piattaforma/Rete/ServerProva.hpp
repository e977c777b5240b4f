#pragma once
// Loopback HTTP fakes for the real-thread tests of the network layer and of the
// provider clients: a cpp-httplib server on 127.0.0.1 with a free port that logs
// every request, a raw socket peer that does not speak HTTP, and a runner that
// drives a task on a real event loop with a bounded wait.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono.hpp"

namespace prova_rete {

struct Ricevuta {
  std::string metodo, percorso, corpo;
  httplib::Headers intestazioni;
};

class ServerProva {
 public:
  ServerProva() {
    srv_.set_keep_alive_timeout(1);  // stop() waits for idle kept-alive connections
    // Logged before the answer is written (the logger runs after it): a client
    // that has its answer finds its request in the log.
    srv_.set_post_routing_handler([this](const httplib::Request& r, httplib::Response&) {
      std::lock_guard l(m_);
      ricevute_.push_back({r.method, r.path, r.body, r.headers});
    });
  }
  ~ServerProva() {
    rilascia();
    srv_.stop();
    if (filo_.joinable()) filo_.join();
  }
  httplib::Server& srv() { return srv_; }
  // Starts serving on a free loopback port (call after adding handlers).
  void avvia() {
    porta_ = srv_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(porta_, 0);
    filo_ = std::thread([this] { srv_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost: wait for it (bounded).
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!srv_.is_running() && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    ASSERT_TRUE(srv_.is_running()) << "il server finto non è partito";
  }
  int porta() const { return porta_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }
  std::vector<Ricevuta> ricevute() {
    std::lock_guard l(m_);
    return ricevute_;
  }
  // A handler that never answers until the test ends or rilascia() is called.
  void stallo() {
    std::unique_lock l(ms_);
    cv_.wait(l, [this] { return rilasciato_; });
  }
  void rilascia() {
    {
      std::lock_guard l(ms_);
      rilasciato_ = true;
    }
    cv_.notify_all();
  }

 private:
  httplib::Server srv_;
  std::thread filo_;
  int porta_ = 0;
  std::mutex m_;
  std::vector<Ricevuta> ricevute_;
  std::mutex ms_;
  std::condition_variable cv_;
  bool rilasciato_ = false;
};

// A loopback port nobody listens on.
inline int portaChiusa() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A peer that answers every connection with the given raw bytes and closes.
class PeerGrezzo {
 public:
  explicit PeerGrezzo(std::string risposta) : risposta_(std::move(risposta)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
    filo_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0 || fermo_) {
          if (c >= 0) ::close(c);
          return;
        }
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        (void)::send(c, risposta_.data(), risposta_.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
      }
    });
  }
  ~PeerGrezzo() {
    fermo_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    filo_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }

 private:
  std::string risposta_;
  int fd_ = -1;
  int porta_ = 0;
  std::atomic<bool> fermo_{false};
  std::thread filo_;
};

// A real main loop on the test thread; esegui() runs until the task ends, with a
// watchdog that gives up after `limite`. The loop itself lives for the whole
// process: CicloEventi::accoda signals after unlocking, so a loop destroyed right
// after its last job could still be signalled by a foreign thread.
class CicloReale {
 public:
  CicloReale() : ciclo_(condiviso()) { fondamenta::installaPrincipale(&ciclo_); }
  ~CicloReale() { fondamenta::installaPrincipale(nullptr); }
  static fondamenta::CicloEventi& condiviso() {
    static auto* c = new fondamenta::CicloEventi();
    return *c;
  }

  bool attendi(const fondamenta::ManigliaQualsiasi& m, std::chrono::seconds limite = std::chrono::seconds(20)) {
    std::atomic<bool> fatto{false};
    fondamenta::avvia(fondamenta::principale(), [this, m, &fatto]() -> fondamenta::Compito<> {
      co_await m.fine();
      fatto = true;
      ciclo_.ferma();
    });
    std::mutex mg;
    std::condition_variable cg;
    bool fine = false;
    std::thread guardia([&] {
      std::unique_lock l(mg);
      if (!cg.wait_for(l, limite, [&] { return fine; })) ciclo_.ferma();
    });
    ciclo_.esegui();
    {
      std::lock_guard l(mg);
      fine = true;
    }
    cg.notify_all();
    guardia.join();
    return fatto.load();
  }

  // Runs the task to its end and returns its value (rethrows its error).
  template <class T>
  T completa(const fondamenta::Maniglia<T>& m) {
    if (!attendi(m)) throw std::runtime_error("il compito non è finito entro il limite");
    if (auto e = m.stato()->errore()) std::rethrow_exception(e);
    if constexpr (!std::is_void_v<T>) return *std::static_pointer_cast<fondamenta::StatoCompitoT<T>>(m.stato())->valore;
  }

  fondamenta::CicloEventi& ciclo() { return ciclo_; }

 private:
  fondamenta::CicloEventi& ciclo_;
};

}  // namespace prova_rete
