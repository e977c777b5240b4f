/*
 * Ties model folders on disk to a hub revision and works out from the file system what is absent,
 * incomplete or short. A folder is first compared with its marker file; one that does not match is
 * deleted whole and recreated, so files of two revisions never mix in it. No state is kept in
 * memory between calls, so each answer reflects the disk at that moment. Cleanup comes in two
 * forms: recovery deletions log a failure and carry on, while preparing a revision or clearing one
 * repository lets the error reach the caller.
 */
#include "Sonetrakit/Download/ModelCache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"

namespace fs = std::filesystem;

namespace sonetrakit::ModelHub {

namespace {

fs::path xdgFolder(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  // Only an absolute value counts; an unset, empty or relative variable falls through to the home
  // folder, so the cache never depends on the working directory.
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/") / fallback;
}

bool whitespaceOrNewline(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::optional<std::string> readWhole(const fs::path& p) {
  fondamenta::FileInLettura f(p);
  if (!f) return std::nullopt;
  std::string s{std::istreambuf_iterator<char>(f), {}};
  if (f.bad()) return std::nullopt;
  return s;
}

bool isValidUTF8Text(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length, and 0 marks a byte that cannot start one. For
    // example 0xE2 >> 4 is 14, so three bytes are expected, and the two after it must have the
    // form 10xxxxxx.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

void writeMarker(const fs::path& folder, const std::string& revision) {
  fondamenta::FileAtomico::scrivi(folder / kRevisionMarker, revision + "\n", {0644});
}

}  // namespace

fs::path defaultModelsRoot() { return MLModelConfigurationUtils::defaultModelsDirectory(); }
fs::path homeCacheRoot() { return xdgFolder("XDG_CACHE_HOME", ".cache") / "sonetrakit"; }

fs::path withExtension(const fs::path& path, const std::string& extension) {
  return fs::path(path.string() + "." + extension);
}

bool cacheMatchesRevision(const fs::path& folder, const std::string& revision) {
  auto text = readWhole(folder / kRevisionMarker);
  // Without a readable marker the folder can only stand for "main", because preparing "main"
  // writes none. Any pinned revision is a mismatch here.
  if (!text) return revision == "main";
  if (!isValidUTF8Text(*text)) return false;
  // The marker is written with a trailing newline, so "abc123\n" has to be trimmed before it can
  // equal "abc123".
  std::string_view t = *text;
  while (!t.empty() && whitespaceOrNewline(t.front())) t.remove_prefix(1);
  while (!t.empty() && whitespaceOrNewline(t.back())) t.remove_suffix(1);
  return t == revision;
}

void prepareRevisionDirectory(const fs::path& folder, const std::string& revision) {
  // Ownership is checked before anything else, since a mismatch below deletes the whole folder.
  ensureOwnedByUser(folder);
  if (cacheMatchesRevision(folder, revision)) {
    ensureDirectory(folder);  // a stray file in the folder's place gives way, with its warning
    return;
  }
  std::error_code e;
  // symlink_status sees the entry itself, so a dangling link in the folder's place is also removed
  // before the folder is created.
  if (fs::exists(fs::symlink_status(folder, e))) fs::remove_all(folder);
  fs::create_directories(folder);
  // "main" stays unmarked, which is the state cacheMatchesRevision accepts for it. A pinned
  // revision is marked while the folder is still empty, so the marker says which revision the
  // files belong to, not that they are complete.
  if (revision != "main") writeMarker(folder, revision);
}

void validateModelBundle(const fs::path& bundle, const std::string& name) {
  std::error_code e;
  // The checks run from outside in, so the error names the first thing wrong: nothing there (4),
  // not a directory (259), or a directory without its core file (259).
  auto st = fs::status(bundle, e);
  if (!fs::exists(st)) throw CacheFileError(4, bundle, "Model file not found: " + name);
  if (!fs::is_directory(st)) throw CacheFileError(259, bundle, "Model path is not a directory: " + name);
  if (!fs::exists(fs::symlink_status(bundle / "coremldata.bin", e))) {
    downloadLog().error(fmt::format("Missing coremldata.bin in {}", name));
    throw CacheFileError(259, bundle / "coremldata.bin", "Missing coremldata.bin in model: " + name);
  }
}

bool isModelMissingOrIncomplete(const fs::path& folder, const std::string& name) {
  auto path = folder / name;
  // Names without the bundle suffix are plain files or folders, for which existence is the whole
  // test.
  if (!name.ends_with(".mlmodelc")) {
    std::error_code e;
    return !fs::exists(fs::symlink_status(path, e));
  }
  try {
    validateModelBundle(path, name);
  } catch (...) {
    return true;
  }
  std::error_code e;
  // A ".partial" file at any depth marks an interrupted download, even when coremldata.bin has
  // already arrived.
  for (fs::recursive_directory_iterator it(path, e), end; !e && it != end; it.increment(e))
    if (it->path().extension() == ".partial") return true;
  return false;
}

std::vector<std::string> missingOrIncompleteModels(const fs::path& folder, const std::set<std::string>& names) {
  std::vector<std::string> r;
  for (auto& n : names)
    if (isModelMissingOrIncomplete(folder, n)) r.push_back(n);
  return r;  // a std::set is already in ascending order
}

std::vector<std::string> missingFiles(const fs::path& folder, const std::set<std::string>& names) {
  std::vector<std::string> r;
  std::error_code e;
  for (auto& n : names)
    if (!fs::exists(fs::symlink_status(folder / n, e))) r.push_back(n);
  return r;
}

void ensureDirectory(const fs::path& directory) {
  std::error_code e;
  if (fs::is_directory(fs::status(directory, e))) return;
  fs::path partial = "/";
  // Walks from the root down, starting at "/", so the path is expected to be absolute. For /a/b/c
  // with a plain file at /a/b, the file is removed, b becomes a directory, and c is then found
  // absent and created.
  for (const auto& component : directory.relative_path()) {
    partial /= component;
    // status follows links, so a link to a directory passes as a directory and is kept.
    auto st = fs::status(partial, e);
    if (fs::is_directory(st)) continue;
    if (fs::exists(fs::symlink_status(partial, e))) {
      downloadLog().warning(fmt::format("Removing file blocking directory creation: {}", partial.string()));
      fs::remove(partial);
      fs::create_directory(partial);
      continue;
    }
    // Nothing exists from this component on, so nothing below can block and the rest is created in
    // one call.
    fs::create_directories(directory);
    return;
  }
}

void deleteCorruptedCacheEntries(const std::vector<std::string>& names, const fs::path& folder) {
  for (auto& name : names) {
    auto base = folder / name;
    // withExtension appends rather than replaces: "x.mlmodelc" gives "x.mlmodelc.partial" and
    // "x.mlmodelc.partial.etag". Leaving those behind would keep leftovers of the damaged
    // download.
    for (const auto& item : {base, withExtension(base, "partial"), withExtension(base, "partial.etag")}) {
      std::error_code e;
      if (!fs::exists(fs::symlink_status(item, e))) continue;
      // The error code form keeps one failed removal from stopping the remaining entries.
      fs::remove_all(item, e);
      if (e) downloadLog().warning(fmt::format("Failed to delete {}: {}", item.string(), e.message()));
      else downloadLog().info(fmt::format("Deleted corrupted cache entry at {}", item.string()));
    }
  }
}

void deleteCorruptedCache(const fs::path& folder) {
  std::error_code e;
  if (!fs::exists(fs::symlink_status(folder, e))) return;
  try {
    // Inside the try on purpose: a folder owned by another user ends as a warning instead of an
    // exception, and stays untouched.
    ensureOwnedByUser(folder);
    fs::remove_all(folder);
    downloadLog().info(fmt::format("Successfully deleted corrupted cache at {}", folder.string()));
  } catch (const std::exception& x) {
    downloadLog().warning(
        fmt::format("Failed to delete cache: {}", fondamenta::descrizioneDi(std::current_exception())));
    downloadLog().info("Will attempt to overwrite during re-download");
  }
}

std::string relativeToSubPath(const std::string& path, const std::optional<std::string>& subPath) {
  // The added "/" limits the match to whole components: with "int8", "int8/a.bin" becomes "a.bin"
  // but "int8x/a.bin" is unchanged.
  if (subPath && path.starts_with(*subPath + "/")) return path.substr(subPath->size() + 1);
  return path;
}

std::vector<std::string> truncatedFiles(const std::vector<RemoteFile>& files, const fs::path& folder,
                                        const std::optional<std::string>& subPath) {
  std::vector<std::string> r;
  for (auto& f : files) {
    // A listed size of zero or less gives nothing to compare against.
    if (f.size <= 0) continue;
    auto relative = relativeToSubPath(f.path, subPath);
    std::uintmax_t local = 0;
    try {
      if (auto a = fileAttributes(folder / relative); a && a->size) local = *a->size;
    } catch (...) {}
    // A file that is absent or unreadable counts as 0 bytes and is reported too. A 200-byte file
    // with 50 bytes on disk reads "a.bin (50/200 bytes)"; a larger local file is not reported.
    if (static_cast<std::int64_t>(local) < f.size)
      r.push_back(relative + " (" + std::to_string(local) + "/" + std::to_string(f.size) + " bytes)");
  }
  std::sort(r.begin(), r.end());
  return r;
}

std::optional<FileAttributes> fileAttributes(const fs::path& path) {
  std::error_code e;
  auto st = fs::symlink_status(path, e);
  if (e || !fs::exists(st)) {
    // An absent path, or one whose parent is not a directory, is an ordinary empty result. Other
    // failures, such as denied access, are thrown so they are not mistaken for absence.
    if (!e || e == std::errc::no_such_file_or_directory || e == std::errc::not_a_directory) return std::nullopt;
    throw fs::filesystem_error("attributes", path, e);
  }
  FileAttributes a{st.type(), std::nullopt};
  if (st.type() == fs::file_type::regular) {
    auto size = fs::file_size(path, e);
    if (!e) a.size = size;
  }
  return a;
}

bool isFileNotFound(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const fs::filesystem_error& x) {
    return x.code() == std::errc::no_such_file_or_directory;
  } catch (const DomainError& x) {
    if ((x.domain() == kCocoaDomain && (x.code() == 4 || x.code() == 260)) ||
        (x.domain() == kPOSIXDomain && x.code() == ENOENT))
      return true;
    // A wrapper error takes the answer of its cause, followed recursively until an error without
    // one.
    return x.underlying() && isFileNotFound(x.underlying());
  } catch (const std::system_error& x) {
    return x.code() == std::errc::no_such_file_or_directory;
  } catch (...) {
    return false;
  }
}

void ensureOwnedByUser(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;  // nothing there yet
  if (st.st_uid != ::geteuid())
    throw CacheFileError(513, path,
                         "La cartella dei modelli " + path.string() +
                             " appartiene a un altro utente: non viene modificata né cancellata");
}

void clearCache() {
  for (const auto& root : {defaultModelsRoot(), homeCacheRoot()}) {
    // Each root has its own try, so a refusal for the first still lets the second be cleared.
    try {
      ensureOwnedByUser(root);
      std::error_code e;
      fs::remove_all(root, e);
    } catch (const std::exception&) {
      downloadLog().warning(fmt::format("Not clearing {}: owned by another user", root.string()));
    }
  }
  downloadLog().info("All model caches cleared");
}

void clearRepoCache(const std::string& folderName, const fs::path& modelsRoot) {
  auto folder = modelsRoot / folderName;
  ensureOwnedByUser(folder);
  // remove_all treats an absent path as success, so absence is turned into an error here
  // explicitly.
  if (!fs::exists(fs::symlink_status(folder)))
    throw fs::filesystem_error("remove", folder, std::make_error_code(std::errc::no_such_file_or_directory));
  fs::remove_all(folder);
}

}  // namespace sonetrakit::ModelHub
