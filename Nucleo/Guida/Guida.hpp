#pragma once
// The help articles and the guided tour's steps, read from the guide document the
// application ships (share/velanto/guida.json): entries for this system, texts in
// the chosen language, the dictation key's label put in place of "{tasto}". Also
// the search over the articles and where the tour's bubble goes. Pure functions,
// callable from any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nucleo::Guida {

// The system whose entries are taken; an entry without "sistemi" serves every one.
enum class Sistema { suLinux, macos, windows };
std::string_view nomeSistema(Sistema s);

struct Articolo {
  std::string id;
  std::string titolo;
  std::string riassunto;
  std::vector<std::string> paragrafi;
  bool operator==(const Articolo&) const = default;
};

struct Passo {
  std::string id;
  std::optional<std::string> sezione;
  std::optional<std::string> ancora;
  std::string titolo;
  std::string testo;
  bool operator==(const Passo&) const = default;
};

// Any fault of the document (not JSON, a required key missing or of the wrong
// type, in either list) gives an empty list: the document is all or nothing.
// The language "en" takes the English texts, any other the Italian ones.
std::vector<Articolo> articoli(std::string_view documento, Sistema sistema, std::string_view lingua,
                               std::string_view tasto);
std::vector<Passo> tour(std::string_view documento, Sistema sistema, std::string_view lingua, std::string_view tasto);

// Articles holding every word of the query (case and accents ignored), those
// with a word in the title first; a blank query returns them all unchanged.
std::vector<Articolo> cerca(std::string_view query, const std::vector<Articolo>& articoli);

struct Rettangolo {
  double x = 0, y = 0, larghezza = 0, altezza = 0;
  bool operator==(const Rettangolo&) const = default;
};

// The bubble's frame beside the highlight (right, below, left, above, else
// inside it), kept inside the window less the margin; top-left origin.
Rettangolo posizioneFumetto(const std::optional<Rettangolo>& evidenza, double larghezza, double altezza,
                            double larghezzaFinestra, double altezzaFinestra, double distanza, double margine);

// The document's bytes, or empty when the file is missing or unreadable.
std::string leggiDocumento(const std::filesystem::path& file);
// Where the shipped document is: share/velanto beside the program's folder (the
// build tree keeps a copy in the same place).
std::filesystem::path documentoInstallato();

}  // namespace nucleo::Guida
