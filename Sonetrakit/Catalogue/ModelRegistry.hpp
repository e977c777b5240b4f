#pragma once
// The one place that decides which model hub the package talks to and how its
// addresses are spelled: the base address (code override, then REGISTRY_URL, then
// MODEL_REGISTRY_URL, then the public hub; the environment read on every use),
// repository-id and revision redirection tables, and the proxies of the hub
// connection from the lower-case proxy variables.
#include <map>
#include <optional>
#include <string>

#include "Sonetrakit/Download/DomainError.hpp"

namespace sonetrakit::ModelRegistry {

inline constexpr const char* kDefaultBaseURL = "https://huggingface.co";

std::string baseURL();
// Stores the override; nothing removes it again.
void setBaseURL(std::string url);

// Process-wide tables, set before any download starts (no locking).
std::map<std::string, std::string>& repoIdOverrides();
std::map<std::string, std::string>& revisionOverrides();

std::string resolveRepoId(const std::string& repoId);
std::string resolveRevision(const std::string& repoId, const std::string& defaultRevision);

// Address builders: plain concatenation, then the URL parser's check (Error).
std::string apiModelsURL(const std::string& repoId, const std::string& path);
std::string resolveURL(const std::string& repoId, const std::string& path, const std::string& revision);
std::string apiDatasetsURL(const std::string& datasetId, const std::string& path);
std::string datasetResolveURL(const std::string& datasetId, const std::string& path, const std::string& revision);
std::string datasetResolveBase(const std::string& datasetId, const std::string& revision);

// invalidURL: "Invalid URL construction: " + the text.
class Error : public DomainError {
 public:
  static Error invalidURL(std::string text);
  const std::string& text() const { return text_; }

 private:
  Error(std::string text);
  std::string text_;
};

// True for a text the URL parser accepts (absolute or relative reference).
bool parsesAsURL(const std::string& text);

struct ProxyEndpoint {
  std::string host;
  int port = 0;
  bool operator==(const ProxyEndpoint&) const = default;
};
struct ProxySettings {
  std::optional<ProxyEndpoint> https, http;
  bool operator==(const ProxySettings&) const = default;
};
// From https_proxy and http_proxy (lower case only); none when neither is valid.
std::optional<ProxySettings> proxySettings();

}  // namespace sonetrakit::ModelRegistry
