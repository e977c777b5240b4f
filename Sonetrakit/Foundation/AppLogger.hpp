#pragma once
// The speech package's logging facade over the system's logger: one category per
// component, English messages built by the caller, and a process-wide switch that
// also copies warnings and worse, as one line, to standard error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Registro.hpp"

namespace sonetrakit {

class AppLogger {
 public:
  enum class Level : int { debug = 0, info = 1, notice = 2, warning = 3, error = 4, fault = 5 };
  // None outside 0...5.
  static std::optional<Level> levelFromRaw(int raw);

  struct Configuration {
    Level minimumLevel = Level::debug;
    bool mirrorsToConsole = true;
    bool operator==(const Configuration&) const = default;
  };

  // Takes the default subsystem as it is now.
  explicit AppLogger(std::string category);
  AppLogger(std::string subsystem, std::string category);

  void debug(std::string_view message) const { log(Level::debug, message); }
  void info(std::string_view message) const { log(Level::info, message); }
  void notice(std::string_view message) const { log(Level::notice, message); }
  void warning(std::string_view message) const { log(Level::warning, message); }
  void error(std::string_view message) const { log(Level::error, message); }
  void fault(std::string_view message) const { log(Level::fault, message); }
  void log(Level level, std::string_view message) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  static std::string defaultSubsystem();
  static void setDefaultSubsystem(std::string subsystem);
  static Level minimumLevel();
  static void setMinimumLevel(Level level);
  static bool mirrorsToConsole();
  static void setMirrorsToConsole(bool on);

  // "[HH:mm:ss.SSS] [TAG] [Sonetrakit.<category>] <message>\n" to standard error in one write.
  static void writeToConsole(Level level, std::string_view category, std::string_view message);
  static std::string consoleLine(Level level, std::string_view category, std::string_view message);
  static const char* tag(Level level);

 private:
  fondamenta::Registro osLogger_;
  std::string subsystem_;
  std::string category_;
};

// Reals in log lines: the package's decimal text (16000 Hz prints as 16000.0).
std::string formatReal(double value);

}  // namespace sonetrakit
