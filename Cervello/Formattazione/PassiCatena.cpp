/*
 * Runs the steps on both sides of a formatter. `prepara` turns the raw dictation into a snippet, a
 * prepared text or nothing, and `verdetto` cleans a formatter's output and accepts or rejects it
 * against that same prepared text. The marks found by `segniDettati` feed the verdict. Glossary,
 * snippets and correction are only read here.
 */
#include "Cervello/Formattazione/PassiCatena.hpp"

#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/Regole.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello {

namespace tt = fondamenta::testo;

PassiCatena::PassiCatena(std::vector<VoceGlossario> g, std::map<std::string, std::string> s,
                         CorrezioneFuzzy::Correzione c)
    : glossario(std::move(g)), snippet(std::move(s)), correzione(std::move(c)) {}

PassiCatena::Prima PassiCatena::prepara(std::string_view grezzo, LinguaDettatura lingua, ModoDettatura modo) const {
  const std::string g = tt::riparaUtf8(grezzo);
  Regole::Preparato p = Regole::preparaPerModello(g, snippet, lingua, modo);
  // Tested before the snippet lookup, so an empty result is reported as empty even when a snippet
  // matched.
  if (p.testo.empty()) return Prima::vuota();
  // A snippet returns before the glossary correction, which therefore never rewrites its text.
  if (Regole::cercaSnippet(Regole::normalizzaSpazi(g), snippet)) return Prima::diSnippet(std::move(p.testo));
  if (!correzione) return Prima::diTesto(std::move(p.testo), {}, p.saltaModello);
  CorrezioneFuzzy::Corretto c = correzione(p.testo);
  return Prima::diTesto(std::move(c.testo), std::move(c.sostituzioni), p.saltaModello);
}

SegniDettati PassiCatena::segniDettati(std::string_view grezzo, const ContestoDettatura& contesto) const {
  if (contesto.modo != ModoDettatura::punteggiatura) return SegniDettati::nessuno();
  const std::string n = Regole::normalizzaSpazi(tt::riparaUtf8(grezzo));
  // Mirrors the lookup in `prepara`: a dictation that is a snippet carries no dictated marks.
  if (Regole::cercaSnippet(n, snippet)) return SegniDettati::nessuno();
  return Regole::punteggiaturaDettata(n, contesto.lingua).segni;
}

std::optional<Ripiego> PassiCatena::ripiegoIniziale(const ContestoDettatura& contesto, bool conFormattatore) {
  // The protected field comes first, so it is the reason given even when there is no formatter.
  if (contesto.campoProtetto) return Ripiego::campoProtetto();
  if (!conFormattatore) return Ripiego::senzaFormattatore();
  return std::nullopt;
}

std::string PassiCatena::regole(std::string_view testo, ModoDettatura modo, LinguaDettatura lingua) const {
  return Regole::applica(testo, glossario, modo, lingua);
}

std::string PassiCatena::rifinisciSenzaLLM(std::string_view testo) const {
  // The text serves as both output and reference, since no formatter has changed it.
  return Regole::pulisciUscita(testo, testo, glossario, false);
}

PassiCatena::Verdetto PassiCatena::verdetto(std::string_view uscita, std::string_view preparato,
                                            const ContestoDettatura& contesto, const SegniDettati& segni) const {
  std::string u = Regole::pulisciUscita(uscita, preparato, glossario, segni.puntoFinale);
  // The guard judges the cleaned text, the one that would be delivered, not the raw output.
  Guardia::Esito e = Guardia::controlla(preparato, u, glossario, contesto);
  // Runs only after the first check has passed, so an earlier rejection keeps its own reason.
  if (e.accettato()) e = Guardia::controllaSegni(u, preparato, segni.segni);
  if (!e.accettato()) return Verdetto::scartata(Ripiego::guardia(std::move(e.motivo)));
  return Verdetto::valida(std::move(u));
}

}  // namespace cervello
