/*
 * Moves one hub file per call, either whole into memory or streamed into a partial file on disk. A
 * streamed download first decides from the partial's size and the stored validator whether to
 * start over, resume or finish without the network. It then maps transport errors and statuses to
 * download errors and checks the finished file. What each failure leaves on disk matters: stalls
 * keep the partial and validator for resuming, while bytes that cannot be trusted or used are
 * deleted together with the validator.
 */
#include "Sonetrakit/Download/FileDownload.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Download/RetryPolicy.hpp"

namespace fs = std::filesystem;

namespace sonetrakit {

namespace {

std::string lowerCase(std::string s) {
  // The unsigned char parameter matters: passing a negative char to tolower is undefined
  // behaviour.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trimmedText(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n\v\f") - b + 1);
}

// 429/503 as rateLimited, wrapped with the server's delay when it gave one.
[[noreturn]] void throwRateLimited(const piattaforma::RispostaRete& response, const std::string& what) {
  auto error = DownloadError::rateLimited(
      response.stato, "Rate limited while " + what + " (HTTP " + std::to_string(response.stato) + ")");
  // Without a usable delay the plain rateLimited error is thrown, so the retry loop has to handle
  // both forms.
  if (auto delay = retryAfterSeconds(response))
    throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(error), *delay);
  throw error;
}

// A final failure of the file itself: no later attempt would fare better.
[[noreturn]] void throwRefused(const std::string& path, const std::string& reason) {
  throw DownloadError::downloadFailed(path, std::make_exception_ptr(fondamenta::Errore(reason)));
}

// A link beside the target is never followed: the partial would be written (and
// then renamed into place) through it, the validator read through it and sent.
void refuseLink(const fs::path& file, const std::string& path) {
  std::error_code e;
  // symlink_status looks at the link itself, so a dangling one is caught too. A missing file is
  // not a link and passes.
  if (fs::is_symlink(fs::symlink_status(file, e)))
    throwRefused(path, file.filename().string() + " is a symbolic link; refusing to write through it");
}

// Room past a published size before a body counts as too large: an error page in
// place of a small file still reaches the markup check (and its retries).
constexpr std::int64_t kPublishedSizeSlack = 64 * 1024;

[[noreturn]] void throwStatus(const piattaforma::RispostaRete& response, const std::string& path) {
  throw DownloadError::downloadFailed(path, std::make_exception_ptr(httpStatusError(response.stato)));
}

std::optional<std::string> htmlContentType(const piattaforma::RispostaRete& response) {
  auto type = response.intestazione("Content-Type");
  if (!type) return std::nullopt;
  // Lower-cased because media types are case-insensitive; the search also matches when a charset
  // follows, as in "Text/HTML; charset=utf-8".
  auto lower = lowerCase(*type);
  if (lower.find("text/html") == std::string::npos) return std::nullopt;
  return lower;
}

}  // namespace

fondamenta::Compito<std::string> fetchFile(std::string path, piattaforma::RichiestaRete request,
                                           std::shared_ptr<piattaforma::Sessione> session) {
  if (ModelHub::offlineMode()) throw DownloadError::networkDisabled("fetchFile(" + path + ")");
  if (!session) session = ModelHub::sharedSession();
  auto exchange = session->esegui(std::move(request));
  auto response = co_await std::move(exchange);
  // Tested ahead of the general status check, which would otherwise turn 429 and 503 into
  // downloadFailed and lose the server's delay.
  if (response.stato == 429 || response.stato == 503) throwRateLimited(response, "fetching " + path);
  if (response.stato < 200 || response.stato > 299) throwStatus(response, path);
  if (auto type = htmlContentType(response))
    throw DownloadError::invalidArtifact(path, "server returned Content-Type: " + *type);
  if (response.corpo.empty()) throw DownloadError::invalidArtifact(path, "empty file");
  // Catches an error page sent with status 200 and a harmless content type.
  if (looksLikeHTML(response.corpo))
    throw DownloadError::invalidArtifact(path, "response body begins with HTML markup");
  co_return std::move(response.corpo);
}

fondamenta::Compito<std::string> fetchRepoFile(std::string url, std::string path, int maxAttempts, double baseDelay,
                                               std::shared_ptr<piattaforma::Sessione> session) {
  if (ModelHub::offlineMode()) throw DownloadError::networkDisabled("fetchFile(" + path + ")");
  if (!session) session = ModelHub::sharedSession();
  auto request = ModelHub::authorizedRequest(url, 1800);
  // The lambda holds its own copies and passes them by value, so each attempt starts from the same
  // unspent request.
  auto attempts =
      RetryPolicy::execute<std::string>(path, maxAttempts, baseDelay, downloadLog(),
                                        [path, request, session](int) { return fetchFile(path, request, session); });
  co_return co_await std::move(attempts);
}

// Climbs to the nearest existing ancestor, so a folder not yet created can be asked about: for
// /a/b/c with only /a present, /a is measured. A relative path with no existing part ends up empty
// and gives none.
std::optional<std::int64_t> freeBytesAt(fs::path path) {
  std::error_code e;
  while (!path.empty() && !fs::exists(path, e)) path = path.parent_path();
  struct statvfs s {};
  if (path.empty() || ::statvfs(path.c_str(), &s) != 0) return std::nullopt;
  const auto libero = static_cast<unsigned long long>(s.f_bavail) * static_cast<unsigned long long>(s.f_frsize);
  // Capped so that a huge file system cannot turn into a negative signed count.
  return static_cast<std::int64_t>(std::min<unsigned long long>(libero, std::numeric_limits<std::int64_t>::max()));
}

std::int64_t partialFileSize(const fs::path& partial) {
  std::error_code e;
  auto size = fs::file_size(partial, e);
  // A missing or unreadable file counts as 0 bytes, which downloadFile takes as nothing to resume.
  return e ? 0 : static_cast<std::int64_t>(size);
}

void discardPartialDownload(const fs::path& partial) {
  std::error_code e;
  fs::remove(partial, e);
  // The validator's name is derived from the partial's, so a request's validator field must follow
  // the same naming or a stale one stays behind.
  fs::remove(fs::path(partial.string() + ".etag"), e);
}

std::optional<std::string> entityValidator(const piattaforma::RispostaRete& response) {
  // If-Range needs a strong validator, because a weak tag does not promise identical bytes.
  if (auto etag = response.intestazione("ETag"); etag && !etag->starts_with("W/")) return etag;
  if (auto modified = response.intestazione("Last-Modified")) return modified;
  return std::nullopt;
}

// A null response skips only the content type check, which lets a file left by an earlier attempt
// be checked without a request.
void validateDownloadedFile(const fs::path& file, const piattaforma::RispostaRete* response, const std::string& path,
                            std::int64_t expectedSize) {
  if (response)
    if (auto type = htmlContentType(*response))
      throw DownloadError::invalidArtifact(path, "server returned Content-Type: " + *type);
  std::error_code e;
  auto size = fs::file_size(file, e);
  if (e || size == 0) throw DownloadError::invalidArtifact(path, "empty file");
  fondamenta::FileInLettura in(file);
  if (in) {
    std::string head(512, '\0');
    in.read(head.data(), 512);
    // Cut to the bytes really read, so a file shorter than 512 bytes is not sniffed with trailing
    // zeros.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (looksLikeHTML(head)) throw DownloadError::invalidArtifact(path, "response body begins with HTML markup");
  }
  if (expectedSize > 0 && static_cast<std::int64_t>(size) != expectedSize)
    throw DownloadError::invalidArtifact(
        path, "size mismatch (expected " + std::to_string(expectedSize) + " bytes, got " + std::to_string(size) + ")");
}

fondamenta::Compito<fs::path> downloadFile(FileDownloadRequest r) {
  if (ModelHub::offlineMode()) throw DownloadError::networkDisabled("download(" + r.path + ")");
  refuseLink(r.partial, r.path);
  refuseLink(r.validator, r.path);
  auto size = partialFileSize(r.partial);
  std::optional<std::string> validator;
  try {
    if (auto text = fondamenta::FileAtomico::leggiSePresente(r.validator)) validator = trimmedText(*text);
  } catch (const std::exception&) {
    // unreadable: no validator, so no resume
  }
  std::int64_t offset = 0;
  if (size > 0) {
    // Nothing ties these bytes to the version the hub serves now, and appending to them could join
    // two versions. The download starts from zero.
    if (!validator || validator->empty()) {
      discardPartialDownload(r.partial);
    } else if (r.expectedSize <= 0 || size < r.expectedSize) {
      // With 1000 bytes on disk this asks for "bytes=1000-", the first byte still missing.
      // If-Range makes the server send the whole file instead when the validator no longer
      // matches.
      r.request.impostaIntestazione("Range", "bytes=" + std::to_string(size) + "-");
      r.request.impostaIntestazione("If-Range", *validator);
      downloadLog().info(fmt::format("Resuming {} from byte {} (attempt {})", r.path, size, r.attempt));
      offset = size;
    } else {
      // The partial has already reached the published size, so there is no range left to ask for.
      // If it validates it is returned with no request; otherwise it is dropped and offset stays
      // 0.
      bool complete = true;
      try {
        validateDownloadedFile(r.partial, nullptr, r.path, r.expectedSize);
      } catch (const DownloadError&) {
        complete = false;
      }
      if (complete) {
        std::error_code e;
        fs::remove(r.validator, e);
        co_return r.partial;
      }
      discardPartialDownload(r.partial);
    }
  }

  piattaforma::RichiestaScaricamento stream;
  stream.richiesta = std::move(r.request);
  stream.destinazione = r.partial;
  stream.ripresaDa = offset;
  // A published size of 1000000 gives a bound of 1065536. The slack only lets the transfer end;
  // the size check afterwards still demands the exact size.
  const std::int64_t bound =
      r.expectedSize > 0 ? r.expectedSize + kPublishedSizeSlack : std::max<std::int64_t>(r.maxUnsizedBytes, 0);
  stream.massimo = bound;
  stream.minimoPerFinestra = r.minStallBytes;
  stream.finestra = r.stallWindow > 0 ? fondamenta::daSecondi(r.stallWindow) : fondamenta::Durata::zero();
  stream.progresso = r.onProgress;
  stream.liberoMinimo = r.minFreeBytes;
  auto validatorFile = r.validator;
  // Stored from the callback rather than after the transfer, so that an attempt ending in an
  // exception can still leave a validator to resume with. A 206 continues the old file, whose
  // validator still holds, and error answers do not describe the file.
  stream.allaRisposta = [validatorFile](const piattaforma::RispostaRete& response) {
    if (response.stato < 200 || response.stato > 299 || response.stato == 206) return;
    std::error_code e;
    if (auto v = entityValidator(response)) {
      try {
        // A failed write is ignored because it costs only the ability to resume, not this
        // download.
        fondamenta::FileAtomico::scrivi(validatorFile, *v, {0644});
      } catch (const std::exception&) {}
    } else {
      // An old validator must not stay beside bytes of a new answer that has none.
      fs::remove(validatorFile, e);
    }
  };
  auto session = r.session ? r.session : ModelHub::sharedSession();
  piattaforma::RispostaRete response;
  try {
    auto transfer = session->scarica(std::move(stream));
    response = co_await std::move(transfer);
  } catch (const piattaforma::ErroreRete& e) {
    if (e.tipo() == piattaforma::ErroreRete::Tipo::troppoGrande) {
      discardPartialDownload(r.partial);
      throwRefused(r.path,
                   r.expectedSize > 0
                       ? "the hub sent far more than its published size of " + std::to_string(r.expectedSize) + " bytes"
                       : "the hub publishes no size for it and it is larger than " + std::to_string(bound) + " bytes");
    }
    if (e.tipo() == piattaforma::ErroreRete::Tipo::scrittura && e.codice() == ENOSPC) {
      // The room is given back at once; what the disk holds now is said first.
      const auto folder = r.partial.parent_path();
      // Measured before the partial is deleted, or the message would count the room just given
      // back.
      const auto free = freeBytesAt(folder);
      discardPartialDownload(r.partial);
      auto error = DownloadError::notEnoughSpaceWhileDownloading(r.path, folder.string(), free.value_or(0),
                                                                 std::max<std::int64_t>(r.minFreeBytes, 0));
      downloadLog().error(error.descrizione());
      throw error;
    }
    if (e.tipo() == piattaforma::ErroreRete::Tipo::stallo) {
      downloadLog().warning(fmt::format("Download of {} stalled (<{} bytes in {}s); cancelling for retry.", r.path,
                                        r.minStallBytes, static_cast<long long>(r.stallWindow)));
      // Partial and validator are left in place here, so the next attempt can continue from the
      // bytes that arrived.
      throw DownloadError::stalled(r.path, r.stallWindow);
    }
    throw;
  }
  if (response.stato == 429 || response.stato == 503) throwRateLimited(response, "downloading " + r.path);
  if (response.stato == 416) {
    // Drops the partial that led to the refused range; otherwise the next attempt would ask for
    // the same range again.
    discardPartialDownload(r.partial);
    throw DownloadError::invalidArtifact(r.path, "server rejected resume range (416)");
  }
  if (response.stato < 200 || response.stato > 299) throwStatus(response, r.path);
  try {
    validateDownloadedFile(r.partial, &response, r.path, r.expectedSize);
  } catch (...) {
    // Without this a bad file of full length would be examined again by the next attempt, and a
    // short one extended.
    discardPartialDownload(r.partial);
    throw;
  }
  std::error_code e;
  // The finished file no longer needs its validator. It is returned under its partial name,
  // leaving the move into place to the caller.
  fs::remove(r.validator, e);
  co_return r.partial;
}

}  // namespace sonetrakit
