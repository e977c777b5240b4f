/*
 * Downloads a single asset as a coroutine and hands the bytes to a storing function picked by the
 * descriptor. ensure either passes a whole in-memory body to the data mode's store or streams to a
 * temporary file that the file mode's place moves into position. fetchData returns the body
 * without touching the disk. In each path the status is checked before the result is stored or
 * returned, so the body of an error answer does not end up as the asset.
 */
#include "Sonetrakit/Download/AssetDownloader.hpp"

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Uuid.hpp"

namespace fs = std::filesystem;

namespace sonetrakit::AssetDownloader {

namespace {
void checkAssetStatus(int status, const std::string& description) {
  // Any 2xx status is accepted. Zero and negative values, which are no HTTP status, are folded
  // into -1, while a 404 is reported as 404.
  if (status < 200 || status > 299) throw Error::invalidResponse(description, status <= 0 ? -1 : status);
}
}  // namespace

Error::Error(std::string description, int statusCode)
    : DomainError("AssetDownloader.Error", statusCode,
                  "Unexpected response (status " + std::to_string(statusCode) + ") while downloading " + description) {}
Error Error::invalidResponse(std::string description, int statusCode) {
  return Error(std::move(description), statusCode);
}

void atomicDataWriter(const std::string& bytes, const fs::path& destination) {
  fondamenta::FileAtomico::scrivi(destination, bytes, {0644});
}

void replacingFileMover(const fs::path& temporary, const fs::path& destination) {
  // symlink_status looks at the link itself, so a dangling link at the destination is also found
  // and removed. A non-empty directory there makes remove throw.
  if (fs::exists(fs::symlink_status(destination))) fs::remove(destination);
  std::error_code e;
  fs::rename(temporary, destination, e);
  // rename cannot cross file systems, and the system's temporary folder may be on another one than
  // the destination. The fallback copies first and deletes the source only once the copy has
  // succeeded.
  if (e == std::errc::cross_device_link) {
    fs::copy_file(temporary, destination);
    fs::remove(temporary);
  } else if (e) {
    throw fs::filesystem_error("rename", temporary, destination, e);
  }
}

// The descriptor and session are held by value in the coroutine, but logger is a reference and
// must stay alive until the task has finished.
fondamenta::Compito<fs::path> ensure(Descriptor d, std::shared_ptr<piattaforma::Sessione> session,
                                     const AppLogger& logger) {
  // Anything present at the path counts, even a link, and its content is not examined.
  if (d.skipIfExists && fs::exists(fs::symlink_status(d.destinationURL))) co_return d.destinationURL;
  fs::create_directories(d.destinationURL.parent_path());
  logger.info(fmt::format("Downloading {}\u2026", d.description));
  piattaforma::RichiestaRete request;
  request.url = d.remoteURL;
  if (auto* data = std::get_if<DataMode>(&d.transferMode)) {
    auto exchange = session->esegui(std::move(request));
    auto response = co_await std::move(exchange);
    checkAssetStatus(response.stato, d.description);
    data->store(response.corpo, d.destinationURL);
  } else {
    // A random name per call keeps parallel downloads from writing to the same temporary file.
    auto temporary = fs::temp_directory_path() / ("sonetrakit-asset-" + fondamenta::Uuid::casuale().testo());
    piattaforma::RichiestaScaricamento stream;
    stream.richiesta = std::move(request);
    stream.destinazione = temporary;
    stream.massimo = d.maxBytes;
    try {
      auto transfer = session->scarica(std::move(stream));
      auto response = co_await std::move(transfer);
      checkAssetStatus(response.stato, d.description);
      // Gives place a source to move, since renaming a missing file would fail.
      if (!fs::exists(temporary)) fondamenta::FileInScrittura{temporary};  // an empty body
      std::get<FileMode>(d.transferMode).place(temporary, d.destinationURL);
    } catch (...) {
      std::error_code e;
      // Uses the non-throwing overload so that a failed cleanup cannot replace the original error,
      // which is rethrown.
      fs::remove(temporary, e);
      throw;
    }
  }
  logger.info(fmt::format("Cached {} at {}", d.description, d.destinationURL.string()));
  co_return d.destinationURL;
}

fondamenta::Compito<std::string> fetchData(std::string url, std::string description,
                                           std::shared_ptr<piattaforma::Sessione> session, const AppLogger& logger) {
  // Logged before the next lines move url into the request and leave it unspecified.
  logger.debug(fmt::format("Fetching {} from {}", description, url));
  piattaforma::RichiestaRete request;
  request.url = std::move(url);
  auto exchange = session->esegui(std::move(request));
  auto response = co_await std::move(exchange);
  checkAssetStatus(response.stato, description);
  // A member of a local is not moved automatically on return, so without std::move the whole body
  // would be copied.
  co_return std::move(response.corpo);
}

}  // namespace sonetrakit::AssetDownloader
