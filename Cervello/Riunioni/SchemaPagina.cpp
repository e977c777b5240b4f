// The card schema as one self-contained HTML page: its own style sheet with a
// light and a dark palette, inline icons, escaped texts and time links.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "Cervello/Riunioni/EsportaRapporto.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/SchemaRiunione.hpp"

namespace cervello {

namespace {

using EsportaRapporto::escapa;

// Builds a complete HTML page from a card schema by appending strings in document order.
// paginaHTML writes the head, the palettes and the style, then the title block, and calls html()
// on the top numbers and on each card. dettagli prepares the line with date, length, place and
// people from a meeting; the page receives it as an argument and does not compute it. Titles,
// texts and captions pass through escapa when they are written, so they must arrive unescaped or
// they would be escaped twice. The style sheet and the markup share class and variable names, and
// must change together.
constexpr const char* kMesiIt[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                   "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
constexpr const char* kMesiEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Holds only variable values, not rules. Each name must match one in the light palette written by
// paginaHTML, because a colour missing here would keep its light value on a dark page.
constexpr std::string_view kTavolozzaScura =
    "  --fondo: #1c1c1e; --testo: #f2f2f7; --tenue: #aeaeb2; --bordo: #3a3a3c; --riquadro: rgba(255,255,255,.06);\n"
    "  --azzurro: #1d2b3a; --azzurro-b: #2f4a66; --verde: #1b2e27; --verde-b: #2f5245; --giallo: #2e2a1b; --giallo-b: "
    "#574e2c;\n"
    "  --rosso: #331f1f; --rosso-b: #5e3535; --viola: #272238; --viola-b: #453b63; --grigio: #262628; --grigio-b: "
    "#3f3f42;\n";

// The order of the rules matters. The border shorthand of .scheda resets the border colour, so the
// colour classes must follow it. The width rules come last to override the grid and the spans
// above them: on a narrow screen, l2 and l3 both take the full row, since a span of 2 in a single
// column would create a second one.
constexpr std::string_view kStileSchema =
    "* { box-sizing: border-box; }\n"
    "body { margin: 0; padding: 20px; background: var(--fondo); color: var(--testo);\n"
    "  font: 14px/1.45 -apple-system, \"Segoe UI\", system-ui, sans-serif; }\n"
    ".etichetta { display: inline-block; padding: 2px 10px; border-radius: 99px; background: var(--azzurro); border: "
    "1px solid var(--azzurro-b); font-size: 12px; }\n"
    "h1 { font-size: 24px; line-height: 1.2; margin: 8px 0 4px; }\n"
    ".dettagli { color: var(--tenue); font-size: 12px; margin: 0 0 6px; }\n"
    ".sotto { color: var(--tenue); margin: 0 0 16px; }\n"
    ".piede { color: var(--tenue); font-size: 11px; margin: 14px 0 0; }\n"
    ".fascia { display: grid; grid-template-columns: repeat(auto-fit, minmax(150px, 1fr)); gap: 12px; margin-bottom: "
    "12px; }\n"
    ".fascia .numero { margin: 0; background: var(--grigio); border-color: var(--grigio-b); border-radius: 10px; }\n"
    ".griglia { display: grid; grid-template-columns: repeat(3, minmax(0, 1fr)); gap: 12px; }\n"
    ".scheda { padding: 14px; border-radius: 10px; border: 1px solid; break-inside: avoid; overflow-wrap: anywhere; }\n"
    ".l2 { grid-column: span 2; } .l3 { grid-column: 1 / -1; }\n"
    ".azzurro { background: var(--azzurro); border-color: var(--azzurro-b); } .verde { background: var(--verde); "
    "border-color: var(--verde-b); }\n"
    ".giallo { background: var(--giallo); border-color: var(--giallo-b); } .rosso { background: var(--rosso); "
    "border-color: var(--rosso-b); }\n"
    ".viola { background: var(--viola); border-color: var(--viola-b); } .grigio { background: var(--grigio); "
    "border-color: var(--grigio-b); }\n"
    ".testa { display: flex; align-items: center; gap: 8px; margin-bottom: 8px; }\n"
    ".testa svg { width: 16px; height: 16px; flex: none; fill: none; stroke: currentColor; stroke-width: 2; "
    "stroke-linecap: round; stroke-linejoin: round; }\n"
    "h2 { font-size: 15px; margin: 0; flex: 1; }\n"
    ".stato { font-size: 11px; padding: 1px 8px; border-radius: 99px; background: var(--riquadro); border: 1px solid "
    "var(--bordo); white-space: nowrap; }\n"
    "p { margin: 0 0 8px; }\n"
    ".numero { text-align: center; background: var(--riquadro); border: 1px solid var(--bordo); border-radius: 8px; "
    "padding: 12px; margin-bottom: 8px; }\n"
    ".numero b { display: block; font-size: 32px; line-height: 1.1; } .numero span { font-size: 12px; color: "
    "var(--tenue); }\n"
    ".riquadri { display: grid; grid-template-columns: repeat(auto-fit, minmax(150px, 1fr)); gap: 8px; margin-bottom: "
    "8px; }\n"
    ".riquadro { background: var(--riquadro); border: 1px solid var(--bordo); border-radius: 8px; padding: 8px 10px; "
    "font-size: 13px; }\n"
    ".riquadro b { display: block; margin-bottom: 2px; }\n"
    "ul { margin: 0 0 8px; padding-left: 18px; } li { margin-bottom: 3px; }\n"
    "blockquote { margin: 0 0 8px; padding-left: 10px; border-left: 3px solid var(--bordo); font-style: italic; }\n"
    ".chi { font-weight: 600; margin-bottom: 3px; }\n"
    ".caselle { list-style: \"\u2610  \"; }\n"
    ".ora { font-size: 12px; color: var(--tenue); }\n"
    "@media (max-width: 760px) { .griglia { grid-template-columns: repeat(2, minmax(0, 1fr)); } .l2, .l3 { "
    "grid-column: 1 / -1; } }\n"
    "@media (max-width: 420px) { .griglia { grid-template-columns: 1fr; } }\n";

// The finite and upper limits also keep the conversion to an integer in Scheda::html within the
// range of long long.
bool secondiDaMostrare(double s) { return std::isfinite(s) && s >= 0 && s <= 100000000; }

}  // namespace

// Entries are added only when known, so the list may be shorter or empty, and their order is the
// order shown on the page. The texts are returned unescaped; paginaHTML escapes them.
std::vector<std::string> SchemaRiunione::dettagli(const Riunione& r) {
  const bool en = r.lingua == LinguaDettatura::en;
  std::vector<std::string> voci;
  const std::time_t t = std::chrono::system_clock::to_time_t(r.inizio);
  std::tm g{};
  // The date is in the computer's local time zone, and is left out if the conversion fails.
  if (localtime_r(&t, &g)) {
    const auto mese = static_cast<std::size_t>(g.tm_mon);
    // tm_year counts from 1900 and tm_mon from 0, which is why the month can index the name tables
    // directly.
    const auto giorno = std::to_string(g.tm_mday), anno = std::to_string(g.tm_year + 1900);
    voci.push_back(en ? std::string(kMesiEn[mese]) + " " + giorno + ", " + anno
                      : giorno + " " + kMesiIt[mese] + " " + anno);
  }
  // Checked before rounding, because llround has no defined result for a value that is not finite
  // or does not fit.
  if (std::isfinite(r.durata) && r.durata >= 0 && r.durata <= 100000000) {
    // Rounded to the nearest minute: 5400 seconds give 90, shown as "1 h 30 min", while 20 seconds
    // give 0 and no entry at all.
    const auto m = std::llround(r.durata / 60);
    if (m > 0)
      voci.push_back(m < 60 ? std::to_string(m) + " min"
                            : std::to_string(m / 60) + " h " + std::to_string(m % 60) + " min");
  }
  if (r.luogo && !r.luogo->empty()) voci.push_back(*r.luogo);
  if (r.azienda && !r.azienda->empty()) voci.push_back(*r.azienda);
  std::vector<std::string> persone;
  if (r.voci)
    for (const auto& v : *r.voci) {
      // A voice with a name uses it, even if it is the user's. The user's unnamed voice falls back
      // to nomeIo and then to "Me" or "Io"; any other unnamed voice is skipped.
      if (v.nome) persone.push_back(*v.nome);
      else if (v.sonoIo) persone.push_back(r.nomeIo.value_or(en ? "Me" : "Io"));
    }
  // Participants follow the voices, and one whose name is already listed is not repeated. The
  // comparison is exact, so a different spelling or case counts as another person.
  for (const auto& p : r.partecipanti)
    if (std::find(persone.begin(), persone.end(), p.nome) == persone.end()) persone.push_back(p.nome);
  if (!persone.empty()) {
    std::string s;
    for (std::size_t i = 0; i < persone.size(); ++i) s.append(i ? ", " : "").append(persone[i]);
    // All the people form a single entry, so the page separates them with commas and not with the
    // dot used between entries.
    voci.push_back(std::move(s));
  }
  return voci;
}

// Used both for the strip at the top of the page and inside a card; the .fascia .numero rule gives
// the first its different look.
std::string SchemaRiunione::Numero::html() const {
  std::string s = "<div class=\"numero\"><b>" + escapa(valore) + "</b>";
  if (didascalia) s += "<span>" + escapa(*didascalia) + "</span>";
  return s + "</div>";
}

// Each optional part is written only if present, and the calls follow the order in which the parts
// appear on the card.
std::string SchemaRiunione::Scheda::html(bool conLink) const {
  std::string s = "<section class=\"scheda ";
  s.append(nome(colore));
  // The style has classes for widths 2 and 3 only: a width of 1 adds no class, and 5 is reduced to
  // l3.
  if (larghezza >= 2) s.append(" l").append(std::to_string(std::min(larghezza, 3)));
  // The icon goes in unescaped because it is the inner markup of the svg element; escaping it
  // would show it as text or not at all.
  s.append("\"><div class=\"testa\"><svg viewBox=\"0 0 24 24\">").append(svg(icona)).append("</svg>");
  s.append("<h2>").append(escapa(titolo)).append("</h2>");
  if (stato) s.append("<span class=\"stato\">").append(escapa(*stato)).append("</span>");
  s.append("</div>");
  if (testo) s.append("<p>").append(escapa(*testo)).append("</p>");
  if (numero) s.append(numero->html());
  if (riquadri) {
    s.append("<div class=\"riquadri\">");
    for (const auto& q : *riquadri)
      s.append("<div class=\"riquadro\"><b>").append(escapa(q.titolo)).append("</b>").append(escapa(q.testo)).append("</div>");
    s.append("</div>");
  }
  if (punti) {
    s.append("<ul>");
    for (const auto& p : *punti) s.append("<li>").append(escapa(p)).append("</li>");
    s.append("</ul>");
  }
  if (citazione) s.append("<blockquote>").append(escapa(*citazione)).append("</blockquote>");
  // Each person gets a name line and a separate list, whose caselle class replaces the bullets
  // with empty boxes.
  if (attivita)
    for (const auto& a : *attivita) {
      s.append("<div class=\"chi\">").append(escapa(a.chi)).append("</div><ul class=\"caselle\">");
      for (const auto& c : a.cose) s.append("<li>").append(escapa(c)).append("</li>");
      s.append("</ul>");
    }
  // A time that is missing, negative, not finite or too large leaves the card without a time line.
  if (da && secondiDaMostrare(*da)) {
    const auto etichetta = escapa(etichettaTempo(*da));
    if (conLink)
      s.append("<a class=\"ora\" href=\"velanto://ora/")
          .append(std::to_string(static_cast<long long>(*da)))
          .append("\">")
          .append(etichetta)
          .append("</a>");
    else
      s.append("<span class=\"ora\">").append(etichetta).append("</span>");
  }
  return s.append("</section>");
}

std::string SchemaRiunione::paginaHTML(LinguaDettatura lingua, bool perImmagine, std::optional<Tema> tema,
                                       const std::vector<std::string>& dettagli) const {
  const bool en = lingua == LinguaDettatura::en;
  std::string schema = "light";
  std::string scura;
  // Three outcomes: a dark theme fixes the dark palette, no theme lets the reader's system choose
  // through the media query, and a light theme or an image stays light. The perImmagine test comes
  // first in both conditions, so an image ignores the theme.
  if (!perImmagine && tema == Tema::scuro) {
    schema = "dark";
    scura = ":root {\n" + std::string(kTavolozzaScura) + "}\n";
  } else if (!perImmagine && !tema) {
    schema = "light dark";
    scura = "@media (prefers-color-scheme: dark) { :root {\n" + std::string(kTavolozzaScura) + "} }\n";
  }
  std::string s = "<!doctype html><html lang=\"";
  s.append(en ? "en" : "it");
  // The policy blocks every kind of load by default and allows only inline styles and data:
  // images. A script, a web font or a remote image added to this page would therefore not work
  // until the policy is changed too.
  s.append(
      "\"><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; img-src data:\"><meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\"><style>\n");
  s.append(":root { color-scheme: ").append(schema).append(";\n");
  s.append(
      "  --fondo: #ffffff; --testo: #1c1c1e; --tenue: #636366; --bordo: #d1d1d6; --riquadro: rgba(255,255,255,.7);\n"
      "  --azzurro: #eaf3fc; --azzurro-b: #bcd8f2; --verde: #e8f6f1; --verde-b: #b5e0d0; --giallo: #f9f4e3; "
      "--giallo-b: #e6dbb1;\n"
      "  --rosso: #fdeeee; --rosso-b: #f3c7c7; --viola: #f1eefb; --viola-b: #d3cbf0; --grigio: #f4f4f6; --grigio-b: "
      "#dcdce0; }\n");
  // The dark variables must come after the light :root block: both have the same specificity, so
  // the later one wins.
  s.append(scura).append(kStileSchema).append("</style></head><body>");
  if (etichetta) s.append("<span class=\"etichetta\">").append(escapa(*etichetta)).append("</span>");
  s.append("<h1>").append(escapa(titolo)).append("</h1>");
  if (!dettagli.empty()) {
    std::string d;
    // The entries are joined first and escaped together below, once.
    for (std::size_t i = 0; i < dettagli.size(); ++i) d.append(i ? " \u00B7 " : "").append(dettagli[i]);
    s.append("<p class=\"dettagli\">").append(escapa(d)).append("</p>");
  }
  if (sottotitolo) s.append("<p class=\"sotto\">").append(escapa(*sottotitolo)).append("</p>");
  // An empty list is treated like a missing one, so that no empty strip with its margin is left on
  // the page.
  if (numeri && !numeri->empty()) {
    s.append("<div class=\"fascia\">");
    for (const auto& n : *numeri) s.append(n.html());
    s.append("</div>");
  }
  s.append("<div class=\"griglia\">");
  // Cards in an image get the time as plain text, since a link there could not be followed.
  for (const auto& c : schede) s.append(c.html(!perImmagine));
  // The closing notice follows the lingua argument, whereas the card texts are printed in whatever
  // language they were written.
  s.append("</div><p class=\"piede\">")
      .append(en ? "Schema made by AI from the transcript: check the important points before using it."
                 : "Schema fatto dall'AI sulla trascrizione: controlla i punti importanti prima di usarlo.")
      .append("</p></body></html>");
  return s;
}

}  // namespace cervello
