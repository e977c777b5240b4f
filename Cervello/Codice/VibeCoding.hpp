#pragma once
// Code editors with an AI chat: dictated file names become the "@" mentions
// that such a chat understands.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::VibeCoding {

// The editors whose AI chat takes "@" file mentions, by application identifier.
const std::set<std::string, std::less<>>& appConMenzioni();

// Every file name with a "." found in the text (ignoring case) as a whole
// name becomes "@" and the name as listed; a name glued to a letter, a number,
// "@" or "/" before it, or to a letter or number after it, is left alone.
std::string conMenzioni(std::string_view testo, const std::vector<std::string>& nomiFile);

// The list without later exact duplicates, in order.
std::vector<std::string> senzaDoppioni(std::vector<std::string> testi);

// The project lexicon of editors of the Visual Studio Code family.
// Application identifier -> the editor's folder among the user's settings.
const std::map<std::string, std::string, std::less<>>& cartelleEditor();

struct FileEProgetto {
  std::optional<std::string> file;
  std::string progetto;
  bool operator==(const FileEProgetto&) const = default;
};
// From an editor's window title ("● main.rs — velanto [SSH: box] — Cursor"): the
// open file (the first part holding a ".") and the project (the part after it, or
// the first part when no file shows), cut before "[" or "(".
std::optional<FileEProgetto> fileEProgetto(const std::optional<std::string>& titolo);
// The "file://" addresses quoted in a text, in order, as paths (percent-decoded);
// an address without its closing quote ends the search.
std::vector<std::string> indirizziFile(std::string_view testo);
// The `limite` most frequent identifier-like words of the first 300,000 characters.
std::vector<std::string> identificatori(std::string_view testo, std::size_t limite);
// The last non-empty "/" part of each path, without repeats.
std::vector<std::string> nomiDaPercorsi(const std::vector<std::string>& percorsi);
// The first path whose last part is `nome`.
std::optional<std::string> percorsoDi(std::string_view nome, const std::vector<std::string>& percorsi);
// The file name, the identifiers and the first 30 file names, without repeats.
std::vector<std::string> termini(const std::optional<std::string>& file, const std::vector<std::string>& identificatori,
                                 const std::vector<std::string>& nomiFile);

}  // namespace cervello::VibeCoding
