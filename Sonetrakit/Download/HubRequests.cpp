/*
 * Builds and sends the hub's authorised requests and interprets what comes back. The session and
 * its configuration are created on first use and kept in two slots under one mutex, while the
 * offline switch is a separate atomic. fetchWithAuth checks that switch, builds the request, takes
 * the shared session and returns the response without judging it. The remaining functions are
 * independent helpers that recognise markup bodies, read retry delays and convert between
 * addresses and paths.
 */
#include "Sonetrakit/Download/HubRequests.hpp"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

namespace {

// Atomic, so it can be switched from another thread without the session mutex. fetchWithAuth reads
// it once at the start; a request already sent is not stopped by a later change.
std::atomic<bool> hubOffline{false};

// Guards both slots below. It is not recursive, so a function holding it must not call another
// that locks it.
std::mutex hubSessionMutex;
std::shared_ptr<piattaforma::Sessione>& hubSessionSlot() {
  static std::shared_ptr<piattaforma::Sessione> s;
  return s;
}
// An empty optional means the configuration has not been made yet. It is kept even when the
// session is replaced.
std::optional<piattaforma::ConfigurazioneSessione>& hubConfigurationSlot() {
  static std::optional<piattaforma::ConfigurazioneSessione> c;
  return c;
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Length of the valid UTF-8 sequence at s[i], 0 when invalid.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xE2 shifted right by 4 is 14, so three bytes. A
  // continuation byte such as 0x80 matches no pattern and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they are refused. A sequence
  // running past the end also gives 0, which keeps the loop below inside the view.
  if (n == 0 || (n > 1 && c < 0xc2 && n == 2) || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
  return n;
}

bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto n = utf8Length(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

}  // namespace

const AppLogger& downloadLog() {
  static const AppLogger r("DownloadUtils");
  return r;
}

namespace ModelHub {

std::optional<std::string> accessToken() {
  for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"})
    if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

piattaforma::RichiestaRete authorizedRequest(const std::string& url, double timeoutSeconds) {
  piattaforma::RichiestaRete r;
  r.url = url;
  r.limite = fondamenta::daSecondi(timeoutSeconds);
  if (auto token = accessToken()) r.impostaIntestazione("Authorization", "Bearer " + *token);
  return r;
}

piattaforma::ConfigurazioneSessione hubSessionConfiguration() {
  std::lock_guard l(hubSessionMutex);
  if (!hubConfigurationSlot()) {
    piattaforma::ConfigurazioneSessione c;
    c.tempoRichiesta = std::chrono::seconds(1800);
    // 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB.
    c.massimoCorpo = std::size_t{64} << 20;  // listing pages and small repository files
    piattaforma::ConfigurazioneSessione::Proxy proxy;
    if (auto p = ModelRegistry::proxySettings()) {
      if (p->https) proxy.https = p->https->host + ":" + std::to_string(p->https->port);
      if (p->http) proxy.http = p->http->host + ":" + std::to_string(p->http->port);
    }
    // Set even when no proxy was found; both strings are then empty.
    c.proxyFissi = proxy;
    c.seguiReindirizzamenti = true;  // https only, the token kept to the hub's own host
    hubConfigurationSlot() = c;
  }
  return *hubConfigurationSlot();
}

std::shared_ptr<piattaforma::Sessione> sharedSession() {
  // Must come before the lock: hubSessionConfiguration takes the same mutex, and calling it while
  // holding that mutex would deadlock.
  auto configuration = hubSessionConfiguration();
  std::lock_guard l(hubSessionMutex);
  if (!hubSessionSlot()) hubSessionSlot() = piattaforma::creaSessione(configuration);
  return hubSessionSlot();
}

void setSharedSession(std::shared_ptr<piattaforma::Sessione> session) {
  std::lock_guard l(hubSessionMutex);
  // After a null, the next sharedSession call builds a new session from the stored configuration,
  // without reading the proxy settings again.
  hubSessionSlot() = std::move(session);
}

bool offlineMode() { return hubOffline.load(); }
void setOfflineMode(bool on) { hubOffline.store(on); }

fondamenta::Compito<piattaforma::RispostaRete> fetchWithAuth(std::string url) {
  if (offlineMode()) throw DownloadError::networkDisabled("fetchWithAuth(" + url + ")");
  auto request = authorizedRequest(url, 1800);
  // The local pointer keeps the session alive across the await, even if setSharedSession replaces
  // it meanwhile.
  auto session = sharedSession();
  auto response = co_await session->esegui(std::move(request));
  co_return response;
}

}  // namespace ModelHub

bool looksLikeHTML(std::string_view body) {
  auto head = body.substr(0, 512);
  std::string text;
  for (std::size_t i = 0; i < head.size();) {
    auto n = utf8Length(head, i);
    if (!n) {
      // One replacement character per undecodable byte, so decoding goes on. It is not white
      // space: a stray byte before "<html" therefore prevents a match.
      text += "\xef\xbf\xbd";  // U+FFFD
      ++i;
      continue;
    }
    for (std::size_t k = 0; k < n; ++k)
      text += static_cast<char>(std::tolower(static_cast<unsigned char>(head[i + k])));
    i += n;
  }
  auto t = trimmed(text);
  return t.starts_with("<!doctype html") || t.starts_with("<html") || t.starts_with("<?xml");
}

void rejectMarkupBody(std::string_view body, const std::string& path) {
  auto head = body.substr(0, 512);
  if (validUTF8(head)) {
    auto t = trimmed(head);
    if (t.starts_with("<") || looksLikeHTML(body)) {
      // The first 100 characters, not bytes.
      std::size_t end = 0;
      // Ends for certain: the head was validated and trimming removes only ASCII, so each step is
      // at least one byte and never splits a character.
      for (int chars = 0; end < t.size() && chars < 100; ++chars) end += utf8Length(t, end);
      throw DownloadError::htmlErrorResponse(path, std::string(t.substr(0, end)));
    }
    return;
  }
  // Undecodable text is held to the stricter test, since a binary file may well contain "<" early
  // on. The error then carries no excerpt.
  if (looksLikeHTML(body)) throw DownloadError::htmlErrorResponse(path, "");
}

std::optional<double> retryAfterSeconds(const piattaforma::RispostaRete& response) {
  auto value = response.intestazione("Retry-After");
  if (!value) return std::nullopt;
  const std::string& v = *value;
  // strtod skips leading white space, so that is ruled out first. The whole value must be
  // consumed: "2.5" gives 2.5, "-3" gives 0, and "5 s" falls through to the date form.
  if (!v.empty() && !isSpace(static_cast<unsigned char>(v.front()))) {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (end == v.c_str() + v.size()) return (std::isnan(d) || d < 0) ? 0.0 : d;
  }
  std::tm tm{};
  const char* rest = strptime(v.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!rest || *rest) return std::nullopt;
  // timegm reads the fields as UTC, which the GMT format requires; mktime would shift them by the
  // local zone. A date already past gives 0.
  auto when = std::chrono::system_clock::from_time_t(timegm(&tm));
  auto now = fondamenta::orologioParete().adesso();
  double seconds = std::chrono::duration<double>(when - now).count();
  return seconds > 0 ? seconds : 0.0;
}

std::string urlPathOf(const std::string& url) {
  auto scheme = url.find("://");
  std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
  std::string path;
  if (scheme != std::string::npos) {
    auto slash = rest.find('/');
    rest = slash == std::string::npos ? "" : rest.substr(slash);
  }
  // Cut before decoding, so an escaped %3F stays part of the path as "?" and does not end it.
  rest = rest.substr(0, rest.find_first_of("?#"));
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      // "a%20b" becomes "a b". An incomplete or non-hex escape is copied as it stands.
      path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

std::string percentEncodePath(const std::string& path) {
  static const std::string allowed = "-._~!$&'()*+,;=:@/";
  std::string out;
  for (unsigned char c : path) {
    // "%" is not in the allowed set, so the input must be a plain path: "a%20b" would come out as
    // "a%2520b".
    if (std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      // The high four bits, then the low four: a space, 0x20, becomes "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace sonetrakit
