#include "Piattaforma/SQLite/SQLite.hpp"

#include <sqlite3.h>

#include <utility>

namespace piattaforma::sqlite {

Istruzione::Istruzione(Istruzione&& a) noexcept : db_(a.db_), s_(std::exchange(a.s_, nullptr)) {}
Istruzione& Istruzione::operator=(Istruzione&& a) noexcept {
  if (this != &a) {
    if (s_) sqlite3_finalize(s_);
    db_ = a.db_;
    s_ = std::exchange(a.s_, nullptr);
  }
  return *this;
}
Istruzione::~Istruzione() {
  if (s_) sqlite3_finalize(s_);
}

bool ErroreSQLite::danneggiato() const {
  const int primario = codice_ & 0xff;
  return primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB;
}

void Istruzione::fallisci(int codice) const { throw ErroreSQLite(codice, sqlite3_errmsg(db_)); }

void Istruzione::lega(const std::vector<Valore>& valori) {
  for (std::size_t i = 0; i < valori.size(); ++i) {
    int n = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(s_, n, v);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(s_, n, v);
          } else {
            if (!v) return sqlite3_bind_null(s_, n);
            return sqlite3_bind_text64(s_, n, v->data(), v->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          }
        },
        valori[i]);
    if (rc != SQLITE_OK) fallisci(rc);
  }
}

bool Istruzione::passo() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fallisci(rc);
}

int Istruzione::colonne() const { return sqlite3_column_count(s_); }
std::string Istruzione::nomeColonna(int i) const {
  const char* n = sqlite3_column_name(s_, i);
  return n ? n : "";
}
int Istruzione::indice(std::string_view nome) const {
  for (int i = 0, n = colonne(); i < n; ++i)
    if (nomeColonna(i) == nome) return i;
  return -1;
}
bool Istruzione::nulla(int i) const { return i < 0 || sqlite3_column_type(s_, i) == SQLITE_NULL; }
std::int64_t Istruzione::intero(int i) const { return i < 0 ? 0 : sqlite3_column_int64(s_, i); }
double Istruzione::reale(int i) const { return i < 0 ? 0 : sqlite3_column_double(s_, i); }
std::string Istruzione::testo(int i) const {
  if (nulla(i)) return {};
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
  return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, i))) : std::string();
}

Connessione Connessione::apri(const std::string& percorso) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(percorso.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK || !db) {
    std::string m = db ? sqlite3_errmsg(db) : "codice " + std::to_string(rc);
    if (db) sqlite3_close_v2(db);
    throw ErroreSQLite(rc, m);
  }
  return Connessione(db);
}

Connessione::Connessione(Connessione&& a) noexcept : db_(std::exchange(a.db_, nullptr)) {}
Connessione& Connessione::operator=(Connessione&& a) noexcept {
  if (this != &a) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(a.db_, nullptr);
  }
  return *this;
}
Connessione::~Connessione() {
  if (db_) sqlite3_close_v2(db_);
}

void Connessione::esegui(const std::string& testo) {
  char* errore = nullptr;
  int rc = sqlite3_exec(db_, testo.c_str(), nullptr, nullptr, &errore);
  if (rc != SQLITE_OK) {
    std::string m = errore ? errore : sqlite3_errmsg(db_);
    sqlite3_free(errore);
    throw ErroreSQLite(rc, m);
  }
}

Istruzione Connessione::prepara(const std::string& testo) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, testo.c_str(), static_cast<int>(testo.size()), &s, nullptr);
  if (rc != SQLITE_OK || !s) {
    if (s) sqlite3_finalize(s);
    throw ErroreSQLite(rc, sqlite3_errmsg(db_));
  }
  return Istruzione(db_, s);
}

std::int64_t Connessione::ultimoId() const { return sqlite3_last_insert_rowid(db_); }
int Connessione::modificate() const { return sqlite3_changes(db_); }
std::string Connessione::messaggio() const { return sqlite3_errmsg(db_); }
void Connessione::interrompi() const { sqlite3_interrupt(db_); }

}  // namespace piattaforma::sqlite
