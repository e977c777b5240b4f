#pragma once
// A thin owner of one SQLite connection and its statements. Values only ever reach
// SQL through bound parameters; statement texts are the program's own constants.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Fondamenta/Errore.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace piattaforma::sqlite {

// A failure of SQLite: `messaggio` is the connection's error message (or the
// numeric result code where there is no connection), `codice` the result code.
class ErroreSQLite : public fondamenta::Errore {
 public:
  ErroreSQLite(int codice, std::string messaggio)
      : fondamenta::Errore(messaggio), codice_(codice), messaggio_(std::move(messaggio)) {}
  int codice() const { return codice_; }
  const std::string& messaggio() const { return messaggio_; }
  // The file is not a database, or a damaged one.
  bool danneggiato() const;

 private:
  int codice_;
  std::string messaggio_;
};

// A value bound to one parameter: text (none binds NULL), a double or a 64-bit integer.
using Valore = std::variant<std::optional<std::string>, double, std::int64_t>;

class Connessione;

// One prepared statement; finalised when destroyed.
class Istruzione {
 public:
  Istruzione(Istruzione&&) noexcept;
  Istruzione& operator=(Istruzione&&) noexcept;
  ~Istruzione();

  // Binds value i to parameter i + 1.
  void lega(const std::vector<Valore>& valori);
  // One step: true when a row is ready, false at the end. Any other outcome throws.
  bool passo();

  int colonne() const;
  std::string nomeColonna(int i) const;
  // Index of the column with that name, or -1.
  int indice(std::string_view nome) const;
  bool nulla(int i) const;
  std::int64_t intero(int i) const;
  double reale(int i) const;
  std::string testo(int i) const;  // empty for NULL

 private:
  friend class Connessione;
  Istruzione(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  [[noreturn]] void fallisci(int codice) const;
  sqlite3* db_;
  sqlite3_stmt* s_;
};

class Connessione {
 public:
  // Opens read-write, creating the file, in serialised (full mutex) mode.
  static Connessione apri(const std::string& percorso);
  Connessione(Connessione&&) noexcept;
  Connessione& operator=(Connessione&&) noexcept;
  ~Connessione();

  // Runs a text of one or more statements with no values.
  void esegui(const std::string& testo);
  Istruzione prepara(const std::string& testo);
  std::int64_t ultimoId() const;
  int modificate() const;
  std::string messaggio() const;
  // Stops the statement running on this connection, from any thread: it fails
  // with SQLITE_INTERRUPT.
  void interrompi() const;

 private:
  explicit Connessione(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace piattaforma::sqlite
