#pragma once
// Whole-file writes that either replace the old file completely or leave it as it was,
// plain reads with a clear error, and moving an unreadable file aside (never deleting it).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Errore.hpp"

namespace fondamenta {

// A failed file operation; `codice` is the errno behind it.
class ErroreFile : public Errore {
 public:
  enum class Operazione { lettura, scrittura, spostamento, cartella };
  ErroreFile(Operazione operazione, std::filesystem::path percorso, int codice);

  Operazione operazione() const { return operazione_; }
  const std::filesystem::path& percorso() const { return percorso_; }
  int codice() const { return codice_; }

 private:
  Operazione operazione_;
  std::filesystem::path percorso_;
  int codice_;
};

// The system calls the writer goes through; tests replace entries to inject faults.
struct ChiamateFile {
  std::function<int(const char*, int, mode_t)> apri;
  std::function<ssize_t(int, const void*, size_t)> scrivi;
  std::function<ssize_t(int, void*, size_t)> leggi;
  std::function<int(int)> sincronizza;  // fsync, of the file and then of its folder
  std::function<int(int, mode_t)> cambiaPermessi;
  std::function<int(int)> chiudi;
  std::function<int(const char*, const char*, unsigned)> rinomina;  // renameat2 flags
  std::function<int(const char*)> elimina;

  static ChiamateFile diSistema();
};

class FileAtomico {
 public:
  struct Opzioni {
    mode_t permessi = 0600;
    bool creaCartella = false;  // create missing folders with permessiCartella
    mode_t permessiCartella = 0700;
  };

  // Temporary file in the same folder, all bytes written, fsync, rename over the
  // target, fsync of the folder. Any failure before the rename removes the
  // temporary and leaves the old file untouched.
  static void scrivi(const std::filesystem::path& percorso, std::string_view contenuto, Opzioni opzioni);
  static void scrivi(const std::filesystem::path& percorso, std::string_view contenuto) {
    scrivi(percorso, contenuto, Opzioni{});
  }

  static std::string leggi(const std::filesystem::path& percorso);
  // nullopt only when the file does not exist; any other failure throws.
  static std::optional<std::string> leggiSePresente(const std::filesystem::path& percorso);

  // Renames an unreadable file to "<name>.corrotto-<yyyyMMdd'T'HHmmss'Z'>" (with a
  // counter if taken) beside it and returns the new path.
  static std::filesystem::path spostaDaParte(const std::filesystem::path& percorso,
                                             std::chrono::system_clock::time_point quando);
  static std::filesystem::path spostaDaParte(const std::filesystem::path& percorso);

  // Removes the temporaries of writes to `percorso` that never reached their
  // rename (the process was killed mid-write): ".<name>.<8 hex digits>.tmp" in its
  // folder. For the file's owner at start, before it writes. Returns how many went;
  // never fails.
  static int togliProvvisori(const std::filesystem::path& percorso);

  // Creates the folder and its missing parents with `permessi` (existing ones are left as they are).
  static void creaCartella(const std::filesystem::path& cartella, mode_t permessi = 0700);

  // Replaces the process-wide call table (tests); returns the previous one.
  static ChiamateFile installaChiamate(ChiamateFile);
};

// Installs a call table for the scope of a test and restores the previous one.
class ChiamateFileProvvisorie {
 public:
  explicit ChiamateFileProvvisorie(ChiamateFile c) : precedenti_(FileAtomico::installaChiamate(std::move(c))) {}
  ~ChiamateFileProvvisorie() { FileAtomico::installaChiamate(std::move(precedenti_)); }
  ChiamateFileProvvisorie(const ChiamateFileProvvisorie&) = delete;
  ChiamateFileProvvisorie& operator=(const ChiamateFileProvvisorie&) = delete;

 private:
  ChiamateFile precedenti_;
};

}  // namespace fondamenta
