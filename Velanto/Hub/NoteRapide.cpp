/*
 * Holds the quick notes in memory and rewrites their JSON file whole after each change. The
 * constructor fills the list; a file that cannot be read or decoded leaves it empty and raises
 * danneggiato_, which scrivi checks before it writes anything. Saving and removing change the list
 * first and then call scrivi, so a failed write leaves memory ahead of the disk. Searching works
 * on a copy and never reorders the stored list.
 */
#include "Velanto/Hub/NoteRapide.hpp"

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <algorithm>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Date.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"

namespace velanto {
namespace {

const fondamenta::Registro registroNote("note");

// `via` is a set of characters, not a prefix. With spaces in it, "  ab " gives first 2 and last 3,
// so two characters are kept. The early return covers text made only of those characters, where
// there is no first position to count from.
std::string noteSpunta(std::string_view s, std::string_view via) {
  const auto a = s.find_first_not_of(via);
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(via) - a + 1));
}

// Line breaks of every kind: LF, VT, FF, CR (CRLF as one), NEL, LS, PS.
std::vector<std::string> noteRighe(const std::string& t) {
  // The result has at least one element: an empty text gives one empty line, and "a\r\nb" gives
  // "a" and "b", with no blank line between them.
  std::vector<std::string> righe;
  std::string r;
  for (std::size_t i = 0; i < t.size();) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    std::size_t salto = 0;
    if (c == '\n' || c == '\v' || c == '\f') salto = 1;
    else if (c == '\r') salto = (i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
    else if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) salto = 2;
    else if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
             (static_cast<unsigned char>(t[i + 2]) == 0xA8 || static_cast<unsigned char>(t[i + 2]) == 0xA9))
      salto = 3;
    if (salto) {
      righe.push_back(std::move(r));
      // A moved-from string has unspecified contents, so it is cleared before it collects the next
      // line.
      r.clear();
      i += salto;
    } else {
      r += t[i++];
    }
  }
  righe.push_back(std::move(r));
  return righe;
}

nlohmann::json noteCodifica(const NotaRapida& n) {
  return {{"creata", fondamenta::testo::formattaISO8601(n.creata)},
          {"id", n.id},
          {"modificata", fondamenta::testo::formattaISO8601(n.modificata)},
          {"testo", n.testo}};
}

NotaRapida noteDecodifica(const nlohmann::json& o) {
  NotaRapida n;
  // A missing key or a wrong type throws here, as a bad date does below. The constructor catches
  // it for the whole array, so one bad entry rejects the file.
  n.id = o.at("id").get<std::string>();
  n.testo = o.at("testo").get<std::string>();
  auto c = fondamenta::testo::leggiISO8601(o.at("creata").get<std::string>());
  auto m = fondamenta::testo::leggiISO8601(o.at("modificata").get<std::string>());
  if (!c || !m) throw std::runtime_error("data non valida");
  n.creata = *c;
  n.modificata = *m;
  return n;
}

}  // namespace

std::string NotaRapida::titolo() const {
  for (const auto& r : noteRighe(testo)) {
    if (r.empty()) continue;
    auto t = noteSpunta(r, " \t");
    // Empty lines are skipped, but a line of only spaces or tabs ends the search: "\n  \nabc" gets
    // the fallback title, not "abc".
    if (t.empty()) break;
    // 80 characters, not bytes.
    std::size_t byte = 0;
    // The lead byte tells the length of each UTF-8 character, so 80 letters "è" keep 160 bytes. A
    // sequence cut short at the end can push the count past the text, hence the min below.
    for (int n = 0; byte < t.size() && n < 80; ++n) {
      const unsigned char c = static_cast<unsigned char>(t[byte]);
      byte += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    return t.substr(0, std::min(byte, t.size()));
  }
  return QCoreApplication::translate("NotaRapida", "Nota senza titolo").toStdString();
}

NoteRapideFile::NoteRapideFile(std::filesystem::path file) : file_(std::move(file)) {
  std::optional<std::string> dati;
  try {
    dati = fondamenta::FileAtomico::leggiSePresente(file_);
  } catch (const std::exception& e) {
    registroNote.avviso("note: il file delle note non si legge: {}", e.what());
    danneggiato_ = true;
    return;
  }
  // A missing file is a normal first start: the store is empty and nothing will be set aside.
  if (!dati) return;
  try {
    const auto elenco = nlohmann::json::parse(*dati);
    if (!elenco.is_array()) throw std::runtime_error("non è un elenco");
    for (const auto& o : elenco) note_.push_back(noteDecodifica(o));
  } catch (const std::exception& e) {
    registroNote.avviso("note: il file delle note non è valido, lo metto da parte alla prima modifica: {}", e.what());
    // Entries decoded before the bad one are dropped too, so a partial list is never taken for the
    // full one.
    note_.clear();
    danneggiato_ = true;
  }
}

std::vector<NotaRapida> NoteRapideFile::cerca(const std::string& query) {
  auto l = note_;
  std::stable_sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.modificata > b.modificata; });
  const auto q = noteSpunta(query, " \t");
  if (q.empty()) return l;
  const auto chiave = fondamenta::testo::minuscolo(q);
  std::erase_if(l, [&](const auto& n) { return fondamenta::testo::minuscolo(n.testo).find(chiave) == std::string::npos; });
  return l;
}

void NoteRapideFile::salva(NotaRapida nota) {
  nota.modificata = fondamenta::orologioParete().adesso();
  // The old entry goes before the blank test, so saving an existing note with blank text deletes
  // it. Otherwise the note is added again at the end.
  std::erase_if(note_, [&](const auto& n) { return n.id == nota.id; });
  if (!noteSpunta(nota.testo, " \t\n\r\v\f").empty()) note_.push_back(std::move(nota));
  scrivi();
}

void NoteRapideFile::togli(const std::string& id) {
  std::erase_if(note_, [&](const auto& n) { return n.id == id; });
  scrivi();
}

void NoteRapideFile::scrivi() {
  if (danneggiato_) {
    // The unreadable file is the user's: set aside, never replaced.
    auto accanto = file_;
    // Appends to the full name: "scratchpad.json" becomes "scratchpad.json.illeggibile" in the
    // same folder.
    accanto += ".illeggibile";
    std::error_code e;
    std::filesystem::rename(file_, accanto, e);
    // A failed rename matters only while the file is still there. The throw comes before the flag
    // is cleared and before any write, so the next save tries again and the old contents stay in
    // place.
    if (e && std::filesystem::exists(file_)) throw std::filesystem::filesystem_error("note", file_, e);
    if (!e) messoDaParte_ = accanto;
    danneggiato_ = false;
  }
  nlohmann::json a = nlohmann::json::array();
  for (const auto& n : note_) a.push_back(noteCodifica(n));
  fondamenta::FileAtomico::Opzioni o;
  o.creaCartella = true;
  fondamenta::FileAtomico::scrivi(file_, a.dump(2), o);
}

}  // namespace velanto
