#pragma once
// The quick notes as the hub and the quick-notes window use them, and their file
// "scratchpad.json" (a JSON array, ISO 8601 dates, written atomically, 0600). A
// file that cannot be read gives an empty store and is set aside, never
// overwritten, at the first save. Main thread.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velanto {

struct NotaRapida {
  std::string id;
  std::string testo;
  std::chrono::system_clock::time_point creata;
  std::chrono::system_clock::time_point modificata;
  bool operator==(const NotaRapida&) const = default;

  // The first non-empty line, trimmed of spaces and tabs, cut to 80 characters;
  // "Nota senza titolo" when that is blank.
  std::string titolo() const;
};

class NoteRapide {
 public:
  virtual ~NoteRapide() = default;
  // Newest modification first (stable); a query not blank once trimmed of spaces
  // and tabs keeps the notes whose text contains it, case ignored.
  virtual std::vector<NotaRapida> cerca(const std::string& query) = 0;
  // Stamps `modificata`, replaces the note with the same id, drops a blank one;
  // throws when the file cannot be written (the change in memory stays).
  virtual void salva(NotaRapida nota) = 0;
  virtual void togli(const std::string& id) = 0;
};

class NoteRapideFile : public NoteRapide {
 public:
  explicit NoteRapideFile(std::filesystem::path file);
  std::vector<NotaRapida> cerca(const std::string& query) override;
  void salva(NotaRapida nota) override;
  void togli(const std::string& id) override;

  const std::filesystem::path& file() const { return file_; }
  const std::vector<NotaRapida>& note() const { return note_; }
  // Where an unreadable file was set aside, once it was.
  const std::optional<std::filesystem::path>& messoDaParte() const { return messoDaParte_; }

 private:
  void scrivi();

  std::filesystem::path file_;
  std::vector<NotaRapida> note_;
  bool danneggiato_ = false;
  std::optional<std::filesystem::path> messoDaParte_;
};

}  // namespace velanto
