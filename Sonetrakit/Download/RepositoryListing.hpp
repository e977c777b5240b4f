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

// Lists `path` (empty: the root) of `repoId` at `revision`; a null session is the shared one.
fondamenta::Compito<std::vector<RemoteFile>> listTree(std::string repoId, std::string revision, std::string path,
                                                      ListingPredicate include,
                                                      std::shared_ptr<piattaforma::Sessione> session = nullptr);
// The address of the Link entry whose rel holds "next".
std::optional<std::string> nextPageURL(const piattaforma::RispostaRete& response);
// Each byte as two lower-case hexadecimal digits.
std::vector<std::string> hexByteStrings(const unsigned char* bytes, std::size_t count);

}  // namespace sonetrakit
