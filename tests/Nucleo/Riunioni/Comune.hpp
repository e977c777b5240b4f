#pragma once
// What the meeting archive's tests share: a folder of their own, meetings made
// with fixed values, and awaiting the archive's operations on the virtual loop.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace prova_riunioni {

namespace fs = std::filesystem;
using namespace std::chrono;
using cervello::Riunione;
using fondamenta::Uuid;

inline Uuid uuid(int n) {
  char testo[40];
  std::snprintf(testo, sizeof testo, "00000000-0000-4000-8000-%012d", n);
  return *Uuid::da(testo);
}

inline Riunione riunione(int n, int giorno = 1) {
  return Riunione::registrata(uuid(n), "Riunione " + std::to_string(n), sys_days{year{2026} / 2 / giorno} + 10h,
                              cervello::LinguaDettatura::it, std::nullopt, {}, false,
                              Riunione::Condivisione::privata, true, false);
}

inline mode_t permessi(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

inline std::string leggi(const fs::path& p) { return fondamenta::FileAtomico::leggi(p); }

inline void scriviFile(const fs::path& p, const std::string& dati) {
  fs::create_directories(p.parent_path());
  fondamenta::FileAtomico::scrivi(p, dati);
}

// Runs a task of the archive to its end on the virtual loop.
template <class T>
T attendi(fondamenta::prova::Ambiente& amb, fondamenta::Compito<T> c) {
  auto m = fondamenta::avvia(amb.principale(), [c = std::move(c)]() mutable -> fondamenta::Compito<T> {
    co_return co_await std::move(c);
  });
  return amb.completa(m);
}
inline void attendi(fondamenta::prova::Ambiente& amb, fondamenta::Compito<void> c) {
  auto m = fondamenta::avvia(amb.principale(), [c = std::move(c)]() mutable -> fondamenta::Compito<void> {
    co_await std::move(c);
  });
  amb.completa(m);
}

}  // namespace prova_riunioni
