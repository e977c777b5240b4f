#include "Sonetrakit/Download/RepositoryListing.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "Piattaforma/Rete/RichiestaRete.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"

namespace sonetrakit {

namespace {

const AppLogger& listerLog() {
  static const AppLogger r("HFTreeLister");
  return r;
}

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trimmedOf(const std::string& s, const std::string& chars) {
  auto b = s.find_first_not_of(chars);
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

fondamenta::Compito<piattaforma::RispostaRete> fetchTreePage(std::string url,
                                                             std::shared_ptr<piattaforma::Sessione> session) {
  if (ModelHub::offlineMode()) throw DownloadError::networkDisabled("listTree(" + urlPathOf(url) + ")");
  auto request = ModelHub::authorizedRequest(url, 1800);
  auto response = co_await session->esegui(std::move(request));
  co_return response;
}

std::optional<RemoteFile::ContentID> contentIDOf(const nlohmann::json& e) {
  using K = RemoteFile::ContentID::Kind;
  if (e.contains("lfs")) {
    const auto& lfs = e["lfs"];
    if (lfs.is_object() && lfs.contains("oid") && lfs["oid"].is_string())
      return RemoteFile::ContentID{K::lfsSHA256, lfs["oid"].get<std::string>()};
    return std::nullopt;
  }
  if (e.contains("oid") && e["oid"].is_string())
    return RemoteFile::ContentID{K::gitBlobSHA1, e["oid"].get<std::string>()};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> nextPageURL(const piattaforma::RispostaRete& response) {
  auto link = response.intestazione("Link");
  if (!link) return std::nullopt;
  std::string rest = *link;
  for (;;) {
    auto open = rest.find('<');
    if (open == std::string::npos) return std::nullopt;
    auto close = rest.find('>', open);
    if (close == std::string::npos) return std::nullopt;
    auto candidate = rest.substr(open + 1, close - open - 1);
    auto comma = rest.find(',', close);
    auto params = lowered(rest.substr(close + 1, comma == std::string::npos ? std::string::npos : comma - close - 1));
    auto rel = params.find("rel=");
    if (rel != std::string::npos) {
      auto value = params.substr(rel + 4);
      value = value.substr(0, value.find(';'));
      value = trimmedOf(trimmedOf(value, " \t\r\n"), "\"");
      std::istringstream words(value);
      std::string w;
      while (words >> w)
        if (w == "next") {
          if (!ModelRegistry::parsesAsURL(candidate) || candidate.empty()) return std::nullopt;
          return candidate;
        }
    }
    if (comma == std::string::npos) return std::nullopt;
    rest = rest.substr(comma + 1);
  }
}

std::vector<std::string> hexByteStrings(const unsigned char* bytes, std::size_t count) {
  static const char* digits = "0123456789abcdef";
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back({digits[bytes[i] >> 4], digits[bytes[i] & 15]});
  return out;
}

fondamenta::Compito<std::vector<RemoteFile>> listTree(std::string repoId, std::string revision, std::string path,
                                                      ListingPredicate include,
                                                      std::shared_ptr<piattaforma::Sessione> session) {
  if (!session) session = ModelHub::sharedSession();
  std::string address = ModelRegistry::apiModelsURL(repoId, "tree/" + revision + (path.empty() ? "" : "/" + path));
  std::vector<RemoteFile> results;
  std::set<std::string> requested;
  for (;;) {
    if (!requested.insert(address).second) {
      listerLog().warning(fmt::format("Pagination cursor for {} repeats {}; stopping after {} page(s).",
                                      path.empty() ? "repo root" : path, address, requested.size()));
      co_return results;
    }
    auto page = fetchTreePage(address, session);
    auto response = co_await std::move(page);
    if (response.stato == 429 || response.stato == 503)
      throw DownloadError::rateLimited(
          response.stato, "Rate limited while " +
                              (path.empty() ? std::string("listing files") : "listing files in " + path) + " (HTTP " +
                              std::to_string(response.stato) + ")");
    rejectMarkupBody(response.corpo, path);
    auto body = nlohmann::json::parse(response.corpo);
    if (!body.is_array() || !std::all_of(body.begin(), body.end(), [](const auto& e) { return e.is_object(); }))
      throw DownloadError::invalidResponse();
    for (const auto& e : body) {
      if (!e.contains("path") || !e["path"].is_string() || !e.contains("type") || !e["type"].is_string()) continue;
      auto entryPath = e["path"].get<std::string>();
      auto type = e["type"].get<std::string>();
      if (type == "directory") {
        if (!include(entryPath, true)) continue;
        auto sub = listTree(repoId, revision, entryPath, include, session);
        auto files = co_await std::move(sub);
        results.insert(results.end(), files.begin(), files.end());
      } else if (type == "file") {
        if (!include(entryPath, false)) continue;
        RemoteFile f;
        f.path = entryPath;
        f.size = e.contains("size") && e["size"].is_number_integer() ? e["size"].get<std::int64_t>() : -1;
        f.contentID = contentIDOf(e);
        results.push_back(std::move(f));
      }
    }
    auto next = nextPageURL(response);
    if (!next) co_return results;
    address = *next;
  }
}

}  // namespace sonetrakit
