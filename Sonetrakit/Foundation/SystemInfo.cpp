/*
 * Collects facts about the host from small system files and `sysconf`, and joins them into one
 * line for the log. File access goes through `hostLines`, on which the first-line and key lookups
 * are built; the named variables and memory figures rest on those lookups in turn. A fact that
 * cannot be read becomes an empty optional or a default rather than an error. The reporter adds a
 * lock and a flag so that the line is written once.
 */
#include "Sonetrakit/Foundation/SystemInfo.hpp"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace {

// The host's files are read a bounded line at a time, as the side files of a
// model folder are: a line past 4 KiB (none of these files has one) ends the
// read instead of being held whole. `each` returns false to stop.
template <class F>
void hostLines(const std::filesystem::path& path, F&& each) {
  auto r = BoundedLineReader::open(path, 4096);
  if (!r) return;
  try {
    // Lines handed over before an oversized one keep their effect; only the rest of the file is
    // given up.
    while (auto l = r->next())
      if (!each(*l)) return;
  } catch (const OversizedFileError&) {
  }
}

}  // namespace

namespace SystemInfo {

// Looks at one line only: when it is blank the result is none, even if later lines have text.
std::optional<std::string> firstLineOf(const std::filesystem::path& path) {
  std::optional<std::string> r;
  hostLines(path, [&](std::string_view l) {
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    if (!l.empty()) r = std::string(l);
    return false;
  });
  return r;
}

std::optional<std::string> fieldOf(const std::filesystem::path& path, const std::string& key) {
  std::optional<std::string> r;
  hostLines(path, [&](std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    // /proc/cpuinfo pads its keys with tabs before the colon, so the padding is cut before the
    // exact comparison.
    auto k = line.substr(0, colon);
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.remove_suffix(1);
    if (k != key) return true;
    const auto v = line.find_first_not_of(" \t", colon + 1);
    // The first matching key ends the search, even with an empty value. For /proc/cpuinfo that
    // means the first processor listed.
    if (v != std::string_view::npos) r = std::string(line.substr(v));
    return false;
  });
  return r;
}

}  // namespace SystemInfo

namespace {

std::optional<std::string> hostFirstLine(const std::string& path) { return SystemInfo::firstLineOf(path); }

// A "key: value" field of /proc/cpuinfo or /proc/self/status.
std::optional<std::string> hostField(const std::string& path, const std::string& key) {
  return SystemInfo::fieldOf(path, key);
}

std::optional<std::uint64_t> hostStatusBytes(const std::string& key) {
  auto v = hostField("/proc/self/status", key);  // "1234 kB"
  if (!v) return std::nullopt;
  try {
    // `stoull` stops at the space before the unit: "1234 kB" gives 1234 × 1024 = 1263616. It
    // throws when no number leads the text or the number is too large, which becomes none.
    return static_cast<std::uint64_t>(std::stoull(*v)) * 1024;
  } catch (...) {
    return std::nullopt;
  }
}

std::string hostOsVersion() {
  std::string name = "Linux";
  hostLines("/etc/os-release", [&](std::string_view line) {
    if (line.starts_with("PRETTY_NAME=")) {
      // 12 is the length of `PRETTY_NAME=`.
      name = std::string(line.substr(12));
      // The size test keeps a lone quote from making `size() - 2` wrap around.
      if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) name = name.substr(1, name.size() - 2);
    }
    return true;
  });
  struct utsname u {};
  if (::uname(&u) == 0) name += std::string(" ") + u.release;
  return name;
}

}  // namespace

namespace SystemInfo {

const char* architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

std::string formatMemory(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
  double v = static_cast<double>(bytes) / 1024.0;
  int u = 0;
  // Stops at index 4, so larger figures stay in PB and `units` is not overrun. 1536 bytes gives
  // 1.5 KB.
  while (v >= 1024.0 && u < 4) {
    v /= 1024.0;
    ++u;
  }
  std::string s = fmt::format("{:.1f}", v);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s + " " + units[u];
}

std::optional<std::string> sysctlString(const std::string& name) {
  if (name == "machdep.cpu.brand_string") return hostField("/proc/cpuinfo", "model name");
  if (name == "hw.model") return hostFirstLine("/sys/devices/virtual/dmi/id/product_name");
  // Refusing slashes and ".." keeps the path under /proc/sys; "kernel.ostype" becomes
  // /proc/sys/kernel/ostype.
  if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos) return std::nullopt;
  std::string path = name;
  std::replace(path.begin(), path.end(), '.', '/');
  return hostFirstLine("/proc/sys/" + path);
}

Host currentHost() {
  Host h;
  h.osVersion = hostOsVersion();
  h.brandString = sysctlString("machdep.cpu.brand_string");
  h.model = sysctlString("hw.model");
  h.activeCores = ::sysconf(_SC_NPROCESSORS_ONLN);
  h.totalCores = ::sysconf(_SC_NPROCESSORS_CONF);
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
  // `sysconf` returns -1 on failure, which would turn into a huge unsigned number; the memory
  // figure then stays 0.
  if (pages > 0 && size > 0) h.memoryBytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
  h.rosetta = false;
  return h;
}

std::string summary(const Host& h) {
  const std::string chip = h.brandString ? *h.brandString : h.model ? *h.model : "UnknownChip";
  return h.osVersion + ", arch=" + architecture() + ", chip=" + chip + ", cores=" + std::to_string(h.activeCores) +
         "/" + std::to_string(h.totalCores) + ", mem=" + formatMemory(h.memoryBytes) +
         ", rosetta=" + (h.rosetta ? "true" : "false");
}

std::string summary() { return summary(currentHost()); }

std::optional<std::uint64_t> residentMemory() { return hostStatusBytes("VmRSS"); }
std::optional<std::uint64_t> peakResidentMemory() { return hostStatusBytes("VmHWM"); }
std::optional<std::uint64_t> physicalFootprint() { return std::nullopt; }
std::optional<std::int64_t> peakPhysicalFootprint() { return std::nullopt; }

}  // namespace SystemInfo

SystemInfoReporter& SystemInfoReporter::shared() {
  static SystemInfoReporter r;
  return r;
}

void SystemInfoReporter::logOnce(const AppLogger& logger) {
  {
    // Only the flag is guarded. The files are read and the line is logged after the lock is
    // released, so other callers return at once.
    std::lock_guard l(m_);
    if (didLog_) return;
    didLog_ = true;
  }
  logger.info("Host environment: " + SystemInfo::summary());
}

bool SystemInfoReporter::didLog() const {
  std::lock_guard l(m_);
  return didLog_;
}

}  // namespace sonetrakit
