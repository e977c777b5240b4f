#pragma once
// Loopback HTTP fakes for the real-thread tests of the network layer and of the
// provider clients: a cpp-httplib server on 127.0.0.1 with a free port that logs
// every request, a raw socket peer that does not speak HTTP, a local socket that
// relays to either, and a runner that drives a task on a real event loop with a
// bounded wait.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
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
    // Logged before the reply is written: a logger runs after it, so a client
    // could read the log before its own request is in it.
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
  int porta() const { return porta_; }

 private:
  std::string risposta_;
  int fd_ = -1;
  int porta_ = 0;
  std::atomic<bool> fermo_{false};
  std::thread filo_;
};

// A local socket, in a folder of its own, that relays each connection to a
// loopback port: the fakes above, reached through a path as the speech service is.
class PonteLocale {
 public:
  explicit PonteLocale(int porta) : porta_(porta) {
    std::string modello = (std::filesystem::temp_directory_path() / "velanto-ponte-XXXXXX").string();
    cartella_ = ::mkdtemp(modello.data());
    presa_ = (cartella_ / "presa").string();
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto a = indirizzo(presa_);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << presa_;
    EXPECT_EQ(::listen(fd_, 16), 0);
    accetta_ = std::thread([this] {
      for (;;) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0 && errno == EINTR) continue;
        if (c < 0) return;
        std::lock_guard l(m_);
        if (fermo_) {
          ::close(c);
          return;
        }
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(static_cast<std::uint16_t>(porta_));
        if (::connect(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
          ::close(s);
          ::close(c);
          continue;
        }
        aperti_.insert(aperti_.end(), {c, s});
        fili_.emplace_back(passa, c, s);
        fili_.emplace_back(passa, s, c);
      }
    });
  }
  ~PonteLocale() {
    {
      std::lock_guard l(m_);
      fermo_ = true;
      for (int fd : aperti_) ::shutdown(fd, SHUT_RDWR);
    }
    // A connection of our own wakes the accepting thread.
    const int sveglia = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto a = indirizzo(presa_);
    (void)::connect(sveglia, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    accetta_.join();
    ::close(sveglia);
    for (auto& f : fili_) f.join();
    for (int fd : aperti_) ::close(fd);
    ::close(fd_);
    std::filesystem::remove_all(cartella_);
  }
  PonteLocale(const PonteLocale&) = delete;
  PonteLocale& operator=(const PonteLocale&) = delete;
  const std::string& presa() const { return presa_; }

  static sockaddr_un indirizzo(const std::string& percorso) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, percorso.c_str(), sizeof a.sun_path - 1);
    return a;
  }

 private:
  // One way: what `da` sends goes to `a`, and its end ends what `a` is sent.
  static void passa(int da, int a) {
    char b[65536];
    for (ssize_t n; (n = ::recv(da, b, sizeof b, 0)) > 0;)
      for (ssize_t scritti = 0; scritti < n;) {
        const auto k = ::send(a, b + scritti, static_cast<std::size_t>(n - scritti), MSG_NOSIGNAL);
        if (k <= 0) {
          ::shutdown(a, SHUT_WR);
          return;
        }
        scritti += k;
      }
    ::shutdown(a, SHUT_WR);
  }

  int porta_;
  std::filesystem::path cartella_;
  std::string presa_;
  int fd_ = -1;
  std::thread accetta_;
  std::mutex m_;
  bool fermo_ = false;
  std::vector<int> aperti_;
  std::vector<std::thread> fili_;
};

// A local socket path nobody listens on.
inline std::string presaChiusa() {
  return (std::filesystem::temp_directory_path() / ("velanto-nessuno-" + std::to_string(::getpid())) / "presa")
      .string();
}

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

  // A hang guard, not a duration: the real components these tests drive (the
  // speech service, real servers) run several times slower on two processors
  // under the sanitizers than here.
  static constexpr std::chrono::seconds kLimite{90};

  bool attendi(const fondamenta::ManigliaQualsiasi& m, std::chrono::seconds limite = kLimite) {
    // A task that runs out still ends later, during another test of this
    // process: what its waiter touches then is its own (shared) state and the
    // loop, which lives as long as the process, and an abandoned waiter no
    // longer stops the loop that the later test runs.
    struct Attesa {
      std::mutex m;
      bool fatto = false;
      bool abbandonata = false;
    };
    auto a = std::make_shared<Attesa>();
    fondamenta::CicloEventi* ciclo = &ciclo_;
    fondamenta::avvia(fondamenta::principale(), [a, m, ciclo]() -> fondamenta::Compito<> {
      co_await m.fine();
      std::lock_guard l(a->m);
      a->fatto = true;
      if (!a->abbandonata) ciclo->ferma();
    });
    std::mutex mg;
    std::condition_variable cg;
    bool fine = false;
    std::thread guardia([&] {
      std::unique_lock l(mg);
      if (cg.wait_for(l, limite, [&] { return fine; })) return;
      // Stops the loop only while the task is still running: a stop that came
      // after the loop had already ended for the task would end the next run at once.
      std::lock_guard la(a->m);
      if (!a->fatto) {
        a->abbandonata = true;
        ciclo->ferma();
      }
    });
    ciclo_.esegui();
    {
      std::lock_guard l(mg);
      fine = true;
    }
    cg.notify_all();
    guardia.join();
    std::lock_guard l(a->m);
    a->abbandonata = !a->fatto;
    return a->fatto;
  }

  // Runs the task to its end and returns its value (rethrows its error).
  template <class T>
  T completa(const fondamenta::Maniglia<T>& m) {
    if (!attendi(m)) {
      throw std::runtime_error("il compito non è finito entro il limite di " + std::to_string(kLimite.count()) + " s");
    }
    if (auto e = m.stato()->errore()) std::rethrow_exception(e);
    if constexpr (!std::is_void_v<T>) return *std::static_pointer_cast<fondamenta::StatoCompitoT<T>>(m.stato())->valore;
  }

  fondamenta::CicloEventi& ciclo() { return ciclo_; }

 private:
  fondamenta::CicloEventi& ciclo_;
};

}  // namespace prova_rete
