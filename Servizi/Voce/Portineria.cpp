/*
 * A small HTTP/1.x server for one local peer, with one request per connection. The thread in servi
 * polls the listening socket, a wake-up pipe and the connections whose head is still incomplete;
 * leggi gathers a head and valuta judges it. An accepted request moves to its own thread in
 * lavora, which reads the body, calls the handler and answers, while a refused one stays with the
 * poll loop to be drained. The poll thread alone changes attese_ while it serves; m_ guards
 * alLavoro_ and conclusi_, which the request threads share with it.
 */
#include "Servizi/Voce/Portineria.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <thread>

namespace servizi::voce {
namespace {

using Orologio = std::chrono::steady_clock;

// What a refused connection may still send before it is closed: reading it lets
// the refusal reach the peer instead of a reset.
constexpr std::size_t scartoMassimo = 64u << 10;

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 0x7f may be.
std::string minuscolo(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string_view rifila(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The characters HTTP allows in a method or a header name. Blanks are out, so a header line with a
// space before its colon, or a folded one, is refused.
bool token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

int esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one name or value of a query. A percent sign without two hex digits after it stays as
// written: "a%20b+c%2" gives "a b c%2".
std::string decodifica(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') r += ' ';
    else if (s[i] == '%' && i + 2 < s.size() && esadecimale(s[i + 1]) >= 0 && esadecimale(s[i + 2]) >= 0) {
      r += static_cast<char>(esadecimale(s[i + 1]) * 16 + esadecimale(s[i + 2]));
      i += 2;
    } else r += s[i];
  }
  return r;
}

const char* frase(int stato) {
  switch (stato) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The length is counted in bytes of the body, and the connection is announced as closing because
// each one carries a single answer.
std::string messaggio(const Risposta& r) {
  std::string m = "HTTP/1.1 " + std::to_string(r.stato) + " " + frase(r.stato) + "\r\nContent-Type: " + r.tipo +
                  "\r\nContent-Length: " + std::to_string(r.corpo.size()) + "\r\nConnection: close\r\n\r\n";
  return m + r.corpo;
}

// Every byte, within the socket's send timeout.
bool scriviTutto(int fd, std::string_view dati) {
  while (!dati.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has gone
    // into an error instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, dati.data(), dati.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dati.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// No such header means an empty body (0); nullopt means a header that cannot be trusted to mark
// the body's end. Repeated headers pass only when they agree.
std::optional<std::size_t> lunghezza(const Testata& t) {
  std::optional<std::size_t> n;
  for (const auto& [k, v] : t.campi) {
    if (k != "content-length") continue;
    // Eighteen digits fit in 64 bits, so stoull below cannot overflow or throw.
    if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    std::size_t x = std::stoull(v);
    if (n && *n != x) return std::nullopt;
    n = x;
  }
  return n.value_or(0);
}

}  // namespace

// Names are stored in lower case by leggiTestata, so `nome` must be lower case too. The first of
// several equal names wins.
std::optional<std::string> Testata::campo(std::string_view nome) const {
  for (const auto& [k, v] : campi)
    if (k == nome) return v;
  return std::nullopt;
}

// Expects the head alone, up to and including its blank line; one malformed line refuses the
// whole.
std::optional<Testata> leggiTestata(std::string_view testo) {
  if (!testo.ends_with("\r\n\r\n")) return std::nullopt;
  Testata t;
  std::size_t fine = testo.find("\r\n");
  std::string_view prima = testo.substr(0, fine);
  auto s1 = prima.find(' ');
  auto s2 = s1 == std::string_view::npos ? s1 : prima.find(' ', s1 + 1);
  if (s2 == std::string_view::npos) return std::nullopt;
  // The version is all that follows the second space, so a request line with a third space fails
  // the comparison below.
  auto metodo = prima.substr(0, s1), dest = prima.substr(s1 + 1, s2 - s1 - 1), versione = prima.substr(s2 + 1);
  if (!token(metodo) || dest.empty() || dest.front() != '/' || (versione != "HTTP/1.1" && versione != "HTTP/1.0"))
    return std::nullopt;
  for (unsigned char c : dest)
    if (c <= 0x20 || c >= 0x7f) return std::nullopt;
  t.metodo = metodo;
  t.destinazione = dest;
  // The bound leaves out the final blank line. With "GET / HTTP/1.1" and "A: b" the text has 24
  // bytes: the header starts at 16, i then becomes 22, and the loop ends.
  for (std::size_t i = fine + 2; i < testo.size() - 2;) {
    std::size_t f = testo.find("\r\n", i);
    std::string_view riga = testo.substr(i, f - i);
    auto due = riga.find(':');
    if (due == std::string_view::npos || !token(riga.substr(0, due))) return std::nullopt;
    auto valore = rifila(riga.substr(due + 1));
    for (unsigned char c : valore)
      if ((c < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
    t.campi.emplace_back(minuscolo(riga.substr(0, due)), std::string(valore));
    i = f + 2;
  }
  return t;
}

std::string Domanda::parametro(const std::string& nome) const {
  auto it = parametri.find(nome);
  return it == parametri.end() ? std::string() : it->second;
}

// Differences are gathered over the whole length instead of stopping at the first, so the time
// taken does not tell how many leading bytes were right. An empty expected token matches nothing.
bool tokenUguali(std::string_view dato, std::string_view atteso) {
  if (dato.size() != atteso.size() || atteso.empty()) return false;
  unsigned char d = 0;
  for (std::size_t i = 0; i < dato.size(); ++i) d |= static_cast<unsigned char>(dato[i] ^ atteso[i]);
  return d == 0;
}

// A connection the poll thread still owns. Its deadline is set on accepting and not moved by
// arriving bytes, so a peer sending one byte at a time gains nothing. fd becomes -1 once a request
// thread has taken it over.
struct Portineria::Attesa {
  int fd = -1;
  std::string letto;
  Orologio::time_point scadenza;
  bool chiusura = false;  // refused: only draining until the peer is done
  std::size_t scartati = 0;
};

Portineria::Portineria(std::string token, LimitiPorta limiti, Gestore gestore,
                       std::function<std::string(const std::string&)> errore)
    : token_(std::move(token)), limiti_(limiti), gestore_(std::move(gestore)), errore_(std::move(errore)) {
  // Both ends must be non-blocking: ferma may write to a full pipe, and servi reads until nothing
  // is left. poll skips a negative descriptor, so -1 can stay in its list.
  if (::pipe2(sveglia_, O_CLOEXEC | O_NONBLOCK) != 0) sveglia_[0] = sveglia_[1] = -1;
}

// servi must have returned before this: it joins the request threads, and destroying a std::thread
// not yet joined ends the process.
Portineria::~Portineria() {
  ferma();
  for (auto& a : attese_) ::close(a.fd);
  if (ascolto_ >= 0) ::close(ascolto_);
  for (int fd : sveglia_)
    if (fd >= 0) ::close(fd);
}

// Returns the port read back from the socket, or -1 with nothing left open.
int Portineria::lega(int porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Never SO_REUSEPORT: a second process could then share our connections.
  int si = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(porta));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    return -1;
  }
  int p = adotta(fd);
  if (p < 0) ::close(fd);
  return p;
}

int Portineria::adotta(int fd) {
  int ascolta = 0, tipo = 0;
  socklen_t n = sizeof ascolta;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &ascolta, &n) != 0 || !ascolta) return -1;
  n = sizeof tipo;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &tipo, &n) != 0 || tipo != SOCK_STREAM) return -1;
  sockaddr_storage a{};
  n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  int porta = 0;
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    if (in.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return -1;
    porta = ntohs(in.sin_port);
  } else if (a.ss_family != AF_UNIX) {
    return -1;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ascolto_ = fd;
  return porta;
}

void Portineria::ferma() {
  // Set before the wake-up byte, so that servi finds it true when poll returns.
  fermato_ = true;
  if (sveglia_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(sveglia_[1], &c, 1);
  }
  // Requests blocked on a silent peer end now; handlers already running finish.
  std::lock_guard l(m_);
  for (int fd : alLavoro_) ::shutdown(fd, SHUT_RD);
}

void Portineria::servi() {
  std::vector<pollfd> fds;
  // Each turn rebuilds the poll list: the pipe at 0, the listener at 1, waiting connections from 2
  // on.
  while (!fermato_ && ascolto_ >= 0) {
    fds.clear();
    fds.push_back({sveglia_[0], POLLIN, 0});
    fds.push_back({ascolto_, POLLIN, 0});
    auto prima = Orologio::time_point::max();
    for (const auto& a : attese_) {
      fds.push_back({a.fd, POLLIN, 0});
      prima = std::min(prima, a.scadenza);
    }
    int attesa = -1;
    if (prima != Orologio::time_point::max()) {
      // Rounded up, because 0.4 ms cut to 0 would make poll return at once, again and again, until
      // the deadline had passed.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(prima - Orologio::now()).count();
      attesa = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
    }
    int pronti = ::poll(fds.data(), fds.size(), attesa);
    if (pronti < 0 && errno != EINTR) break;
    if (fermato_) break;
    if (pronti > 0 && (fds[0].revents & POLLIN)) {
      char buf[64];
      while (::read(sveglia_[0], buf, sizeof buf) > 0) {}
    }
    raccogli();
    // Existing connections first (in the order they were polled), then new ones.
    std::vector<int> daLeggere;
    // Descriptors are copied out and looked up again because erasing shifts the entries. Accepting
    // waits until these are done, since a new connection may get the number of one just closed.
    for (std::size_t i = 2; i < fds.size(); ++i)
      if (fds[i].revents) daLeggere.push_back(fds[i].fd);
    for (int fd : daLeggere) {
      auto it = std::find_if(attese_.begin(), attese_.end(), [&](const Attesa& a) { return a.fd == fd; });
      if (it != attese_.end() && !leggi(*it)) {
        // -1 means a request thread owns the descriptor now, so only the entry goes.
        if (it->fd >= 0) ::close(it->fd);
        attese_.erase(it);
      }
    }
    if (pronti > 0 && (fds[1].revents & POLLIN)) accogli();
    auto ora = Orologio::now();
    std::erase_if(attese_, [&](Attesa& a) {
      if (a.scadenza > ora) return false;
      ::close(a.fd);
      return true;
    });
  }
  // Waiting connections are dropped without an answer, while requests already at work are waited
  // for. The lock is released before joining, as nothing below needs it.
  for (auto& a : attese_) ::close(a.fd);
  attese_.clear();
  std::unique_lock l(m_);
  for (int fd : alLavoro_) ::shutdown(fd, SHUT_RD);
  finiti_.wait(l, [&] { return alLavoro_.empty(); });
  l.unlock();
  for (auto& f : fili_) f.join();
  fili_.clear();
  conclusi_.clear();
}

void Portineria::accogli() {
  // A bounded batch per turn, so a flood of connects cannot starve the reads.
  for (int i = 0; i < 64; ++i) {
    int fd = ::accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // Usually the queue is empty; the listener is non-blocking so that this ends the batch instead
    // of holding up the loop.
    if (fd < 0) return;
    if (attese_.size() >= limiti_.inAttesa) {
      // The oldest gives way: it is the nearest to its deadline anyway.
      ::close(attese_.front().fd);
      attese_.erase(attese_.begin());
    }
    attese_.push_back({fd, {}, Orologio::now() + limiti_.scadenzaTestata, false, 0});
    // The app writes its whole head at once: it is usually here already.
    if (!leggi(attese_.back())) {
      if (attese_.back().fd >= 0) ::close(attese_.back().fd);
      attese_.pop_back();
    }
  }
}

// True keeps the connection in attese_; false has the caller drop the entry and close its
// descriptor if it still holds one.
bool Portineria::leggi(Attesa& a) {
  char buf[4096];
  if (a.chiusura) {
    for (;;) {
      ssize_t n = ::recv(a.fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      a.scartati += static_cast<std::size_t>(n);
      if (a.scartati > scartoMassimo) return false;
    }
  }
  // Never more than the cap (and one byte to tell a head over it) is kept.
  for (;;) {
    // At least 1 here, because a longer head has already been refused. A zero-length recv would
    // return 0 and look like a closed peer.
    const std::size_t spazio = limiti_.testata + 1 - a.letto.size();
    ssize_t n = ::recv(a.fd, buf, std::min(sizeof buf, spazio), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    // The blank line may be split between two reads, so the search goes back three bytes. With 10
    // bytes held, ending in CR LF CR, a lone LF is found as the end from position 7.
    const std::size_t da = a.letto.size() < 3 ? 0 : a.letto.size() - 3;
    a.letto.append(buf, static_cast<std::size_t>(n));
    if (auto f = a.letto.find("\r\n\r\n", da); f != std::string::npos && f + 4 <= limiti_.testata) {
      valuta(a, f + 4);
      // After a refusal the descriptor is still here and the entry stays to be drained; after a
      // handover it is -1.
      return a.fd >= 0;
    }
    if (a.letto.size() > limiti_.testata) {
      rifiuta(a, 431, "intestazioni troppo lunghe");
      return true;
    }
  }
}

void Portineria::rifiuta(Attesa& a, int stato, const std::string& testo) {
  // A short answer fits the socket's buffer; what does not is lost with the peer.
  auto m = messaggio({stato, errore_(testo), "application/json"});
  [[maybe_unused]] auto n = ::send(a.fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(a.fd, SHUT_WR);
  // The head is no longer needed, and a draining connection should not hold its memory.
  a.letto.clear();
  a.letto.shrink_to_fit();
  a.chiusura = true;
  // A refusal can shorten the time left but not extend it.
  a.scadenza = std::min(a.scadenza, Orologio::now() + limiti_.scadenzaTestata);
}

// The token comes before the other headers, so a caller without it learns nothing about what the
// service accepts. Each refusal leaves the descriptor with the poll loop.
void Portineria::valuta(Attesa& a, std::size_t fineTestata) {
  auto t = leggiTestata(std::string_view(a.letto).substr(0, fineTestata));
  if (!t) return rifiuta(a, 400, "richiesta non valida");
  // Nothing without the token: the connection ends with its head.
  if (!tokenUguali(t->campo("x-velanto").value_or(""), token_)) return rifiuta(a, 401, "token mancante o errato");
  // The app sends plain bodies of a declared length; anything else is refused
  // before a byte of it is read.
  if (t->campo("transfer-encoding")) return rifiuta(a, 501, "codifica di trasferimento non accettata");
  if (t->campo("content-encoding")) return rifiuta(a, 415, "codifica del contenuto non accettata");
  auto n = lunghezza(*t);
  if (!n) return rifiuta(a, 400, "lunghezza del corpo non valida");
  if (*n > limiti_.corpo) return rifiuta(a, 413, "richiesta troppo grande");
  // Bytes read past the head are the start of the body and must travel with the request, as the
  // socket will not give them again.
  std::string resto = a.letto.substr(fineTestata);
  {
    std::lock_guard l(m_);
    if (alLavoro_.size() >= limiti_.alLavoro) return rifiuta(a, 503, "servizio occupato");
    // The place is taken before the thread starts, so the limit also counts threads not yet
    // running, and ferma can already reach the descriptor.
    alLavoro_.insert(a.fd);
  }
  int fd = std::exchange(a.fd, -1);
  try {
    fili_.emplace_back([this, fd, t = std::move(*t), resto = std::move(resto), n = *n]() mutable {
      lavora(fd, std::move(t), std::move(resto), n);
    });
  } catch (const std::system_error&) {
    // No thread could be started: the place is given back and the connection closed without an
    // answer.
    std::lock_guard l(m_);
    alLavoro_.erase(fd);
    ::close(fd);
  }
}

void Portineria::lavora(int fd, Testata t, std::string corpo, std::size_t n) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The pause limits each single recv or send, not the whole transfer. 1500 ms becomes 1 s and
  // 500000 µs.
  timeval tv{static_cast<time_t>(limiti_.pausaCorpo.count() / 1000),
             static_cast<suseconds_t>((limiti_.pausaCorpo.count() % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  bool completo = true;
  // Anything past the declared length is discarded, since the connection serves one request.
  if (corpo.size() > n) corpo.resize(n);
  corpo.reserve(n);
  char buf[65536];
  while (corpo.size() < n) {
    ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - corpo.size()), 0);
    if (r < 0 && errno == EINTR) continue;
    // Closed by the peer, timed out or shut down by ferma: the body is incomplete, so the handler
    // is not called and no answer is sent.
    if (r <= 0) {
      completo = false;
      break;
    }
    corpo.append(buf, static_cast<std::size_t>(r));
  }
  if (completo && !fermato_) {
    Domanda d;
    d.metodo = t.metodo;
    auto q = t.destinazione.find('?');
    d.percorso = t.destinazione.substr(0, q);
    if (q != std::string::npos) {
      std::string_view query = std::string_view(t.destinazione).substr(q + 1);
      // Pairs are split before decoding, so an encoded & or = stays inside its value. "a=1&b"
      // gives a as "1" and b as empty.
      while (!query.empty()) {
        auto e = query.find('&');
        auto coppia = query.substr(0, e);
        auto u = coppia.find('=');
        d.parametri.emplace(decodifica(coppia.substr(0, u)),
                            u == std::string_view::npos ? std::string() : decodifica(coppia.substr(u + 1)));
        query = e == std::string_view::npos ? std::string_view() : query.substr(e + 1);
      }
    }
    // Moved only now, because the query above is a view into t.
    d.testata = std::move(t);
    d.corpo = std::move(corpo);
    Risposta r;
    try {
      // An exception leaving a thread's function would end the process, so it becomes a 500 here.
      r = gestore_(d);
    } catch (const std::exception& e) {
      r = {500, errore_(std::string("errore interno: ") + e.what()), "application/json"};
    }
    scriviTutto(fd, messaggio(r));
    ::shutdown(fd, SHUT_WR);
  }
  std::lock_guard l(m_);
  // Erased and closed under one lock: otherwise ferma could shut down a number already reused by
  // another connection.
  alLavoro_.erase(fd);
  ::close(fd);
  // A thread cannot join itself; it leaves its id for raccogli, or for the final joins in servi.
  conclusi_.push_back(std::this_thread::get_id());
  finiti_.notify_all();
}

// Called on each turn of the poll loop, so finished threads do not pile up. Ids are taken under
// the lock but joined outside it; a thread that posted its id has only to return, so the join is
// short.
void Portineria::raccogli() {
  std::vector<std::thread::id> c;
  {
    std::lock_guard l(m_);
    c.swap(conclusi_);
  }
  for (auto id : c) {
    auto it = std::find_if(fili_.begin(), fili_.end(), [&](const std::thread& f) { return f.get_id() == id; });
    if (it == fili_.end()) continue;
    it->join();
    fili_.erase(it);
  }
}

}  // namespace servizi::voce
