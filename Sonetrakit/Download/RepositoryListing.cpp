/*
 * Walks a repository's tree on the hub folder by folder and page by page, and returns one flat
 * list of the files the predicate keeps. listTree sets up a Walk that every folder of the call
 * shares, and listFolder calls itself for each folder accepted. For a page, control runs from
 * fetchTreePage through parsePage to the entry checks, then nextPageURL yields the following
 * address or ends the folder. The request and entry counters live in the Walk, so the limits hold
 * for the whole call and not per folder. The top folder has to start first, because it fixes the
 * origin that decides which pages are asked with the token.
 */
#include "Sonetrakit/Download/RepositoryListing.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>

#include "Piattaforma/Rete/RichiestaRete.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace {

const AppLogger& listerLog() {
  static const AppLogger r("HFTreeLister");
  return r;
}

std::string lowered(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trimmedOf(const std::string& s, const std::string& chars) {
  auto b = s.find_first_not_of(chars);
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

// Scheme, host and port: where the listing's token may go.
std::optional<std::string> originOf(const std::string& url) {
  // The scheme is lowered by hand, so "HTTPS" and "https" compare equal. An address without "://"
  // has no origin, and fetchTreePage then asks for it without the token.
  auto hostPort = piattaforma::origine(url);
  auto scheme = url.find("://");
  if (!hostPort || scheme == std::string::npos) return std::nullopt;
  return lowered(url.substr(0, scheme)) + "://" + *hostPort;
}

// A page of another origin than the listed one (a "next" link elsewhere) is
// asked without the token, as a redirect there would be.
fondamenta::Compito<piattaforma::RispostaRete> fetchTreePage(std::string url, std::optional<std::string> origin,
                                                             std::shared_ptr<piattaforma::Sessione> session) {
  // Asked again for each page, so a listing already under way stops at its next page once offline
  // mode is on.
  if (ModelHub::offlineMode()) throw DownloadError::networkDisabled("listTree(" + urlPathOf(url) + ")");
  piattaforma::RichiestaRete request;
  // The test that origin holds a value is needed: two empty optionals compare equal, so without it
  // an unreadable listed address would match an unreadable page address and take the authorized
  // branch.
  if (origin && originOf(url) == origin) {
    request = ModelHub::authorizedRequest(url, 1800);
  } else {
    request.url = url;
    request.limite = fondamenta::daSecondi(1800);
  }
  auto response = co_await session->esegui(std::move(request));
  co_return response;
}

std::optional<RemoteFile::ContentID> contentIDOf(const nlohmann::json& e) {
  using K = RemoteFile::ContentID::Kind;
  // The presence of "lfs" settles the kind. Without a usable oid inside it the file gets no id at
  // all, since the outer oid of an LFS file is the hash of its small pointer file and would not
  // match the downloaded content.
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

// Goes through the header entry by entry. With <A>; rel="prev", <B>; rel="next" the first pass
// reads A, finds the word "prev" and cuts after the comma; the second reads B, finds "next" and
// returns it.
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
    // Searched from the closing bracket on, so a comma within the address does not split the
    // entry.
    auto comma = rest.find(',', close);
    auto params = lowered(rest.substr(close + 1, comma == std::string::npos ? std::string::npos : comma - close - 1));
    auto rel = params.find("rel=");
    if (rel != std::string::npos) {
      auto value = params.substr(rel + 4);
      value = value.substr(0, value.find(';'));
      value = trimmedOf(trimmedOf(value, " \t\r\n"), "\"");
      // One rel may list several words, as in "prev next", so each is compared in turn.
      std::istringstream words(value);
      std::string w;
      while (words >> w)
        if (w == "next") {
          // A "next" address that is empty or does not parse ends the search: later entries are
          // not tried, and listFolder takes this page as the last.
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
  // High half first, keeping the leading zero: byte 0x0a gives "0a".
  for (std::size_t i = 0; i < count; ++i) out.push_back({digits[bytes[i] >> 4], digits[bytes[i] & 15]});
  return out;
}

bool isPlainPathBelow(const std::string& entry, const std::string& folder) {
  std::string_view rest = entry;
  if (!folder.empty()) {
    // The character after the folder must be a slash. For folder "m", "m/a" passes and leaves "a",
    // while "mm/a" fails here and "m" itself fails on its length.
    if (rest.size() <= folder.size() || !rest.starts_with(folder) || rest[folder.size()] != '/') return false;
    rest.remove_prefix(folder.size() + 1);
  }
  if (rest.empty() || rest.find('\0') != std::string_view::npos) return false;
  for (;;) {
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    // An empty segment stands for a leading, doubled or trailing slash: "a//b" and "a/" are both
    // refused.
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

// Named rather than anonymous: coroutine frames that hold these types have linkage.
namespace listing_detail {

// What every folder of one listTree call shares.
struct Walk {
  std::string repoId;
  std::string revision;
  ListingPredicate include;
  std::shared_ptr<piattaforma::Sessione> session;
  ListingLimits limits;
  std::optional<std::string> origin;  // of the listed address: the token goes there only
  // Pages asked for so far, over all folders.
  int requests = 0;
  int entries = 0;  // named by every page read so far
};

std::string folderLabel(const std::string& path) { return path.empty() ? "repo root" : path; }

// A listing refused for what the hub sent: said once in the log, then thrown.
[[noreturn]] void refuse(const Walk& walk, std::string reason) {
  listerLog().warning(fmt::format("Listing of {} refused: {}.", walk.repoId, reason));
  throw DownloadError::invalidResponse(std::move(reason));
}

// The page's entries, counted against the listing's cap as they are read (a
// page far past it is refused before it is held whole), each kept with the
// members the listing reads only.
nlohmann::json parsePage(Walk& walk, const std::string& body) {
  using E = nlohmann::json::parse_event_t;
  // The parser calls this with the nesting depth: 0 for the page's array, 1 for an entry, 2 for
  // the entry's members, 3 for what lies inside "lfs". Entries are counted when they start, not
  // when they end, so each counts once; at the default cap the 5001st throws out of the parse.
  // Returning false drops the element.
  const auto keep = [&walk](int depth, E event, nlohmann::json& parsed) {
    if (depth == 1 && (event == E::object_start || event == E::array_start || event == E::value) &&
        ++walk.entries > walk.limits.maxEntries)
      refuse(walk, fmt::format("the listing of {} names more than {} entries", walk.repoId, walk.limits.maxEntries));
    if (event != E::key) return depth <= 3;
    const auto& k = parsed.get_ref<const std::string&>();
    if (depth == 2) return k == "path" || k == "type" || k == "size" || k == "oid" || k == "lfs";
    return depth == 3 && k == "oid";
  };
  return nlohmann::json::parse(body, keep);
}

// The Walk is passed as a shared pointer by value, so each coroutine frame keeps it alive while
// suspended. Depth is 0 for the listed folder and grows by one per level.
fondamenta::Compito<std::vector<RemoteFile>> listFolder(std::shared_ptr<Walk> walk, std::string path, int depth) {
  std::string address = ModelRegistry::apiModelsURL(
      walk->repoId, "tree/" + walk->revision + (path.empty() ? "" : "/" + percentEncodePath(path)));
  // Must precede the first fetch. Folders below compare their addresses with this origin and do
  // not replace it.
  if (depth == 0) walk->origin = originOf(address);
  std::vector<RemoteFile> results;
  std::set<std::string> requested;
  for (;;) {
    // Pages that lead back to one already read would loop until the request limit. If page 2 names
    // page 1 as next, the folder ends after 2 pages with the files found so far.
    if (!requested.insert(address).second) {
      listerLog().warning(fmt::format("Pagination cursor for {} repeats {}; stopping after {} page(s).",
                                      folderLabel(path), address, requested.size()));
      co_return results;
    }
    // Counted before sending, so the request over the limit is not made.
    if (++walk->requests > walk->limits.maxRequests)
      refuse(*walk, fmt::format("listing {} took more than {} requests", walk->repoId, walk->limits.maxRequests));
    auto page = fetchTreePage(address, walk->origin, walk->session);
    auto response = co_await std::move(page);
    // Reported as rateLimited, which isTransientNetworkError counts as worth another try.
    if (response.stato == 429 || response.stato == 503)
      throw DownloadError::rateLimited(
          response.stato, "Rate limited while " +
                              (path.empty() ? std::string("listing files") : "listing files in " + path) + " (HTTP " +
                              std::to_string(response.stato) + ")");
    rejectMarkupBody(response.corpo, path);
    auto body = parsePage(*walk, response.corpo);
    if (!body.is_array() || !std::all_of(body.begin(), body.end(), [](const auto& e) { return e.is_object(); }))
      throw DownloadError::invalidResponse();
    for (const auto& e : body) {
      // Each contains() has to come before its lookup, as operator[] on a const object is
      // undefined for an absent key. An entry lacking either member is skipped, whereas a
      // non-object entry has failed the whole page above.
      if (!e.contains("path") || !e["path"].is_string() || !e.contains("type") || !e["type"].is_string()) continue;
      auto entryPath = e["path"].get<std::string>();
      auto type = e["type"].get<std::string>();
      if (type != "directory" && type != "file") continue;
      // Before the predicate, which matches by prefix: "m.mlmodelc/.." would list the folder above again.
      if (!isPlainPathBelow(entryPath, path))
        refuse(*walk, fmt::format("the listing of {} names {}, which is not a plain path inside it",
                                  folderLabel(path), logExcerpt(entryPath)));
      if (type == "directory") {
        // Asked before the depth check, so a folder the predicate turns down costs no request and
        // cannot trip the limit.
        if (!walk->include(entryPath, true)) continue;
        if (depth + 1 > walk->limits.maxDepth)
          refuse(*walk, fmt::format("the listing of {} goes deeper than {} folders, at {}", walk->repoId,
                                    walk->limits.maxDepth, logExcerpt(entryPath)));
        auto sub = listFolder(walk, entryPath, depth + 1);
        auto files = co_await std::move(sub);
        results.insert(results.end(), files.begin(), files.end());
      } else {
        if (!walk->include(entryPath, false)) continue;
        RemoteFile f;
        f.path = entryPath;
        // -1 marks a size the hub did not give as an integer.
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

}  // namespace listing_detail

// The path must not end in a slash: for "m/" the entry "m/a" would be refused, since
// isPlainPathBelow looks for a slash right after the folder's text.
fondamenta::Compito<std::vector<RemoteFile>> listTree(std::string repoId, std::string revision, std::string path,
                                                      ListingPredicate include,
                                                      std::shared_ptr<piattaforma::Sessione> session,
                                                      ListingLimits limits) {
  auto walk = std::make_shared<listing_detail::Walk>();
  walk->repoId = std::move(repoId);
  walk->revision = std::move(revision);
  walk->include = std::move(include);
  walk->session = session ? std::move(session) : ModelHub::sharedSession();
  walk->limits = limits;
  auto folder = listing_detail::listFolder(walk, std::move(path), 0);
  co_return co_await std::move(folder);
}

}  // namespace sonetrakit
