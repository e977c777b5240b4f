#pragma once
// A meeting's report, with its header and optionally its whole transcript, as a
// Markdown file, an HTML document (from which the PDF is laid out) and a Word
// document. Pure functions: the caller writes the bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Riunioni/Riunione.hpp"

namespace cervello::EsportaRapporto {

struct Etichette {
  std::string partecipanti;
  std::string trascrizione;
  std::string pausa;
  bool operator==(const Etichette&) const = default;

  // "Partecipanti", "Trascrizione", "pausa" / "Participants", "Transcript", "paused".
  static Etichette per(LinguaDettatura lingua);
};

struct Intestazione {
  std::string titolo;
  std::string dettagli;                       // empty: none
  std::optional<std::string> partecipanti;    // absent or empty: none
  Etichette etichette;
  bool operator==(const Intestazione&) const = default;
};

// An inline run of text.
struct Pezzo {
  std::string testo;
  bool grassetto = false;
  bool corsivo = false;
  bool operator==(const Pezzo&) const = default;
};

// A heading (level 1 to 3), a bullet item (a check box when `casella` is present)
// or a paragraph. Fields a case does not use keep their defaults.
struct Blocco {
  enum class Tipo { titolo, punto, paragrafo };
  Tipo tipo = Tipo::paragrafo;
  int livello = 0;
  std::vector<Pezzo> pezzi;
  std::optional<bool> casella;
  bool operator==(const Blocco&) const = default;

  static Blocco titolo(int livello, std::vector<Pezzo> pezzi) { return {Tipo::titolo, livello, std::move(pezzi), {}}; }
  static Blocco punto(std::vector<Pezzo> pezzi, std::optional<bool> casella) {
    return {Tipo::punto, 0, std::move(pezzi), casella};
  }
  static Blocco paragrafo(std::vector<Pezzo> pezzi) { return {Tipo::paragrafo, 0, std::move(pezzi), {}}; }
};

std::string markdown(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione);
std::string html(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione);
std::vector<Blocco> blocchi(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione);
std::vector<Blocco> blocchiRapporto(std::string_view rapporto);
std::vector<Pezzo> pezzi(std::string_view riga);
std::string htmlPezzi(const std::vector<Pezzo>& pezzi);
// "&" first, then "<", ">" and the double quote; the apostrophe stays.
std::string escapa(std::string_view testo);

// ---- Word ----
std::string docx(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione);
std::string paragrafoWord(const std::optional<std::string>& stile, const std::vector<Pezzo>& pezzi);
std::string pezzoWord(const Pezzo& p);
std::string stileTitoloWord(std::string_view id, std::string_view nome, int dimensione, int spazioPrima);
std::string stiliWord(LinguaDettatura lingua);

void to_json(nlohmann::json& j, const Etichette& e);
void from_json(const nlohmann::json& j, Etichette& e);
void to_json(nlohmann::json& j, const Intestazione& i);
void from_json(const nlohmann::json& j, Intestazione& i);

}  // namespace cervello::EsportaRapporto
