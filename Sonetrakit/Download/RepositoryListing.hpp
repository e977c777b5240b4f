#pragma once
// The hub's paged, one-folder-at-a-time tree listing turned into one flat list of
// files: path, published size and content id of every file the include predicate
// keeps, folders it accepts entered depth first in their place.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace sonetrakit {

struct RemoteFile {
  struct ContentID {
    enum class Kind { lfsSHA256, gitBlobSHA1 };
    Kind kind;
    std::string value;
    bool operator==(const ContentID&) const = default;
  };
  std::string path;
  std::int64_t size = -1;
  std::optional<ContentID> contentID;
  bool operator==(const RemoteFile&) const = default;
};

// (path, isDirectory) -> keep the file or enter the folder.
using ListingPredicate = std::function<bool(const std::string& path, bool isDirectory)>;

// What one listing may cost before it is taken for a hub that never ends: folders
// entered below the listed one, page requests and entries named by the pages of
// the whole call. All lie far above any real model repository (a handful of
// levels, a few hundred folders, bundles of a handful of files each).
struct ListingLimits {
  int maxDepth = 32;
  int maxRequests = 4096;
  int maxEntries = 5000;
};

// Lists `path` (empty: the root) of `repoId` at `revision`; a null session is the shared one.
// An entry that is not a plain path below the folder listed ("." or ".." segments,
// empty segments, another folder), or a listing past its limits, fails the call
// with invalidResponse naming what was wrong, said once in the log. The token
// goes only to the origin (scheme, host, port) of the listed address: a "next"
// page elsewhere is asked without it.
fondamenta::Compito<std::vector<RemoteFile>> listTree(std::string repoId, std::string revision, std::string path,
                                                      ListingPredicate include,
                                                      std::shared_ptr<piattaforma::Sessione> session = nullptr,
                                                      ListingLimits limits = {});
// Whether `entry` lies below `folder` (empty: the root) through plain segments only.
bool isPlainPathBelow(const std::string& entry, const std::string& folder);
// The address of the Link entry whose rel holds "next".
std::optional<std::string> nextPageURL(const piattaforma::RispostaRete& response);
// Each byte as two lower-case hexadecimal digits.
std::vector<std::string> hexByteStrings(const unsigned char* bytes, std::size_t count);

}  // namespace sonetrakit
