#pragma once
// What the inserter pastes: the plain text, optionally its HTML form, and whether
// Return is pressed after the paste. The HTML form is offered only for texts that
// hold a list, and only to applications that take rich text from the pasteboard
// (word processors, notes and mail, and browsers showing a web-mail page), so a
// dictated list arrives there as a real list.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"

namespace cervello {

struct DaIncollare {
  std::string testo;
  std::optional<std::string> html;
  bool poiInvio = false;
  bool operator==(const DaIncollare&) const = default;
};

}  // namespace cervello

namespace cervello::TestoRicco {

// One block of a text being rendered.
struct Blocco {
  enum class Tipo { paragrafo, puntato, numerato };
  Tipo tipo = Tipo::paragrafo;
  std::vector<std::string> voci;  // the lines of a paragraph, or the items of a list
  int inizio = 1;                 // the number of a numbered list's first item

  static Blocco paragrafo(std::vector<std::string> righe) { return {Tipo::paragrafo, std::move(righe), 1}; }
  static Blocco puntato(std::vector<std::string> voci) { return {Tipo::puntato, std::move(voci), 1}; }
  static Blocco numerato(int inizio, std::vector<std::string> voci) {
    return {Tipo::numerato, std::move(voci), inizio};
  }

  std::string html() const;
  bool operator==(const Blocco& o) const {
    return tipo == o.tipo && voci == o.voci && (tipo != Tipo::numerato || inizio == o.inizio);
  }
};

// One list item of a line.
struct Voce {
  bool numerata = false;
  int numero = 1;
  std::string testo;
  bool operator==(const Voce&) const = default;
};

// Identifiers compared exactly with the context's bundleID.
const std::vector<std::string_view>& appRicche();
const std::vector<std::string_view>& browser();

// The text unchanged, the HTML form when the target takes it, poiInvio false.
DaIncollare daIncollare(const std::string& testo, const ContestoDettatura& contesto);
std::optional<std::string> htmlPer(std::string_view testo, const std::optional<std::string>& bundleID,
                                   const std::optional<std::string>& titoloFinestra);
bool accettaHTML(const std::optional<std::string>& bundleID, const std::optional<std::string>& titoloFinestra);
// The HTML form, none when the text holds no list.
std::optional<std::string> html(std::string_view testo);
// The window title shows a web-mail page.
bool finestraPosta(const std::optional<std::string>& titolo);

// The steps.
std::vector<std::string> partiTitolo(const std::optional<std::string>& titolo);
// Split at LF, CR, VT, U+2028 and U+2029, empty lines kept.
std::vector<std::string_view> righe(std::string_view testo);
std::optional<Voce> voceElenco(std::string_view riga);
std::vector<Blocco> blocchi(const std::vector<std::string_view>& righe);
std::string codificaHTML(std::string_view testo);

}  // namespace cervello::TestoRicco
