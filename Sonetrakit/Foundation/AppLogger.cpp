/*
 * Filters each message by a process-wide minimum level, hands it to the system logger and, from
 * warning upward, can repeat it as one line on standard error. A logger holds only its names; the
 * level and the console switch sit in one shared box behind a mutex, so a change reaches existing
 * loggers at their next message. The default subsystem has its own lock and is copied into a
 * logger at construction, so changing it affects only loggers made afterwards.
 */
#include "Sonetrakit/Foundation/AppLogger.hpp"

#include "Sonetrakit/Foundation/DecimalText.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace sonetrakit {

namespace {

struct LoggerConfigBox {
  std::mutex lock;
  AppLogger::Configuration configuration;
};

// Built on first use, so a logger that runs during another file's static initialisation still
// finds a constructed mutex and configuration.
LoggerConfigBox& loggerConfigBox() {
  static LoggerConfigBox box;
  return box;
}

// Meant to be set before components make their loggers: a plain value, as the
// package's contract says, but guarded so a late change is not a data race.
std::mutex loggerSubsystemLock;
// The reference itself is unguarded: callers hold loggerSubsystemLock for as long as they use it.
std::string& loggerDefaultSubsystem() {
  static std::string s = "com.sonetralabs";
  return s;
}

// Warning and error share one system level; only the console tag tells them apart. The final
// return covers a value cast from outside the enumerators.
fondamenta::Livello loggerSystemType(AppLogger::Level l) {
  switch (l) {
    case AppLogger::Level::debug: return fondamenta::Livello::debug;
    case AppLogger::Level::info: return fondamenta::Livello::info;
    case AppLogger::Level::notice: return fondamenta::Livello::notice;
    case AppLogger::Level::warning:
    case AppLogger::Level::error: return fondamenta::Livello::errore;
    case AppLogger::Level::fault: return fondamenta::Livello::fault;
  }
  return fondamenta::Livello::notice;
}

}  // namespace

std::optional<AppLogger::Level> AppLogger::levelFromRaw(int raw) {
  if (raw < 0 || raw > 5) return std::nullopt;
  return static_cast<Level>(raw);
}

AppLogger::AppLogger(std::string category) : AppLogger(defaultSubsystem(), std::move(category)) {}

// osLogger_ is declared first, so it is built from both strings before the moves empty them; keep
// it ahead of the other two members.
AppLogger::AppLogger(std::string subsystem, std::string category)
    : osLogger_(category, subsystem), subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void AppLogger::log(Level level, std::string_view message) const {
  // The settings are copied so the lock is released before any output; a slow write then never
  // holds up other threads that log.
  Configuration c;
  {
    auto& box = loggerConfigBox();
    std::lock_guard l(box.lock);
    c = box.configuration;
  }
  // A message at the minimum itself passes: with notice (2) set, info (1) stops here and reaches
  // neither output.
  if (static_cast<int>(level) < static_cast<int>(c.minimumLevel)) return;
  osLogger_.emetti(loggerSystemType(level), std::string(message));
  if (static_cast<int>(level) >= static_cast<int>(Level::warning) && c.mirrorsToConsole)
    writeToConsole(level, category_, message);
}

std::string AppLogger::defaultSubsystem() {
  std::lock_guard l(loggerSubsystemLock);
  return loggerDefaultSubsystem();
}
void AppLogger::setDefaultSubsystem(std::string subsystem) {
  std::lock_guard l(loggerSubsystemLock);
  loggerDefaultSubsystem() = std::move(subsystem);
}

AppLogger::Level AppLogger::minimumLevel() {
  auto& box = loggerConfigBox();
  std::lock_guard l(box.lock);
  return box.configuration.minimumLevel;
}
void AppLogger::setMinimumLevel(Level level) {
  auto& box = loggerConfigBox();
  std::lock_guard l(box.lock);
  box.configuration.minimumLevel = level;
}
bool AppLogger::mirrorsToConsole() {
  auto& box = loggerConfigBox();
  std::lock_guard l(box.lock);
  return box.configuration.mirrorsToConsole;
}
void AppLogger::setMirrorsToConsole(bool on) {
  auto& box = loggerConfigBox();
  std::lock_guard l(box.lock);
  box.configuration.mirrorsToConsole = on;
}

const char* AppLogger::tag(Level level) {
  switch (level) {
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::notice: return "NOTICE";
    case Level::warning: return "WARN";
    case Level::error: return "ERROR";
    case Level::fault: return "FAULT";
  }
  return "?";
}

std::string AppLogger::consoleLine(Level level, std::string_view category, std::string_view message) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Only the part within the second is kept: 1234567 ms since the epoch prints as 567.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return fmt::format("[{:02}:{:02}:{:02}.{:03}] [{}] [Sonetrakit.{}] {}\n", local.tm_hour, local.tm_min, local.tm_sec,
                     ms, tag(level), category, message);
}

void AppLogger::writeToConsole(Level level, std::string_view category, std::string_view message) {
  const std::string line = consoleLine(level, category, message);
  const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  if (n < 0) {
    // errno is turned into text at once, before another library call can overwrite it.
    const std::string why = std::strerror(errno);
    std::fprintf(stdout, "Failed to write to stderr: %s\n", why.c_str());
  }
}

std::string formatReal(double value) { return decimalText(value); }

}  // namespace sonetrakit
