#pragma once
// Raw loopback peers for the cases where requests must be in flight at once
// (cpp-httplib's server does not take concurrent requests cleanly under the
// thread sanitizer): a port that takes connections and never answers, and a
// peer that answers only once it holds every expected request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace prova_rete {

inline int ascolta(int& porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 8);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  porta = ntohs(a.sin_port);
  return fd;
}

// The kernel completes the connection and takes the request; nobody reads it.
class PortaMuta {
 public:
  PortaMuta() : fd_(ascolta(porta_)) {}
  ~PortaMuta() { ::close(fd_); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }

 private:
  int porta_ = 0;
  int fd_;
};

// Reads `quante` whole requests (headers and Content-Length body), then answers
// each with 200 and `risposta(body)` as JSON, and closes.
class PeerInsieme {
 public:
  PeerInsieme(int quante, std::function<std::string(const std::string&)> risposta) : fd_(ascolta(porta_)) {
    filo_ = std::thread([this, quante, risposta] {
      std::vector<std::pair<int, std::string>> richieste;
      for (int i = 0; i < quante; ++i) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) break;
        richieste.emplace_back(c, corpo(c));
      }
      ricevute_ = static_cast<int>(richieste.size());
      for (auto& [c, b] : richieste) {
        std::string r = risposta(b);
        std::string h = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(r.size()) + "\r\n\r\n" + r;
        (void)::send(c, h.data(), h.size(), MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~PeerInsieme() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    filo_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }
  // How many requests were held at once (read after the answers arrived).
  int ricevute() const { return ricevute_; }

 private:
  static std::string corpo(int c) {
    std::string dati;
    char buf[4096];
    std::size_t fine = std::string::npos, lunghezza = 0;
    for (;;) {
      if (fine == std::string::npos && (fine = dati.find("\r\n\r\n")) != std::string::npos) {
        auto p = dati.find("Content-Length: ");
        if (p == std::string::npos) p = dati.find("content-length: ");
        if (p != std::string::npos && p < fine) lunghezza = std::stoul(dati.substr(p + 16));
        fine += 4;
      }
      if (fine != std::string::npos && dati.size() >= fine + lunghezza) return dati.substr(fine, lunghezza);
      auto n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return {};
      dati.append(buf, static_cast<std::size_t>(n));
    }
  }
  int porta_ = 0;
  int fd_;
  std::atomic<int> ricevute_{0};
  std::thread filo_;
};

}  // namespace prova_rete
