// Report text to blocks and inline runs, and the Markdown and HTML exports.
#include "Cervello/Riunioni/EsportaRapporto.hpp"

#include <variant>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::EsportaRapporto {

namespace {

namespace ft = fondamenta::testo;

// Any language other than English is exported as Italian, the same choice Etichette::per makes for
// the labels.
bool ingleseEsporta(const Riunione& r) { return r.lingua == LinguaDettatura::en; }

// What the transcript part of an export says about one row.
struct RigaEsportata {
  enum class Tipo { intervento, appunto, pausa } tipo;
  std::string testa;  // "[0:12] Anna: " for a line; the whole text otherwise
  std::string testo;
  std::optional<std::string> traduzione;
};

// The one source of transcript rows for both the block and the Markdown export, so the two agree
// on wording and order. Notes and pauses are complete in `testa`; only spoken lines use `testo`
// and `traduzione`.
std::vector<RigaEsportata> righeEsportate(const Riunione& r, const Etichette& e) {
  std::vector<RigaEsportata> uscita;
  for (const auto& riga : r.righe()) {
    if (const auto* t = std::get_if<RigaTrascrizione>(&riga.valore)) {
      RigaEsportata x{RigaEsportata::Tipo::intervento,
                      "[" + etichettaTempo(t->segmento.da) + "] " + r.nomeParlante(t->segmento) + ": ",
                      t->segmento.testo, std::nullopt};
      // Only when the meeting has a translation set up, and only for lines that have one in that
      // language.
      if (r.traduzione) x.traduzione = t->segmento.traduzioneIn(r.traduzione->mia);
      uscita.push_back(std::move(x));
    } else if (const auto* a = std::get_if<Appunto>(&riga.valore)) {
      uscita.push_back({RigaEsportata::Tipo::appunto,
                        "[" + etichettaTempo(a->da) + "] \u270E " + r.nomeMio() + ": " + a->testo, "", std::nullopt});
    } else {
      const auto& p = std::get<Pausa>(riga.valore);
      // Two times with different meanings: where in the recording the pause falls, then how long
      // it lasted.
      uscita.push_back({RigaEsportata::Tipo::pausa,
                        "[" + etichettaTempo(p.a) + "] \u2014 " + e.pausa + " (" + etichettaTempo(p.durata) + ") \u2014",
                        "", std::nullopt});
    }
  }
  return uscita;
}

// An empty string counts as no participants, so no label is printed with nothing after it.
bool partecipantiPresenti(const std::optional<std::string>& p) { return p && !p->empty(); }

}  // namespace

Etichette Etichette::per(LinguaDettatura lingua) {
  if (lingua == LinguaDettatura::en) return {"Participants", "Transcript", "paused"};
  return {"Partecipanti", "Trascrizione", "pausa"};
}

// Going byte by byte is enough for UTF-8: the four replaced characters are ASCII, and the bytes of
// longer characters are all 0x80 or above. Replacing the ampersand in the same single pass keeps
// the new entities from being escaped again.
std::string escapa(std::string_view testo) {
  std::string s;
  s.reserve(testo.size());
  for (char c : testo) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default: s.push_back(c);
    }
  }
  return s;
}

// Splits a line into runs of equal style. The markers act as switches and are dropped from the
// text: "**a** b" gives "a" in bold, then " b" plain. A marker that is not closed styles the rest
// of the line; the next call starts plain again.
std::vector<Pezzo> pezzi(std::string_view riga) {
  const auto car = ft::caratteri(riga);
  std::vector<Pezzo> uscita;
  std::string buffer;
  bool grassetto = false, corsivo = false;
  // Must run before a style flag flips, because the collected text belongs to the style in force
  // until then. An empty buffer adds no run, so adjacent markers leave no empty pieces.
  auto svuota = [&] {
    if (buffer.empty()) return;
    uscita.push_back({std::move(buffer), grassetto, corsivo});
    buffer.clear();
  };
  for (std::size_t i = 0; i < car.size();) {
    const auto c = car[i];
    // Tested before the single asterisk, which would otherwise read "**" as italic switched on and
    // off.
    if (c == "*" && i + 1 < car.size() && car[i + 1] == "*") {
      svuota();
      grassetto = !grassetto;
      i += 2;
    } else if (c == "*") {
      svuota();
      corsivo = !corsivo;
      // An underscore after a letter stays text while italic is off, so "nome_file" is kept whole.
      // Once italic is on, the same position closes it: "_ciao_" gives "ciao" in italic.
      ++i;
    } else if (c == "_" && !(i > 0 && ft::eLettera(car[i - 1]) && !corsivo)) {
      svuota();
      corsivo = !corsivo;
      ++i;
    } else {
      buffer.append(c);
      ++i;
    }
  }
  svuota();
  return uscita;
}

// One block per line: consecutive text lines are not joined into a paragraph. Blank lines and
// "---" rules give no block.
std::vector<Blocco> blocchiRapporto(std::string_view rapporto) {
  std::string testo;
  std::vector<Blocco> uscita;
  for (auto riga : testoRiunione::righeSenzaRitorni(rapporto, testo)) {
    riga = ft::rifila(riga, ft::Insieme::spazi);
    if (riga.empty() || riga == "---") continue;
    if (riga.starts_with("### ")) {
      uscita.push_back(Blocco::titolo(3, pezzi(riga.substr(4))));
    } else if (riga.starts_with("## ")) {
      uscita.push_back(Blocco::titolo(2, pezzi(riga.substr(3))));
    } else if (riga.starts_with("# ")) {
      // Level 2, not 1: blocchi keeps level 1 for the document's own title.
      uscita.push_back(Blocco::titolo(2, pezzi(riga.substr(2))));
    } else if (riga.starts_with("- ") || riga.starts_with("* ") || riga.starts_with("\u2022 ")) {
      // The bullet sign is three bytes in UTF-8, so with its space four go; "- " and "* " are two.
      auto resto = riga.substr(riga.starts_with("\u2022 ") ? 4 : 2);
      // Three states: absent for a plain bullet, false for an open box, true for a ticked one. "-
      // [x] Fatto" gives true and the text "Fatto".
      std::optional<bool> casella;
      if (resto.starts_with("[ ] ")) casella = false;
      else if (resto.starts_with("[x] ") || resto.starts_with("[X] ")) casella = true;
      if (casella) resto.remove_prefix(4);
      uscita.push_back(Blocco::punto(pezzi(resto), casella));
    } else {
      uscita.push_back(Blocco::paragrafo(pezzi(riga)));
    }
  }
  return uscita;
}

// The whole document as blocks: title, details, participants, report and, if asked for, the
// transcript. Only the report goes through the Markdown reader; the other texts become runs
// directly, so an asterisk in a title or a spoken line stays an asterisk.
std::vector<Blocco> blocchi(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione) {
  std::vector<Blocco> uscita{Blocco::titolo(1, {{i.titolo, false, false}})};
  if (!i.dettagli.empty()) uscita.push_back(Blocco::paragrafo({{i.dettagli, false, true}}));
  if (partecipantiPresenti(i.partecipanti))
    uscita.push_back(
        Blocco::paragrafo({{i.etichette.partecipanti + ": ", true, false}, {*i.partecipanti, false, false}}));
  for (auto& b : blocchiRapporto(rapporto)) uscita.push_back(std::move(b));
  if (!conTrascrizione) return uscita;
  uscita.push_back(Blocco::titolo(2, {{i.etichette.trascrizione, false, false}}));
  for (auto& x : righeEsportate(r, i.etichette)) {
    if (x.tipo != RigaEsportata::Tipo::intervento) {
      uscita.push_back(Blocco::paragrafo({{std::move(x.testa), false, true}}));
      continue;
    }
    uscita.push_back(Blocco::paragrafo({{std::move(x.testa), true, false}, {std::move(x.testo), false, false}}));
    if (x.traduzione) uscita.push_back(Blocco::paragrafo({{"\u21B3 " + *x.traduzione, false, true}}));
  }
  return uscita;
}

// Collects lines and joins them at the end. The report goes in as written, apart from trimming,
// rather than rebuilt from blocks, so its own Markdown is preserved.
std::string markdown(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione) {
  std::vector<std::string> righe{"# " + i.titolo, ""};
  if (!i.dettagli.empty()) {
    righe.push_back("*" + i.dettagli + "*");
    righe.emplace_back();
  }
  if (partecipantiPresenti(i.partecipanti)) {
    righe.push_back("**" + i.etichette.partecipanti + ":** " + *i.partecipanti);
    righe.emplace_back();
  }
  righe.emplace_back(ft::rifila(rapporto, ft::Insieme::spaziEACapo));
  if (conTrascrizione) {
    righe.emplace_back();
    righe.push_back("## " + i.etichette.trascrizione);
    righe.emplace_back();
    // An empty line between entries: lines that follow one another make one
    // paragraph in Markdown, and the transcript would read as a single block.
    for (auto& x : righeEsportate(r, i.etichette)) {
      // The heading already left an empty line, so the first entry adds none.
      if (righe.back() != "") righe.emplace_back();
      if (x.tipo != RigaEsportata::Tipo::intervento) {
        righe.push_back("*" + x.testa + "*");
        continue;
      }
      // Drops the final space of `testa`: in Markdown a closing ** after a space does not end the
      // bold. The space goes back outside, as in "**[0:12] Anna:** testo".
      righe.push_back("**" + x.testa.substr(0, x.testa.size() - 1) + "** " + x.testo);
      if (x.traduzione) {
        righe.emplace_back();
        righe.push_back("*\u21B3 " + *x.traduzione + "*");
      }
    }
  }
  std::string testo;
  for (std::size_t k = 0; k < righe.size(); ++k) testo.append(k ? "\n" : "").append(righe[k]);
  // Trimming and then adding one newline makes the file end in exactly one, even when the report
  // is empty.
  std::string uscita(ft::rifila(testo, ft::Insieme::spaziEACapo));
  uscita.push_back('\n');
  return uscita;
}

std::string htmlPezzi(const std::vector<Pezzo>& pezzi) {
  std::string s;
  for (const auto& p : pezzi) {
    // Escaped before the tags are added, or the tags themselves would turn into text.
    std::string t = escapa(p.testo);
    if (p.corsivo) t = "<em>" + t + "</em>";
    if (p.grassetto) t = "<strong>" + t + "</strong>";
    s += t;
  }
  return s;
}

// Renders the list of blocks in one pass as a complete page with its style inside, so it needs no
// other file.
std::string html(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione) {
  std::string s = "<!DOCTYPE html>\n<html lang=\"";
  s.append(ingleseEsporta(r) ? "en" : "it");
  s.append("\"><head><meta charset=\"utf-8\"><title>").append(escapa(i.titolo)).append("</title>\n");
  s.append(
      "<style>\n"
      "body { font-family: -apple-system, \"Segoe UI\", Helvetica, Arial, sans-serif; font-size: 11pt; line-height: "
      "1.45; color: #1b1b1f; margin: 0; }\n"
      "h1 { font-size: 20pt; margin: 0 0 4pt; } h2 { font-size: 14pt; margin: 16pt 0 4pt; } h3 { font-size: 12pt; "
      "margin: 12pt 0 2pt; }\n"
      "p { margin: 0 0 6pt; } ul { margin: 0 0 6pt; padding-left: 18pt; } li { margin: 0 0 3pt; } li.casella { "
      "list-style: none; margin-left: -14pt; }\n"
      "em { color: #55555c; }\n"
      "</style></head><body>\n");
  // Bullets arrive as separate blocks, so this flag records whether a <ul> is open: the first
  // bullet opens it and the next block of another type closes it.
  bool inElenco = false;
  for (const auto& b : blocchi(r, rapporto, i, conTrascrizione)) {
    if (b.tipo != Blocco::Tipo::punto && inElenco) {
      s.append("</ul>\n");
      inElenco = false;
    }
    switch (b.tipo) {
      case Blocco::Tipo::titolo: {
        const auto n = std::to_string(b.livello);
        s.append("<h" + n + ">").append(htmlPezzi(b.pezzi)).append("</h" + n + ">\n");
        break;
      }
      case Blocco::Tipo::paragrafo: s.append("<p>").append(htmlPezzi(b.pezzi)).append("</p>\n"); break;
      case Blocco::Tipo::punto:
        if (!inElenco) s.append("<ul>\n");
        inElenco = true;
        // Tests whether there is a box at all; the line below reads whether it is ticked.
        s.append(b.casella ? "<li class=\"casella\">" : "<li>");
        if (b.casella) s.append(*b.casella ? "\u2611 " : "\u2610 ");
        s.append(htmlPezzi(b.pezzi)).append("</li>\n");
        break;
    }
  }
  // A document that ends with a bullet has no later block to close its list.
  if (inElenco) s.append("</ul>\n");
  s.append("</body></html>\n");
  return s;
}

void to_json(nlohmann::json& j, const Etichette& e) {
  j = nlohmann::json{{"partecipanti", e.partecipanti}, {"trascrizione", e.trascrizione}, {"pausa", e.pausa}};
}

void from_json(const nlohmann::json& j, Etichette& e) {
  codifica::richiediOggetto(j);
  e = {codifica::richiesto<std::string>(j, "partecipanti"), codifica::richiesto<std::string>(j, "trascrizione"),
       codifica::richiesto<std::string>(j, "pausa")};
}

void to_json(nlohmann::json& j, const Intestazione& i) {
  j = nlohmann::json{{"titolo", i.titolo}, {"dettagli", i.dettagli}, {"etichette", i.etichette}};
  // The key is left out when there are no participants, and the reader accepts its absence; the
  // other keys are required.
  if (i.partecipanti) j["partecipanti"] = *i.partecipanti;
}

void from_json(const nlohmann::json& j, Intestazione& i) {
  codifica::richiediOggetto(j);
  i = {codifica::richiesto<std::string>(j, "titolo"), codifica::richiesto<std::string>(j, "dettagli"),
       codifica::opzionale<std::string>(j, "partecipanti"), codifica::richiesto<Etichette>(j, "etichette")};
}

}  // namespace cervello::EsportaRapporto
