#pragma once
// One line describing the host, logged once per process before the first model
// work, and the process's memory figures. On Linux the figures come from
// /etc/os-release, uname, /proc and sysconf; there is no physical-footprint
// counterpart and never a translation layer.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace SystemInfo {

struct Host {
  std::string osVersion;                    // e.g. "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64"
  std::optional<std::string> brandString;   // processor model name
  std::optional<std::string> model;         // machine product name
  long activeCores = 0;
  long totalCores = 0;
  std::uint64_t memoryBytes = 0;
  bool rosetta = false;
};

// "<os>, arch=<arch>, chip=<chip>, cores=<active>/<total>, mem=<memory>, rosetta=<bool>"
std::string summary();
std::string summary(const Host& host);
Host currentHost();
// The architecture the program was built for.
const char* architecture();
// Bytes in units of 1024: "512 bytes", "1.5 KB", "16 GB".
std::string formatMemory(std::uint64_t bytes);
// A system variable by its dotted name: the processor brand, the machine model,
// or /proc/sys/<name with dots as slashes>; none when it cannot be read.
std::optional<std::string> sysctlString(const std::string& name);
// The first line of a host file (trailing spaces dropped), and the value of a
// "key: value" line; none when absent, empty, unreadable or past a line of 4 KiB.
std::optional<std::string> firstLineOf(const std::filesystem::path& path);
std::optional<std::string> fieldOf(const std::filesystem::path& path, const std::string& key);

std::optional<std::uint64_t> residentMemory();
std::optional<std::uint64_t> peakResidentMemory();
// No Linux counterpart: always none.
std::optional<std::uint64_t> physicalFootprint();
std::optional<std::int64_t> peakPhysicalFootprint();

}  // namespace SystemInfo

class SystemInfoReporter {
 public:
  static SystemInfoReporter& shared();
  // Logs "Host environment: <summary>" at info level through `logger`, the first
  // time any caller in the process asks.
  void logOnce(const AppLogger& logger);
  bool didLog() const;

 private:
  mutable std::mutex m_;
  bool didLog_ = false;
};

}  // namespace sonetrakit
