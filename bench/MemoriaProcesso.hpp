#pragma once
// The process's resident memory as the kernel reports it, for benchmark counters.
#include <fstream>
#include <string>

// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"), as MiB; 0 when absent.
inline double campoStatoMiB(const std::string& campo) {
  std::ifstream f("/proc/self/status");
  std::string riga;
  while (std::getline(f, riga))
    if (riga.starts_with(campo + ":")) return std::stod(riga.substr(campo.size() + 1)) / 1024.0;
  return 0;
}

// Resets the resident high-water mark ("VmHWM") to the present size.
inline void azzeraPiccoResidente() { std::ofstream("/proc/self/clear_refs") << "5"; }
