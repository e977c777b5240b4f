/*
 * Turns model and dataset ids into hub addresses and reads proxy endpoints from the environment. A
 * model id is first rewritten through the override table, then joined to the current base address;
 * a dataset id is joined as given. checked() turns a refused address into a thrown Error. The base
 * override and both tables sit in function-local statics that are consulted again on each call, so
 * a change affects addresses built afterwards, not those already handed out.
 */
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit::ModelRegistry {

namespace {

const AppLogger& registryLog() {
  static const AppLogger r("ModelRegistry");
  return r;
}

// Stays empty until setBaseURL runs, which is how baseURL tells an override from none; both reach
// the same object through this reference.
std::optional<std::string>& baseOverride() {
  static std::optional<std::string> v;
  return v;
}

// Longest key first; a key applies to the whole id or to a leading part that ends at "/".
std::optional<std::pair<std::string, std::string>> matchingKey(const std::map<std::string, std::string>& table,
                                                               const std::string& id) {
  std::vector<const std::pair<const std::string, std::string>*> keys;
  for (auto& kv : table) keys.push_back(&kv);
  // With keys "a" and "a/b", the id "a/b/c" takes "a/b" because it is tested first. The id "a/bc"
  // fails on "a/b", since "c" follows instead of "/", and falls back to "a".
  std::stable_sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
  for (auto* kv : keys)
    if (id == kv->first || (id.size() > kv->first.size() && id.compare(0, kv->first.size(), kv->first) == 0 &&
                            id[kv->first.size()] == '/'))
      return *kv;
  return std::nullopt;
}

std::string checked(std::string text) {
  if (!parsesAsURL(text)) throw Error::invalidURL(text);
  return text;
}

std::optional<ProxyEndpoint> parseProxy(const std::string& value, const char* scheme) {
  std::optional<ProxyEndpoint> r;
  auto sep = value.find("://");
  if (sep != std::string::npos && sep > 0 && parsesAsURL(value)) {
    auto authority = value.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    auto colon = authority.rfind(':');
    // Both a host and a port must be present. A "]" after the last colon means the colon belongs
    // to a bracketed IPv6 host, so "[::1]" has no port and is refused, while "[::1]:8080" gives
    // host "[::1]" and port 8080.
    if (colon != std::string::npos && colon > 0 && colon + 1 < authority.size() &&
        authority.find(']', colon) == std::string::npos) {
      auto portText = authority.substr(colon + 1);
      // At most five digits keeps std::stoi from overflowing, as 99999 still fits an int.
      if (portText.size() <= 5 && std::all_of(portText.begin(), portText.end(), ::isdigit))
        r = ProxyEndpoint{authority.substr(0, colon), std::stoi(portText)};
    }
  }
  if (r) registryLog().info(fmt::format("Configured {} proxy: {}:{}", scheme, r->host, r->port));
  else registryLog().warning(fmt::format("Invalid {} proxy URL: {}", scheme, value));
  return r;
}

}  // namespace

std::string baseURL() {
  if (baseOverride()) return *baseOverride();
  if (const char* v = std::getenv("REGISTRY_URL")) return v;
  if (const char* v = std::getenv("MODEL_REGISTRY_URL")) return v;
  return kDefaultBaseURL;
}

void setBaseURL(std::string url) { baseOverride() = std::move(url); }

std::map<std::string, std::string>& repoIdOverrides() {
  static std::map<std::string, std::string> t;
  return t;
}
std::map<std::string, std::string>& revisionOverrides() {
  static std::map<std::string, std::string> t;
  return t;
}

std::string resolveRepoId(const std::string& repoId) {
  auto m = matchingKey(repoIdOverrides(), repoId);
  if (!m) return repoId;
  // Only the matched part is replaced: with "SonetraLabs" mapped to "mirror", "SonetraLabs/x"
  // becomes "mirror" plus "/x".
  return m->second + repoId.substr(m->first.size());
}

// The lookup uses the id as passed in, not the one resolveRepoId would return, so keys here are
// written with the original ids.
std::string resolveRevision(const std::string& repoId, const std::string& defaultRevision) {
  auto m = matchingKey(revisionOverrides(), repoId);
  return m ? m->second : defaultRevision;
}

std::string apiModelsURL(const std::string& repoId, const std::string& path) {
  return checked(baseURL() + "/api/models/" + resolveRepoId(repoId) + "/" + path);
}
std::string resolveURL(const std::string& repoId, const std::string& path, const std::string& revision) {
  return checked(baseURL() + "/" + resolveRepoId(repoId) + "/resolve/" + revision + "/" + path);
}
std::string apiDatasetsURL(const std::string& datasetId, const std::string& path) {
  return checked(baseURL() + "/api/datasets/" + datasetId + "/" + path);
}
std::string datasetResolveURL(const std::string& datasetId, const std::string& path, const std::string& revision) {
  return checked(baseURL() + "/datasets/" + datasetId + "/resolve/" + revision + "/" + path);
}
std::string datasetResolveBase(const std::string& datasetId, const std::string& revision) {
  return baseURL() + "/datasets/" + datasetId + "/resolve/" + revision;
}

// The base class is initialised before text_, so the message is built from the text before it is
// moved away.
Error::Error(std::string text)
    : DomainError("ModelRegistry.Error", 0, "Invalid URL construction: " + text), text_(std::move(text)) {}
Error Error::invalidURL(std::string text) { return Error(std::move(text)); }

bool parsesAsURL(const std::string& text) {
  static const std::string refused = " \"<>\\^`{|}";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c >= 0x7f || refused.find(static_cast<char>(c)) != std::string::npos) return false;
    // An escape needs two hex digits after the "%": "a%2F" passes, while "a%2" is refused by the
    // length test before anything past the end is read.
    if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                     !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
      return false;
  }
  return true;
}

std::optional<ProxySettings> proxySettings() {
  ProxySettings s;
  if (const char* v = std::getenv("https_proxy")) s.https = parseProxy(v, "HTTPS");
  if (const char* v = std::getenv("http_proxy")) s.http = parseProxy(v, "HTTP");
  // One valid endpoint is enough for a result; the other then stays empty.
  if (!s.https && !s.http) return std::nullopt;
  return s;
}

}  // namespace sonetrakit::ModelRegistry
