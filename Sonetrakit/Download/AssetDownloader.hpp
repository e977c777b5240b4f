#pragma once
// Fetching one remote file by its address, outside a repository download: a
// plain request, the status checked, the bytes stored by the descriptor's mode.
// No resume, no watchdog, no retries.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "Fondamenta/Asincrono.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "Sonetrakit/Download/DomainError.hpp"

namespace sonetrakit::AssetDownloader {

struct DataMode {
  std::function<void(const std::string& bytes, const std::filesystem::path& destination)> store;
};
struct FileMode {
  std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& destination)> place;
};
using TransferMode = std::variant<DataMode, FileMode>;

struct Descriptor {
  std::string description;
  std::string remoteURL;
  std::filesystem::path destinationURL;
  bool skipIfExists = false;
  TransferMode transferMode;
  // A file-mode body past this many bytes ends the transfer with nothing kept
  // (data mode is bounded by the session's body cap).
  std::int64_t maxBytes = std::int64_t{1} << 30;
};

// "Unexpected response (status <n>) while downloading <description>"; -1 without an HTTP answer.
class Error : public DomainError {
 public:
  static Error invalidResponse(std::string description, int statusCode);
  int statusCode() const { return code(); }

 private:
  Error(std::string description, int statusCode);
};

void atomicDataWriter(const std::string& bytes, const std::filesystem::path& destination);
void replacingFileMover(const std::filesystem::path& temporary, const std::filesystem::path& destination);

fondamenta::Compito<std::filesystem::path> ensure(Descriptor descriptor, std::shared_ptr<piattaforma::Sessione> session,
                                                  const AppLogger& logger);
fondamenta::Compito<std::string> fetchData(std::string url, std::string description,
                                           std::shared_ptr<piattaforma::Sessione> session, const AppLogger& logger);

}  // namespace sonetrakit::AssetDownloader
