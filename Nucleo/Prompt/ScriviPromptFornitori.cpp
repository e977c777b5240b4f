/*
 * Turns a source text into a prompt by trying the principal provider and then the reserve, all
 * under one time cap. Each attempt goes from scritturaPer to an HTTP request, through the chosen
 * sender, to the service's reader and a final check of the reply. Failures are collected as text
 * lines, which travel with the result on success and inside the exception otherwise. The quota
 * records are shared between writers behind a mutex and decide which quality a provider is asked
 * for.
 */
#include "Nucleo/Prompt/ScriviPromptFornitori.hpp"

#include "Cervello/Formattazione/Ripiego.hpp"
#include "Cervello/LLM/Anthropic.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/LLM/EntroIlTetto.hpp"
#include "Nucleo/LLM/FormattatoreAnthropic.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"
#include "Nucleo/LLM/Rete.hpp"

namespace nucleo {

namespace sp = cervello::ScritturaPrompt;

namespace {

sp::Destinazione destinazioneDi(DestinazionePrompt::Tipo t) {
  switch (t) {
    case DestinazionePrompt::Tipo::agente: return sp::Destinazione::agente;
    case DestinazionePrompt::Tipo::claude: return sp::Destinazione::claude;
    case DestinazionePrompt::Tipo::chatgpt: return sp::Destinazione::chatgpt;
    case DestinazionePrompt::Tipo::gemini: return sp::Destinazione::gemini;
    case DestinazionePrompt::Tipo::universale: return sp::Destinazione::universale;
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return sp::Destinazione::universale;
}

// Long jobs: a model may think for a while before its first byte.
std::shared_ptr<piattaforma::Sessione> sessioneLunga() {
  static const auto s = piattaforma::creaSessione({std::chrono::seconds(180)});
  return s;
}

// Rethrows the stored exception to sort it by type. An empty text counts as an error, while the
// other refusals of the prompt checks count as a guard; whatever else was thrown is classified by
// daErrore.
cervello::Ripiego motivoDi(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const sp::Errore& x) {
    if (x.caso() == sp::Errore::Caso::testoVuoto) return cervello::Ripiego::errore("testo vuoto");
    return cervello::Ripiego::guardia(x.descrizione());
  } catch (...) {
    return cervello::Ripiego::daErrore(e);
  }
}

bool eAnnullamento(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const fondamenta::Annullato&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

sp::Scrittura scritturaPer(const ScritturaPrompt& r, sp::Qualita qualita) {
  sp::Scrittura s;
  s.lunghezza = r.lunghezza;
  s.origine = r.origine == ScritturaPrompt::Origine::testo ? sp::Origine::testo : sp::Origine::dettato;
  s.destinazione = destinazioneDi(r.destinazione);
  s.qualita = qualita;
  s.lingua = r.lingua;
  s.contesto = r.contesto;
  s.glossario = r.glossario;
  return s;
}

const ScriviPromptFornitori::Fornitore& ScriviPromptFornitori::Fornitore::aiVelanto() {
  static const Fornitore f{Servizio::anthropic, "", std::string(cervello::Anthropic::modelloAIVelanto), true};
  return f;
}

// The product's route ignores the quality and gives the same model name for both.
std::string ScriviPromptFornitori::Fornitore::modello(Qualita q) const {
  if (viaVelanto) return std::string(cervello::Anthropic::modelloAIVelanto);
  return sp::modelloPer(servizio, q, modelloFormattazione);
}

std::shared_ptr<ScriviPromptFornitori::Quote> ScriviPromptFornitori::Quote::condivise() {
  static const auto q = std::make_shared<Quote>();
  return q;
}

ScriviPromptFornitori::ScriviPromptFornitori()
    : invia(&ScriviPromptFornitori::inviaDiretto), adesso([] { return fondamenta::orologioParete().adesso(); }) {}

sp::Indirizzi ScriviPromptFornitori::indirizziDa(const fondamenta::Difetti& impostazioni) {
  sp::Indirizzi i;
  i.gemini = impostazioni.valore(FormattatoreGemini::indirizzo());
  i.groq = impostazioni.valore(FormattatoreGroq::indirizzo());
  i.anthropic = impostazioni.valore(FormattatoreAnthropic::indirizzo());
  i.openai = impostazioni.valore(FormattatoreOpenAI::indirizzo());
  return i;
}

// A job that starts from existing text has its own cap whatever the quality; only dictated jobs
// distinguish careful from fast.
fondamenta::Durata ScriviPromptFornitori::tettoPredefinito(ScritturaPrompt::Origine origine) const {
  if (origine == ScritturaPrompt::Origine::testo) return fondamenta::daSecondi(tetti.selezione);
  return fondamenta::daSecondi(qualita == Qualita::curato ? tetti.curato : tetti.veloce);
}

fondamenta::Compito<std::string> ScriviPromptFornitori::inviaDiretto(cervello::RichiestaHTTP r) {
  auto invio = Rete::invia(Rete::richiesta(r), sessioneLunga());
  co_return co_await std::move(invio);
}

// Static and with all arguments by value, so the task needs nothing from the writer that started
// it.
fondamenta::Compito<std::string> ScriviPromptFornitori::leggiRisposta(Invia invia, cervello::RichiestaHTTP r,
                                                                     Servizio servizio) {
  auto invio = invia(std::move(r));
  auto corpo = co_await std::move(invio);
  co_return sp::testoRisposta(corpo, servizio);
}

fondamenta::Compito<ScriviPrompt::Esito> ScriviPromptFornitori::scrivi(std::string sorgente, ScritturaPrompt richiesta,
                                                                        std::optional<fondamenta::Durata> tetto) {
  // Everything the job needs is copied: the writer may be replaced meanwhile.
  const auto tettoJob = tetto.value_or(tettoPredefinito(richiesta.origine));
  // The cap is measured on this clock, while the quota records use the replaceable adesso, by
  // default the wall clock.
  const auto inizio = fondamenta::orologio().adesso();
  const auto qualitaChiesta = qualita;
  const auto quotaPrima = quotaPrincipale;
  const auto inviaCopia = invia;
  const auto velanto = inviaVelanto;
  const auto quoteCopia = quote;
  const auto orologioParete = adesso;
  const auto ind = indirizzi;
  const auto zonaAvvisi = zona;
  // The order of this list is the order of the attempts.
  std::vector<Fornitore> candidati{principale};
  if (riserva) candidati.push_back(*riserva);
  std::vector<std::string> ripieghi;

  for (std::size_t i = 0; i < candidati.size(); ++i) {
    const auto& c = candidati[i];
    // Both answers are read under one lock, so the quality and the record that explains it come
    // from the same state. The lock is released before anything is awaited.
    auto q = quoteCopia->conBlocco([&](cervello::QuotePrompt& stato) {
      const auto ora = orologioParete();
      auto scelta = stato.esaurita(qualitaChiesta, c.servizio, c.chiave, ora);
      auto record = scelta != qualitaChiesta ? stato.finitaPer(c.servizio, c.chiave, ora) : std::nullopt;
      return std::make_pair(scelta, record);
    });
    auto qualitaOra = q.first;
    if (q.second) ripieghi.push_back(q.second->descrizione(orologioParete(), zonaAvvisi));
    auto scrittura = scritturaPer(richiesta, qualitaOra);
    // A provider that cannot take this job is noted and skipped without sending anything; the loop
    // goes on to the next candidate.
    if (auto rifiuto = sp::controlloGroq(scrittura, c.servizio, sorgente)) {
      ripieghi.push_back(c.modello(qualitaOra) + ": " + cervello::Ripiego::errore(*rifiuto).descrizione());
      continue;
    }
    // True when no later candidate could take the job. Time is set aside only for a reserve that
    // can use it.
    bool ultimo = true;
    for (std::size_t j = i + 1; j < candidati.size(); ++j)
      if (sp::entraInGroq(scritturaPer(richiesta, qualitaChiesta), candidati[j].servizio, sorgente)) ultimo = false;

    while (true) {
      const auto modello = c.modello(qualitaOra);
      // Computed again at each attempt, so a retry and the reserve share what is left of one cap.
      // Once nothing is left the job ends here, without trying further candidates.
      const auto rimasto = tettoJob - (fondamenta::orologio().adesso() - inizio);
      if (rimasto <= fondamenta::Durata::zero()) {
        ripieghi.push_back(modello + ": " + cervello::Ripiego::tempoScaduto().descrizione());
        throw ScriviPrompt::Errore(ripieghi);
      }
      // With 30 s left and a share of 0.6, a provider that has a usable successor gets 18 s,
      // leaving at least 12 s for what follows; the last one gets all 30 s.
      const auto tempo = ultimo ? rimasto : fondamenta::daSecondi(fondamenta::secondi(rimasto) * quotaPrima);
      std::exception_ptr errore;
      try {
        auto r = sp::richiestaHTTP(scrittura, sorgente, c.servizio, modello, c.chiave, ind);
        Invia via = c.viaVelanto && velanto ? *velanto : inviaCopia;
        const auto servizio = c.servizio;
        auto gara = entroIlTetto<std::string>(
            tempo, [via, r, servizio]() { return leggiRisposta(via, r, servizio); });
        auto testo = co_await std::move(gara);
        // Inside the try on purpose: a reply refused by the check is a failed attempt like a
        // network error, and the next candidate gets its turn.
        auto prompt = sp::controlla(scrittura, testo, sorgente);
        co_return Esito{std::move(prompt), modello, ripieghi,
                        fondamenta::secondi(fondamenta::orologio().adesso() - inizio)};
      } catch (...) {
        errore = std::current_exception();
      }
      // A cancellation must end the whole job. Treated as an ordinary failure, it would start a
      // request to the reserve.
      if (fondamenta::annullato() || eAnnullamento(errore)) throw fondamenta::Annullato();
      const auto motivo = motivoDi(errore);
      // Only careful attempts are registered. When the reason yields a quota record, the same
      // provider is tried again at the fast quality; this branch is then closed, so a candidate
      // gets at most two attempts.
      if (qualitaOra == Qualita::curato) {
        auto record = quoteCopia->conBlocco([&](cervello::QuotePrompt& stato) {
          return stato.registra(motivo, c.servizio, c.chiave, c.modello(Qualita::curato), c.modello(Qualita::veloce),
                                orologioParete());
        });
        if (record) {
          ripieghi.push_back(record->descrizione(orologioParete(), zonaAvvisi));
          qualitaOra = Qualita::veloce;
          // Changes together with qualitaOra: the request is built from scrittura, the model name
          // from qualitaOra.
          scrittura.qualita = Qualita::veloce;
          continue;
        }
      }
      ripieghi.push_back(modello + ": " + motivo.descrizione());
      break;
    }
  }
  throw ScriviPrompt::Errore(ripieghi);
}

}  // namespace nucleo
