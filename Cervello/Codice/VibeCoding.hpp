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
// Unsaved-change marks trimmed from the ends of a window-title part.
const std::u32string& segniModifica();
// Lower-case keywords that are never project identifiers.
const std::set<std::string, std::less<>>& paroleRiservate();

struct FileEProgetto {
  std::optional<std::string> file;
  std::optional<std::string> progetto;
  bool operator==(const FileEProgetto&) const = default;
};
// From an editor's window title, split at " — ", " – " and " - ": the open file
// is the first part when it holds a "." (a lone part is the file as it is), the
// project the second part (the first, when only two parts show and no file),
// cut before "[" or "(". JetBrains IDEs, which join
// with " – ", name the project first. A folder or "+" mark after the file name
// ("note.txt (~/doc) - gedit", "main.py + (~/src) - VIM") is not part of it.
FileEProgetto fileEProgetto(const std::optional<std::string>& titolo);
// The "file://" addresses quoted in a text that are valid addresses, in order;
// an address without its closing quote ends the search.
std::vector<std::string> urlDiFile(std::string_view testo);
struct NomeEPercorso {
  std::string nome;
  std::string percorso;
  bool operator==(const NomeEPercorso&) const = default;
};
// Percent escapes decoded; nothing when one is malformed, decodes to NUL or the
// result is no UTF-8.
std::optional<std::string> decodificaPercento(std::string_view s);
// A folder address as a path (percent-decoded; "/C:/x" -> "C:/x", a host ->
// "//host/x") and its last non-empty part.
NomeEPercorso nomeEPercorso(std::string_view url);
// The `limite` most frequent identifier-like words of the first 300,000 characters.
std::vector<std::string> identificatori(std::string_view testo, std::size_t limite);
// The last non-empty "/" part of each path, without repeats.
std::vector<std::string> nomiFile(const std::vector<std::string>& percorsi);
// The first path whose last part is `nome`.
std::optional<std::string> percorsoDi(std::string_view nome, const std::vector<std::string>& percorsi);
// The file name, the identifiers and the first 30 file names, without repeats.
std::vector<std::string> unisciTermini(const std::optional<std::string>& file,
                                       const std::vector<std::string>& identificatori,
                                       const std::vector<std::string>& nomiFile);

}  // namespace cervello::VibeCoding
