#pragma once
// Other processes of the machine against the speech service's socket: raw
// connections writing exactly the bytes a test gives, and a siege of them (one
// request line without end, clients writing a byte at a time, connections that
// say nothing) kept up while the test checks the app is still served.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace prova::voce {

// Where a raw connection goes: a loopback port, or the path of a local socket.
using Destinazione = std::variant<int, std::string>;

class Grezzo {
 public:
  explicit Grezzo(const Destinazione& dove) {
    if (const auto* porta = std::get_if<int>(&dove)) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(*porta));
      connesso_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    } else {
      const auto& presa = std::get<std::string>(dove);
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      presa.copy(a.sun_path, sizeof a.sun_path - 1);
      connesso_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
  }
  ~Grezzo() {
    if (fd_ >= 0) ::close(fd_);
  }
  Grezzo(const Grezzo&) = delete;
  Grezzo& operator=(const Grezzo&) = delete;
  bool connesso() const { return connesso_; }
  // False once the peer has closed or reset the connection.
  bool invia(std::string_view s) {
    while (!s.empty()) {
      auto n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // What the server sends until it closes the connection; nothing when it is still
  // open after `limite`.
  std::optional<std::string> finoAllaChiusura(std::chrono::milliseconds limite = std::chrono::seconds(5)) {
    std::string r;
    auto fine = std::chrono::steady_clock::now() + limite;
    for (;;) {
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fine - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (resta.count() <= 0 || ::poll(&p, 1, static_cast<int>(resta.count())) != 1) return std::nullopt;
      char b[4096];
      auto n = ::recv(fd_, b, sizeof b, 0);
      if (n <= 0) return r;  // closed, or reset after its answer
      r.append(b, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connesso_ = false;
};

// The code of a raw answer's status line, or -1.
inline int statoGrezzo(const std::string& risposta) {
  return risposta.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(risposta.c_str() + 9) : -1;
}

class Assedio {
 public:
  // Starts at once: one endless request line, `lenti` clients writing a byte every
  // 50 ms (reconnecting when closed), `muti` connections that write nothing.
  Assedio(Destinazione dove, int lenti, int muti) : dove_(std::move(dove)) {
    fili_.emplace_back([this] {
      Grezzo g(dove_);
      const std::string pezzo(64u << 10, 'A');
      if (g.invia("GET /")) {
        while (g.invia(pezzo)) {
          inviati_ += pezzo.size();
          std::lock_guard k(m_);
          if (basta_) return;
        }
      }
      tagliato_ = true;
    });
    for (int i = 0; i < lenti; ++i)
      fili_.emplace_back([this] {
        const std::string testo = "GET /salute HTTP/1.1\r\nX-Velanto: ";
        for (;;) {
          Grezzo g(dove_);
          for (std::size_t k = 0;; ++k) {
            if (!g.invia(std::string(1, testo[k % testo.size()]))) break;
            std::unique_lock u(m_);
            if (cv_.wait_for(u, std::chrono::milliseconds(50), [&] { return basta_; })) return;
          }
          ++chiusiLenti_;
        }
      });
    for (int i = 0; i < muti; ++i) muti_.push_back(std::make_unique<Grezzo>(dove_));
  }
  ~Assedio() { ferma(); }

  // Whether the endless line was cut by the service within `limite`, a bounded wait.
  bool infinitoTagliato(std::chrono::milliseconds limite) {
    auto fine = std::chrono::steady_clock::now() + limite;
    while (!tagliato_ && std::chrono::steady_clock::now() < fine) std::this_thread::yield();
    return tagliato_;
  }
  std::size_t inviatiDallInfinito() const { return inviati_; }
  // Whether the last silent connection was closed by the service within `limite`.
  bool mutoChiuso(std::chrono::milliseconds limite) {
    return !muti_.empty() && muti_.back()->finoAllaChiusura(limite).has_value();
  }
  void ferma() {
    {
      std::lock_guard k(m_);
      basta_ = true;
    }
    cv_.notify_all();
    for (auto& f : fili_)
      if (f.joinable()) f.join();
    muti_.clear();
  }

 private:
  Destinazione dove_;
  std::mutex m_;
  std::condition_variable cv_;
  bool basta_ = false;
  std::atomic<bool> tagliato_{false};
  std::atomic<std::size_t> inviati_{0};
  std::atomic<int> chiusiLenti_{0};
  std::vector<std::thread> fili_;
  std::vector<std::unique_ptr<Grezzo>> muti_;
};

}  // namespace prova::voce
