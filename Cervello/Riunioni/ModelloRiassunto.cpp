/*
 * Holds the built-in report templates and derives the size of a report from the length of the
 * transcript. parole() turns transcript words into target words, and ragiona() and tokenMassimi()
 * call it with the same arguments, whereas frasiPanoramica() and argomenti() expect the target
 * words themselves. Passing one kind of count for the other compiles but gives wrong sizes.
 */
#include "Cervello/Riunioni/ModelloRiassunto.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace cervello {

namespace {

// One row carries the texts of both languages, so a template's id and lengths are the same in
// Italian and English.
struct PredefinitoRiassunto {
  const char* id;
  const char* nomeIt;
  const char* descrizioneIt;
  const char* nomeEn;
  const char* descrizioneEn;
  double fattore;
  std::int64_t minimo;
  std::int64_t massimo;
};

constexpr PredefinitoRiassunto kPredefinitiRiassunto[] = {
    {"automatico", "Automatico",
     "Un'apertura, poi argomento per argomento con i dettagli e le attività da svolgere", "Automatic",
     "An opening, then topic by topic with the details, and the action items", 0.25, 200, 4000},
    {"riunione", "Riunione di team", "Panoramica, punti chiave, decisioni e cose da fare", "Team meeting",
     "Overview, key points, decisions and action items", 0.25, 200, 4000},
    {"consulenza", "Consulenza", "La situazione, i consigli con i numeri, le domande aperte", "Consultation",
     "The situation, the advice with its numbers, open questions", 0.25, 200, 4000},
    {"commerciale", "Chiamata commerciale", "Esigenze del cliente, proposta, obiezioni, budget e prossimi passi",
     "Sales call", "Customer needs, offer, objections, budget and next steps", 0.25, 200, 4000},
    {"requisito", "Requisiti software", "Obiettivo, requisiti funzionali e non, vincoli, domande aperte",
     "Software requirements", "Goal, functional and non-functional requirements, constraints, open questions", 0.25,
     200, 4000},
    {"colloquio", "Colloquio", "Domande e risposte, punti di forza e dubbi", "Interview",
     "Questions and answers, strengths and doubts", 0.25, 200, 4000},
    {"lezione", "Lezione", "I concetti spiegati, con esempi e termini da ricordare", "Lecture",
     "The concepts explained, with examples and terms to remember", 0.3, 250, 4500},
    {"verbale", "Verbale dettagliato", "Argomento per argomento, chi ha detto cosa, con i numeri", "Detailed minutes",
     "Topic by topic, who said what, with the numbers", 0.4, 350, 5000},
    {"cosedafare", "Solo cose da fare", "Chi deve fare cosa, ed entro quando", "Action items only",
     "Who has to do what, and by when", 0.25, 200, 4000},
    {"email", "Email di follow-up",
     "L'email da mandare dopo la call: ringraziamento, punti concordati, prossimi passi", "Follow-up email",
     "The email to send after the call: thanks, what was agreed, next steps", 0.05, 120, 450},
};

// Halves away from zero, as std::llround does.
std::int64_t arrotondaRiassunto(double x) { return static_cast<std::int64_t>(std::llround(x)); }

}  // namespace

// The instructions are set even when the text is empty, so integrato() is false for the result.
// Values here and in predefiniti() are given by position: swapping two fields of the same type in
// the struct would compile and silently exchange them.
ModelloRiassunto ModelloRiassunto::daIstruzioni(std::string id, std::string nome, std::string_view istruzioni) {
  return {std::move(id), std::move(nome), "",
          std::string(fondamenta::testo::prefissoCaratteri(istruzioni, limiteIstruzioni)), 0.25, 200, 4000};
}

// Any language other than Italian gets the English texts.
std::vector<ModelloRiassunto> ModelloRiassunto::predefiniti(LinguaDettatura lingua) {
  const bool it = lingua == LinguaDettatura::it;
  std::vector<ModelloRiassunto> uscita;
  uscita.reserve(std::size(kPredefinitiRiassunto));
  for (const auto& p : kPredefinitiRiassunto)
    uscita.push_back({p.id, it ? p.nomeIt : p.nomeEn, it ? p.descrizioneIt : p.descrizioneEn, std::nullopt,
                      p.fattore, p.minimo, p.massimo});
  return uscita;
}

std::optional<ModelloRiassunto> ModelloRiassunto::predefinito(std::string_view id, LinguaDettatura lingua) {
  for (auto& m : predefiniti(lingua))
    if (m.id == id) return m;
  return std::nullopt;
}

// With factor 0.25 and bounds 200 and 4000, 1,030 words give 257.5 and then 260, and 300 words
// give 75, raised to 200. The upper bound is applied last, so it wins if a template read from JSON
// has minimo above massimo.
std::int64_t ModelloRiassunto::parole(const ModelloRiassunto& m, std::int64_t n) {
  double x = static_cast<double>(n) * m.fattore;
  if (x < static_cast<double>(m.minimo)) x = static_cast<double>(m.minimo);
  if (x > static_cast<double>(m.massimo)) x = static_cast<double>(m.massimo);
  return 10 * arrotondaRiassunto(x / 10);
}

// A template whose massimo is 4000 or less always passes; "verbale" passes at 10,000 words (target
// 4000) and fails at 11,000 (4400). tokenMassimi() repeats the 4000, so the two must change
// together.
bool ModelloRiassunto::ragiona(const ModelloRiassunto& m, std::int64_t n) {
  return m.id == idCoseDaFare || parole(m, n) <= 4000;
}

std::int64_t ModelloRiassunto::tokenMassimi(const ModelloRiassunto& m, std::int64_t n) {
  // Action items follow the transcript's length instead of a target. Both branches give 3800 at
  // 3200 words, so there is no jump, and growth stops at 7000 from 28,800 words on.
  if (m.id == idCoseDaFare) return n < 3200 ? 3000 + 800 : 3000 + std::min<std::int64_t>(n / 8, 3600) + 400;
  const auto p = parole(m, n);
  // A target of 200 gives 1800, raised to 2048, plus 3000, so 5048. A target of 4000 gives 17,000
  // plus 3000, cut to 16,384.
  auto base = std::max<std::int64_t>(4 * p + 1000, 2048);
  if (p <= 4000) base += 3000;
  return std::min<std::int64_t>(base, 16384);
}

std::int64_t ModelloRiassunto::frasiPanoramica(std::int64_t p) {
  // The division alone would give 1 or 0 here. Above, 600 target words give 5 sentences, and from
  // 960 on the result stays at 8.
  if (p < 240) return 2;
  return std::min<std::int64_t>(p / 120, 8);
}

std::int64_t ModelloRiassunto::argomenti(std::int64_t p) {
  // About one topic per 250 words: 1000 gives 4, 100 rounds to 0 and is raised to 1, 4000 gives 16
  // and is cut to 15.
  return std::clamp<std::int64_t>(arrotondaRiassunto(static_cast<double>(p) / 250), 1, 15);
}

void to_json(nlohmann::json& j, const ModelloRiassunto& m) {
  j = nlohmann::json{{"id", m.id},           {"nome", m.nome},       {"descrizione", m.descrizione},
                     {"fattore", m.fattore}, {"minimo", m.minimo}, {"massimo", m.massimo}};
  if (m.istruzioni) j["istruzioni"] = *m.istruzioni;
}

void from_json(const nlohmann::json& j, ModelloRiassunto& m) {
  codifica::richiediOggetto(j);
  // Filled apart and moved at the end, so a missing key that throws leaves m as it was.
  ModelloRiassunto r;
  r.id = codifica::richiesto<std::string>(j, "id");
  r.nome = codifica::richiesto<std::string>(j, "nome");
  r.descrizione = codifica::richiesto<std::string>(j, "descrizione");
  r.istruzioni = codifica::opzionale<std::string>(j, "istruzioni");
  r.fattore = codifica::richiesto<double>(j, "fattore");
  r.minimo = codifica::richiesto<std::int64_t>(j, "minimo");
  r.massimo = codifica::richiesto<std::int64_t>(j, "massimo");
  m = std::move(r);
}

}  // namespace cervello
