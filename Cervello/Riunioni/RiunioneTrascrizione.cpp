// The transcript operations of a meeting: screening newly transcribed fragments,
// turning them into segments, the recent context of a channel, the glossary
// prompt, the other participant, and the transcript as plain text.
#include <algorithm>
#include <set>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Riconoscimento/Allucinazioni.hpp"
#include "Cervello/Riconoscimento/ControlliTesto.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello {

namespace {

// Screens the fragments transcribed from one span of a channel, turns those that pass into
// segments, and reads segments back as recent context or plain text. filtraPezzi runs the greeting
// test and the cleaning, then hands the rest to segmentiDaPezzi, which places them on the
// meeting's clock. Both work out the start of the span from its sample position and the delay, so
// the two formulas must stay the same. contestoDelCanale and testoTrascrizione only read the
// meeting and change nothing in it.
constexpr double kFinestraRiferimento = 60.0;
constexpr double kSilenzioSaluto = 0.2;
constexpr double kLogprobSaluto = -0.8;
constexpr double kVoceSaluto = 1.0;
constexpr std::size_t kTestiContesto = 4;
constexpr std::size_t kParoleContesto = 20;
constexpr int kLimitePrompt = 300;
constexpr double kCampioni = 16000.0;

using testoRiunione::rifilato;

// The greeting test on text T of a fragment; false when the fragment is to be dropped.
bool salutoPassa(std::string_view T, const PezzoTrascritto& p, const std::optional<std::string>& precedente,
                 std::optional<double> voce) {
  // A phrase repeated inside one fragment drops it: phrases a, b, a give 3 entries in F but 2 in
  // the set, and 2 < 3.
  const auto F = Allucinazioni::frasiNormalizzate(T);
  if (F.size() >= 2 && std::set<std::string>(F.begin(), F.end()).size() < F.size()) return false;
  // Against the preceding text, the fragment fails when its phrases are all the same, or when it
  // opens with the phrase the other closed on.
  if (precedente) {
    const auto G = Allucinazioni::frasiNormalizzate(*precedente);
    if (G == F) return false;
    if (!G.empty() && !F.empty() && G.back() == F.front()) return false;
  }
  // The three measures are optional, and a missing one never drops the fragment. At the exact
  // bounds, a voice of 1.0 and a logprob of -0.8 still pass, while a silence of 0.2 does not.
  if (voce && *voce < kVoceSaluto) return false;
  if (p.silenzio && *p.silenzio >= kSilenzioSaluto) return false;
  if (p.logprob && *p.logprob < kLogprobSaluto) return false;
  return true;
}

std::string unite(const std::vector<std::string>& parti) {
  std::string uscita;
  for (const auto& p : parti) uscita += (uscita.empty() ? "" : " ") + p;
  return uscita;
}

}  // namespace

std::vector<SegmentoRiunione> Riunione::filtraPezzi(const std::vector<PezzoTrascritto>& pezzi, Canale canale,
                                                    std::int64_t inizio, std::int64_t fine, std::optional<double> voce,
                                                    double ritardo, const std::vector<SegmentoRiunione>& segmenti) {
  std::optional<SegmentoRiunione> riferimento;
  // The reference starts as the segment of this channel that ends last among those not really
  // hidden; on equal ends the first one found stays.
  for (const auto& s : segmenti)
    if (s.canale == canale && !s.nascostoDavvero() && (!riferimento || s.a > riferimento->a)) riferimento = s;
  // Fragment times are relative to the span. With inizio 160000 and ritardo 0.5 the base is 10.5,
  // so a fragment at 2.0 starts at 12.5 in the meeting.
  const double base = static_cast<double>(inizio) / kCampioni + ritardo;
  std::vector<PezzoTrascritto> tenuti;
  for (const auto& p : pezzi) {
    std::optional<std::string> precedente;
    // The reference counts only up to 60 seconds after its end. A fragment that overlaps it gives
    // a negative distance and is compared too.
    if (riferimento && base + p.da - riferimento->a <= kFinestraRiferimento) precedente = riferimento->testo;
    if (Allucinazioni::soloSaluti(p.testo) && !salutoPassa(p.testo, p, precedente, voce)) continue;
    const auto pulito = Allucinazioni::pulisci(p.testo).testo;
    if (pulito.empty()) continue;
    // Cleaning can leave nothing but greetings in a fragment that held more before, so the test
    // runs again on the cleaned text.
    if (Allucinazioni::soloSaluti(pulito) && !salutoPassa(pulito, p, precedente, voce)) continue;
    auto tenuto = p;
    tenuto.testo = pulito;
    tenuti.push_back(tenuto);
    SegmentoRiunione r;
    r.canale = canale;
    r.da = base + p.da;
    r.a = base + p.a;
    r.testo = pulito;
    // The fragment just kept becomes the reference, so a greeting repeated within the same batch
    // is caught by the next turn of the loop.
    riferimento = r;
  }
  // The kept fragments still carry times relative to the span; segmentiDaPezzi adds the start, and
  // adding it here as well would shift them twice.
  return segmentiDaPezzi(tenuti, canale, inizio, fine, ritardo);
}

std::vector<SegmentoRiunione> Riunione::segmentiDaPezzi(const std::vector<PezzoTrascritto>& pezzi, Canale canale,
                                                        std::int64_t inizio, std::int64_t fine, double ritardo) {
  const double partenza = static_cast<double>(inizio) / kCampioni + ritardo;
  const double lunghezza = static_cast<double>(fine - inizio) / kCampioni;
  std::vector<SegmentoRiunione> uscita;
  for (const auto& p : pezzi) {
    const auto t = rifilato(p.testo);
    if (t.empty() || !contieneLettereOCifre(t)) continue;
    SegmentoRiunione s;
    s.canale = canale;
    s.da = std::max(p.da, 0.0) + partenza;
    // The end is capped at the length of the span. For 80000 samples, that is 5 seconds, a piece
    // running from 4.2 to 5.6 ends at 5.0 plus the start.
    s.a = std::min(lunghezza, std::max(p.da, p.a)) + partenza;
    s.testo = t;
    // Word times are kept only when there is one for each word of the trimmed text. If cleaning
    // has changed the word count, the segment goes out without them, since they could no longer be
    // matched to words.
    if (p.parole && p.parole->size() == testoRiunione::parti(t).size()) {
      std::vector<double> tempi;
      // Each word time is moved to the meeting's clock and held between the segment's start and
      // end.
      for (double x : *p.parole) tempi.push_back(std::min(s.a, std::max(s.da, x + partenza)));
      s.parole = std::move(tempi);
    }
    uscita.push_back(std::move(s));
  }
  return uscita;
}

std::optional<std::string> Riunione::contestoDelCanale(Canale canale, const std::optional<std::string>& testa) const {
  std::optional<std::string> lingua;
  if (lingueCanali) {
    auto it = lingueCanali->find(std::string(nome(canale)));
    if (it != lingueCanali->end()) lingua = it->second.attuale();
  }
  // The indices come from the transcript rows, and a row can cover several segments; the set keeps
  // each index once.
  std::set<int> indici;
  for (const auto& r : righeTrascrizione())
    if (r.segmento.canale == canale) indici.insert(r.indici.begin(), r.indici.end());
  std::vector<int> scelti;
  for (int i : indici) {
    const auto& s = segmenti[static_cast<std::size_t>(i)];
    // Only a known, different language excludes a segment: without a current language for the
    // channel, or without one on the segment, it stays.
    if (!lingua || !s.lingua || *s.lingua == *lingua) scelti.push_back(i);
  }
  // Sorted by start time, with the index deciding ties, so that cutting from the front below
  // removes the oldest text.
  std::stable_sort(scelti.begin(), scelti.end(), [&](int x, int y) {
    const double dx = segmenti[static_cast<std::size_t>(x)].da, dy = segmenti[static_cast<std::size_t>(y)].da;
    return dx != dy ? dx < dy : x < y;
  });
  std::vector<std::string> testi;
  for (int i : scelti) {
    const auto& t = segmenti[static_cast<std::size_t>(i)].testo;
    if (Allucinazioni::soloSaluti(t) || !contieneLettereOCifre(t)) continue;
    testi.push_back(t);
  }
  // Keeps the last 4 texts, then the last 20 words of them: 27 words lose the first 7. The size
  // checks are needed because stepping back from the end of a shorter list would pass its
  // beginning.
  if (testi.size() > kTestiContesto) testi.erase(testi.begin(), testi.end() - kTestiContesto);
  auto parole = testoRiunione::parti(unite(testi), true);
  if (parole.size() > kParoleContesto) parole.erase(parole.begin(), parole.end() - kParoleContesto);
  std::vector<std::string> parti;
  // The given head goes first and does not count towards the 20 words.
  if (testa) parti.push_back(*testa);
  if (!parole.empty()) parti.push_back(unite(parole));
  if (parti.empty()) return std::nullopt;
  return unite(parti);
}

std::optional<std::string> Riunione::promptGlossario(const std::vector<VoceGlossario>& voci, LinguaDettatura lingua) {
  ContestoDettatura contesto;
  contesto.lingua = lingua;
  auto prompt = Glossario::promptPerTrascrizione(voci, contesto, kLimitePrompt);
  if (prompt.empty()) return std::nullopt;
  return prompt;
}

std::optional<std::string> Riunione::altroPartecipante(const std::vector<Partecipante>& partecipanti,
                                                       const std::optional<std::string>& nomeMio) {
  // A case-insensitive search with the fixed POSIX locale.
  static const icu::Locale posix("en_US_POSIX");
  std::optional<icu::UnicodeString> mio;
  if (nomeMio) mio = fondamenta::testo::aUnicodeString(*nomeMio).toLower(posix);
  std::vector<const Partecipante*> altri;
  for (const auto& p : partecipanti) {
    // A participant is taken as the user when the name contains nomeMio, so "rossi" leaves out
    // "Mario Rossi". Without nomeMio nobody is left out.
    if (mio && fondamenta::testo::aUnicodeString(p.nome).toLower(posix).indexOf(*mio) >= 0) continue;
    altri.push_back(&p);
  }
  // The answer exists only when exactly one name remains; with none or several there is no telling
  // who the other is.
  if (altri.size() != 1) return std::nullopt;
  return altri[0]->nome;
}

// ---- plain text ----

std::string Riunione::testoRiga(const RigaRiunione& riga, const Riunione& r) {
  const bool it = r.lingua == LinguaDettatura::it;
  // Appended in order: g++ 12 misreads a string built from a leading literal (-Wrestrict).
  std::string s = "[";
  if (const auto* t = std::get_if<RigaTrascrizione>(&riga.valore)) {
    s.append(etichettaTempo(t->segmento.da)).append("] ").append(r.nomeParlante(t->segmento)).append(": ");
    return s.append(t->segmento.testo);
  }
  if (const auto* a = std::get_if<Appunto>(&riga.valore)) {
    s.append(etichettaTempo(a->da)).append("] \u270E ").append(r.nomeMio()).append(": ");
    return s.append(a->testo);
  }
  // The remaining case must be a pause, as std::get throws on any other alternative. Its line is
  // stamped with the pause's a and shows the duration in brackets.
  const auto& p = std::get<Pausa>(riga.valore);
  s.append(etichettaTempo(p.a)).append("] \u2014 ").append(it ? "pausa" : "paused").append(" (");
  return s.append(etichettaTempo(p.durata)).append(") \u2014");
}

std::string Riunione::testoTrascrizione(bool conRighe) const {
  std::vector<std::string> righeTesto;
  // With conRighe the text also carries notes and pauses; otherwise it has one line for each
  // visible segment.
  if (conRighe) {
    for (const auto& r : righe()) righeTesto.push_back(testoRiga(r, *this));
  } else {
    for (const auto& s : segmentiVisibili())
      righeTesto.push_back(std::string("[").append(etichettaTempo(s.da)).append("] ").append(nomeParlante(s)).append(": ").append(s.testo));
  }
  std::string uscita;
  for (std::size_t i = 0; i < righeTesto.size(); ++i) uscita += (i ? "\n" : "") + righeTesto[i];
  return uscita;
}

}  // namespace cervello
