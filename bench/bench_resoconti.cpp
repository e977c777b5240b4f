// Meeting reports: the notes request of a one-hour meeting (about 9,000 words of
// transcript), the card schema page of 50 cards, and the Word file of a report
// of about twenty pages (target: each under 50 ms).
#include <benchmark/benchmark.h>

#include "Cervello/Riunioni/EsportaRapporto.hpp"
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Cervello/Riunioni/SchemaRiunione.hpp"

namespace {

using cervello::Canale;
using cervello::LinguaDettatura;
using cervello::Riunione;

// The fixed id and start time give each benchmark here the same meeting on every run. The id
// literal has to stay a well-formed UUID, because the parse result is dereferenced without a
// check.
Riunione oraDiRiunione() {
  auto r = Riunione::registrata(*fondamenta::Uuid::da("00000000-0000-4000-8000-000000000001"), "Riunione settimanale",
                                std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)),
                                LinguaDettatura::it, "Zoom", {{"Anna Rossi", std::nullopt}}, false,
                                Riunione::Condivisione::privata, true, false);
  r.durata = 3600;
  for (int s = 0; s < 900; ++s) {  // 900 segments of 10 words, one every 4 s
    cervello::SegmentoRiunione seg;
    seg.canale = s % 2 ? Canale::altri : Canale::io;
    // Segments last 3.5 s with a 0.5 s gap, and the channels alternate. The last one (s = 899)
    // runs from 3596 to 3599.5 s, so it still ends inside the 3600 s set as the duration.
    seg.da = s * 4.0;
    seg.a = s * 4.0 + 3.5;
    // Different words on the two channels, so no line reads as the other side's echo.
    seg.testo = s % 2 ? "allora per la prossima settimana ci serve il preventivo aggiornato"
                      : "va bene lo preparo con i costi del fornitore entro giovedi";
    r.segmenti.push_back(std::move(seg));
  }
  return r;
}

void BM_RichiestaNoteOraDiRiunione(benchmark::State& state) {
  const auto r = oraDiRiunione();
  // The meeting and the model are built before the loop, so the time covers building the request
  // alone.
  const auto modello = cervello::ModelloRiassunto::predefinito("automatico", LinguaDettatura::it);
  for (auto _ : state) benchmark::DoNotOptimize(cervello::Riassunto::richiesta(r, modello, std::nullopt));
  state.counters["parole"] = static_cast<double>(r.paroleTrascrizione());
}
BENCHMARK(BM_RichiestaNoteOraDiRiunione)->Unit(benchmark::kMillisecond);

void BM_PaginaSchemaCinquantaSchede(benchmark::State& state) {
  cervello::SchemaRiunione s;
  s.titolo = "Nuovo listino e consegne";
  s.etichetta = "Allineamento";
  s.numeri = std::vector<cervello::SchemaRiunione::Numero>{{"12%", "Sconto"}, {"40", "Ordini"}};
  for (int i = 0; i < 50; ++i) {
    cervello::SchemaRiunione::Scheda c;
    // The ampersand and angle brackets are markup characters in HTML, so the page text isn't plain
    // letters only; the quotes in the points below serve the same end.
    c.titolo = "Argomento " + std::to_string(i) + " & <dettagli>";
    // The casts are unchecked, so the remainders set the range: icons 0 to 11 and colours 0 to 5.
    // Card 49, for example, gets icon 1, colour 1 and width 2.
    c.icona = static_cast<cervello::SchemaRiunione::Icona>(i % 12);
    c.colore = static_cast<cervello::SchemaRiunione::Colore>(i % 6);
    c.larghezza = 1 + i % 3;
    c.testo = "Il listino nuovo vale da gennaio per i clienti sopra i 40 ordini.";
    c.punti = std::vector<std::string>(6, "Un punto con \"virgolette\" e qualche dettaglio in pi\u00F9");
    c.riquadri = std::vector<cervello::SchemaRiunione::Riquadro>(3, {"Clienti", "Restano al prezzo di oggi."});
    c.attivita = std::vector<cervello::SchemaRiunione::Attivita>{{"Giulia", {"Manda il listino a Marco"}}};
    // One card a minute: the last starts at 49 * 60 = 2940 s, within the hour-long meeting whose
    // details are passed to the page.
    c.da = i * 60.0;
    s.schede.push_back(std::move(c));
  }
  const auto r = oraDiRiunione();
  // Computed once before the loop, so the measured time leaves it out.
  const auto dettagli = cervello::SchemaRiunione::dettagli(r);
  for (auto _ : state) benchmark::DoNotOptimize(s.paginaHTML(LinguaDettatura::it, false, std::nullopt, dettagli));
}
BENCHMARK(BM_PaginaSchemaCinquantaSchede)->Unit(benchmark::kMillisecond);

void BM_WordVentiPagine(benchmark::State& state) {
  std::string rapporto = "# Consulenza: nuovo gestionale\n";
  // Each of the 20 sections has a heading, one paragraph of ten repeated passages and eight
  // checklist items, which makes 160 items in the whole report.
  for (int i = 0; i < 20; ++i) {
    rapporto += "## Argomento " + std::to_string(i) + " \u2014 dove si \u00E8 arrivati\n";
    for (int f = 0; f < 10; ++f)
      rapporto += "Oggi i preventivi si fanno in Excel, copiando quelli vecchi. **Il gestionale user\u00E0 gli stessi "
                  "modelli.** ";
    // Ends the paragraph, so that the first "- [ ]" starts on its own line and not in the middle
    // of the text.
    rapporto += "\n";
    for (int p = 0; p < 8; ++p)
      rapporto += "- [ ] **Modelli attuali**: sono una ventina, divisi per tipo di lavoro; _Marco_ li manda entro "
                  "venerd\u00EC.\n";
  }
  const auto r = oraDiRiunione();
  // The date and length are plain text that repeats the fixture's values: 1'700'000'000 s is 14
  // November 2023 in UTC, and 3600 s is 1 h 0 min. Change them together.
  const cervello::EsportaRapporto::Intestazione i{"Riunione settimanale", "14 novembre 2023 \u00B7 1 h 0 min",
                                                  "Anna Rossi", cervello::EsportaRapporto::Etichette::per(r.lingua)};
  // Declared outside the loop so the size outlives each document; the counter reports the last one
  // produced.
  std::size_t byte = 0;
  for (auto _ : state) {
    auto d = cervello::EsportaRapporto::docx(r, rapporto, i, false);
    byte = d.size();
    benchmark::DoNotOptimize(d);
  }
  state.counters["byte"] = static_cast<double>(byte);
}
BENCHMARK(BM_WordVentiPagine)->Unit(benchmark::kMillisecond);

}  // namespace
