#pragma once
// What every network operation of the model download code shares: the hub token
// from the environment, the authorised request, the one hub session (proxies
// fixed from the lower-case variables when it is made), the offline switch, and
// the checks of a server's answer (markup pages, Retry-After).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Asincrono.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace sonetrakit {

// The log of the download and cache code (category "DownloadUtils").
const AppLogger& downloadLog();

namespace ModelHub {

// HF_TOKEN, then HUGGING_FACE_HUB_TOKEN, then HUGGINGFACEHUB_API_TOKEN; a variable
// that is present ends the search even when empty. Read anew on every call.
std::optional<std::string> accessToken();
// GET with the given time-out and, when a token exists, "Authorization: Bearer <token>".
piattaforma::RichiestaRete authorizedRequest(const std::string& url, double timeoutSeconds);
// Made once, on first use, with the proxies of ModelRegistry::proxySettings ("" when none).
std::shared_ptr<piattaforma::Sessione> sharedSession();
// Replaces the shared session (tests and hosts with their own transport); null restores it.
void setSharedSession(std::shared_ptr<piattaforma::Sessione> session);
// The configuration the shared session was made from.
piattaforma::ConfigurazioneSessione hubSessionConfiguration();

bool offlineMode();
void setOfflineMode(bool on);

// A GET of `url` with the token; the answer as received, whatever its status.
fondamenta::Compito<piattaforma::RispostaRete> fetchWithAuth(std::string url);

}  // namespace ModelHub

// Aliases under the names the download code also uses.
inline std::optional<std::string> hubToken() { return ModelHub::accessToken(); }
inline std::shared_ptr<piattaforma::Sessione> sharedHubSession() { return ModelHub::sharedSession(); }
inline piattaforma::RichiestaRete authorizedRequest(const std::string& url, double timeoutSeconds) {
  return ModelHub::authorizedRequest(url, timeoutSeconds);
}

// The first 512 bytes, decoded, lower-cased and trimmed, begin with an HTML doctype,
// an html element or an XML declaration.
bool looksLikeHTML(std::string_view body);
// Refuses a body whose text starts with "<" (or that looksLikeHTML): htmlErrorResponse.
void rejectMarkupBody(std::string_view body, const std::string& path);
// The Retry-After delay in seconds (never negative), from a number or an HTTP date.
std::optional<double> retryAfterSeconds(const piattaforma::RispostaRete& response);

// The path of an address, percent escapes decoded (no scheme, host or query).
std::string urlPathOf(const std::string& url);
// A repository path percent-encoded for a URL path ("/" kept).
std::string percentEncodePath(const std::string& path);

}  // namespace sonetrakit
