// Adoption of a repository folder that carries no revision marker: every local
// file is checked against the hub's listing by size and content id, what fails
// or is not listed goes (a bad file takes its whole bundle with it), and the
// folder is marked, so the download fetches only what is missing.
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "Fondamenta/FileAtomico.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"

namespace fs = std::filesystem;

namespace sonetrakit::ModelHub {

namespace {

using EvpContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Hashes the header bytes first and then the file, in pieces of 1 MiB so that memory use does not
// grow with model size. Throws if the file cannot be opened or read.
std::string adoptionDigest(const fs::path& file, const EVP_MD* md, const std::string& header) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rbe"), &std::fclose);  // "e": closed on exec
  if (!f) throw fs::filesystem_error("open", file, std::error_code(errno, std::generic_category()));
  EvpContext c(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(c.get(), md, nullptr);
  EVP_DigestUpdate(c.get(), header.data(), header.size());
  std::vector<unsigned char> chunk(1048576);
  for (;;) {
    auto n = std::fread(chunk.data(), 1, chunk.size(), f.get());
    if (n > 0) EVP_DigestUpdate(c.get(), chunk.data(), n);
    // A short read means end of file or an error, and ferror tells them apart; otherwise a failing
    // disk would yield the digest of a truncated file. A file of 2,500,000 bytes is read as
    // 1,048,576 twice and then 402,848, which ends the loop.
    if (n < chunk.size()) {
      if (std::ferror(f.get())) throw fs::filesystem_error("read", file, std::error_code(EIO, std::generic_category()));
      break;
    }
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(c.get(), out, &length);
  std::string text;
  for (auto& b : hexByteStrings(out, length)) text += b;
  return text;
}

// Works on text length alone, so item has to lie below root. With root "/m/repo", the item
// "/m/repo/a/b.bin" loses 7 characters and the slash, leaving "a/b.bin"; root itself gives an
// empty string.
std::string adoptionRelative(const fs::path& item, const fs::path& root) {
  auto full = item.string();
  auto base = root.string();
  return full.size() > base.size() ? full.substr(base.size() + 1) : "";
}

}  // namespace

// Finds the outermost bundle and rebuilds its path without empty components:
// "a//X.mlmodelc/data/w.bin" gives "a/X.mlmodelc".
std::optional<std::string> bundleOf(const std::string& relativePath) {
  std::string joined;
  std::size_t start = 0;
  while (start <= relativePath.size()) {
    auto slash = relativePath.find('/', start);
    auto component = relativePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!component.empty()) {
      joined += (joined.empty() ? "" : "/") + component;
      if (component.ends_with(".mlmodelc")) return joined;
    }
    // Must come before the next line, because npos + 1 wraps to 0 and the scan would start over
    // forever.
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return std::nullopt;
}

std::string fileSHA256(const fs::path& file) { return adoptionDigest(file, EVP_sha256(), ""); }

std::string fileGitBlobSHA1(const fs::path& file, std::int64_t size) {
  // Git hashes a blob as "blob <size>", a zero byte, then the content, so size must be the exact
  // byte count of the file. The zero byte is built with a counted string because appending the
  // literal "\0" would add nothing.
  return adoptionDigest(file, EVP_sha1(), "blob " + std::to_string(size) + std::string(1, '\0'));
}

// An empty result means there is nothing to adopt: the revision is "main", a marker already
// exists, or the folder is not a directory. An existing but empty folder still returns contents,
// with both sets empty.
std::optional<LegacyContents> legacyCacheContents(const fs::path& folder, const std::string& revision) {
  if (revision == "main") return std::nullopt;
  std::error_code e;
  if (fs::exists(fs::symlink_status(folder / kRevisionMarker, e))) return std::nullopt;
  auto st = fs::status(folder, e);
  if (!fs::exists(st) || !fs::is_directory(st)) return std::nullopt;
  // Root and items are both resolved so that their paths share a prefix even when folder is
  // reached through a link.
  auto root = fs::canonical(folder);
  LegacyContents contents;
  // The empty string stands for a folder that is itself a bundle.
  if (root.extension() == ".mlmodelc") contents.bundles.insert("");
  fs::recursive_directory_iterator it(root, e), end;
  if (e) return contents;
  for (; it != end; it.increment(e)) {
    if (e) break;
    std::error_code r;
    auto resolved = fs::weakly_canonical(it->path(), r);
    if (r) resolved = it->path();
    auto relative = adoptionRelative(resolved, root);
    if (resolved.extension() == ".mlmodelc") {
      contents.bundles.insert(relative);
      // A bundle is kept or dropped as a unit, so its inner files are not listed one by one.
      it.disable_recursion_pending();
      continue;
    }
    if (relative.ends_with(".partial") || relative.ends_with(".partial.etag")) continue;
    auto attributes = fileAttributes(it->path());
    if (attributes && attributes->type == fs::file_type::regular) contents.files.insert(relative);
  }
  return contents;
}

bool verifyLocalFile(std::int64_t listedSize, const std::optional<RemoteFile::ContentID>& id, const fs::path& file) {
  // Without a content id nothing can be proven about the file, so it counts as not matching even
  // if the size agrees.
  if (!id) return false;
  auto attributes = fileAttributes(file);
  if (!attributes || attributes->type != fs::file_type::regular || !attributes->size) return false;
  auto localSize = static_cast<std::int64_t>(*attributes->size);
  // A negative listed size skips this comparison. Checking size first spares hashing a file that
  // cannot match.
  if (listedSize >= 0 && listedSize != localSize) return false;
  std::string wanted = id->value;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
  // Hex text uses two characters per byte: 40 for the 20 bytes of SHA-1 and 64 for the 32 bytes of
  // SHA-256. An id of another length or with other characters is refused before any hashing.
  std::size_t length = id->kind == RemoteFile::ContentID::Kind::gitBlobSHA1 ? 40 : 64;
  if (wanted.size() != length || !std::all_of(wanted.begin(), wanted.end(),
                                              [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  try {
    auto digest =
        id->kind == RemoteFile::ContentID::Kind::lfsSHA256 ? fileSHA256(file) : fileGitBlobSHA1(file, localSize);
    return digest == wanted;
  } catch (...) {
    // A file that vanishes before it is hashed is simply a mismatch. Other errors go on to the
    // caller, so a file that could not be read is not taken for a bad one and deleted.
    if (isFileNotFound(std::current_exception())) return false;
    throw;
  }
}

// Sorts listed files into kept and dropped, adds local items the listing does not know, and only
// then deletes. Deciding first matters because one bad file can condemn a bundle whose other files
// were already marked as kept.
void adoptLegacyCache(const fs::path& folder, const std::string& revision, const std::vector<RemoteFile>& listing,
                      const std::optional<std::string>& subPath) {
  auto contents = legacyCacheContents(folder, revision);
  if (!contents) return;
  ensureOwnedByUser(folder);
  bool folderIsBundle = folder.extension() == ".mlmodelc";
  std::set<std::string> expectedBundles, expectedFiles, bundlesToDrop;
  std::vector<fs::path> filesToDrop;
  std::vector<std::pair<fs::path, std::optional<std::string>>> kept;
  for (const auto& remote : listing) {
    auto relative = relativeToSubPath(remote.path, subPath);
    // If the folder is itself a bundle, each listed file belongs to the bundle "", so one mismatch
    // removes the whole folder.
    std::optional<std::string> bundle = folderIsBundle ? std::optional<std::string>("") : bundleOf(relative);
    if (bundle) expectedBundles.insert(*bundle);
    expectedFiles.insert(relative);
    auto url = folder / relative;
    // A listed file that is absent fails the check as well. Inside a bundle that drops the bundle,
    // so an incomplete bundle is fetched again in full; a loose one merely adds a path whose
    // removal does nothing.
    if (verifyLocalFile(remote.size, remote.contentID, url)) kept.emplace_back(url, bundle);
    else if (bundle) bundlesToDrop.insert(*bundle);
    else filesToDrop.push_back(url);
  }
  for (auto& b : contents->bundles)
    if (!expectedBundles.count(b)) bundlesToDrop.insert(b);
  for (auto& f : contents->files)
    if (!expectedFiles.count(f)) filesToDrop.push_back(folder / f);

  std::vector<fs::path> removals;
  for (auto& b : bundlesToDrop) removals.push_back(b.empty() ? folder : folder / b);
  for (auto& f : filesToDrop) removals.push_back(f);
  for (auto& f : filesToDrop) {
    removals.push_back(withExtension(f, "partial"));
    removals.push_back(withExtension(f, "partial.etag"));
  }
  for (auto& [url, bundle] : kept)
    if (!bundle || !bundlesToDrop.count(*bundle)) {
      removals.push_back(withExtension(url, "partial"));
      removals.push_back(withExtension(url, "partial.etag"));
    }
  for (auto& item : removals) {
    std::error_code e;
    fs::remove_all(item, e);
    // An item that is already gone is fine, for instance one inside a folder removed earlier in
    // the loop. Any other failure stops here, before the marker is written.
    if (e && e != std::errc::no_such_file_or_directory) throw fs::filesystem_error("remove", item, e);
  }
  // The folder may just have been removed as the bundle "", and the marker needs it to exist.
  fs::create_directories(folder);
  // Written last, so an interrupted adoption leaves no marker and the next call checks everything
  // again. Once it exists, legacyCacheContents returns empty and adoption is skipped.
  fondamenta::FileAtomico::scrivi(folder / kRevisionMarker, revision + "\n", {0644});
}

}  // namespace sonetrakit::ModelHub
