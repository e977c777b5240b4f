/*
 * Writes prompts from a selection, a proposal or a dictated request and passes the result to
 * consegna as an Uscita. The paths that call the writer describe the request in a ScritturaPrompt
 * and keep the id in promptInCorso_ while it runs, which the pill refreshes on both sides of the
 * call depend on. Prompts made from selected text carry ancoraLi, a check that the selection is
 * still there, and a failure pastes nothing. A failed dictated request falls back to formatting
 * the dictation, and one meant for an agent may go out as a Claude Code command without the
 * writer.
 */
#include "Nucleo/Orchestratore/OrchestratoreInterno.hpp"

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Nucleo/Prompt/ClaudeCodeComando.hpp"

namespace nucleo {

// ---------------------------------------------------------------------------
// Writing a prompt: from a selection, a proposal or a dictated request.

Orchestratore::Uscita Orchestratore::uscitaDelPrompt(Lavoro& l, const ScriviPrompt::Esito& esito, Istante inizio) {
  // Completes the timings inside `l` as well, so it has to run before l.tempi is passed to
  // consegna. The first figure is the whole wait measured here, the second the seconds the writer
  // reports.
  l.tempi.formattazione = secondiTra(inizio, ora());
  l.tempi.formattatore = esito.secondi;
  Uscita u;
  u.finale = esito.testo;
  // The spoken send command travels with the contents to paste; the prompt text itself does not
  // hold it.
  u.contenuto = cervello::DaIncollare{esito.testo, std::nullopt, l.poiInvio};
  u.grezzo = l.grezzo;
  u.motore = esito.motore;
  u.ripieghi = esito.ripieghi;
  u.modo = ModoDettatura::prompt;
  u.detto = l.testo;
  u.osserva = false;
  u.conta = true;
  return u;
}

Compito<void> Orchestratore::scriviPromptSelezione(Lavoro l, fondamenta::Uuid id, std::string selezionato,
                                                   cervello::LunghezzaPrompt lunghezza,
                                                   std::shared_ptr<ScriviPrompt> scrittore,
                                                   std::shared_ptr<LettoreSelezione> lettore) {
  ScritturaPrompt richiesta;
  richiesta.lunghezza = lunghezza;
  richiesta.origine = ScritturaPrompt::Origine::testo;
  richiesta.destinazione = DestinazionePrompt::perApp(l.contesto.bundleID, l.contesto.titoloFinestra).tipo;
  // Detected from the selected text, which may be in another language than the spoken command; the
  // dictation's language is passed along with it.
  richiesta.lingua = ScritturaPrompt::rilevaLingua(selezionato, l.contesto.lingua);
  richiesta.contesto = l.contesto;
  richiesta.glossario = glossario;
  auto inizio = ora();
  // The id has to leave the set again on every path. That holds because the exceptions of the
  // writer are caught here and nothing returns before the erase.
  promptInCorso_.insert(id);
  aggiornaPillola();
  std::optional<ScriviPrompt::Esito> esito;
  std::optional<std::vector<std::string>> falliti;
  try {
    esito = co_await scrittore->scrivi(selezionato, richiesta, std::nullopt);
  } catch (const ScriviPrompt::Errore& e) {
    // Only the writer's own error fills this. Other exceptions leave both optionals empty, and the
    // method then ends without a message.
    falliti = e.ripieghi;
  } catch (...) {}
  promptInCorso_.erase(id);
  aggiornaPillola();
  if (falliti) {
    registro().info("prompt non scritto: {}", fondamenta::privato(unisci(*falliti)));
    // A failure during a cancellation leaves just the info line above, with no error entry and no
    // message.
    if (fondamenta::annullato()) co_return;
    registro().errore("prompt sulla selezione non riuscito: {}", fondamenta::privato(unisci(*falliti)));
    mostraMessaggio(StatoPillola::Errore{tr("Prompt non riuscito: la selezione è rimasta")});
    co_return;
  }
  if (!esito) co_return;
  auto u = uscitaDelPrompt(l, *esito, inizio);
  u.note = {fmt::format("prompt dal comando sulla selezione ({}): {} caratteri", cervello::nome(lunghezza),
                        fondamenta::testo::contaCaratteri(selezionato))};
  // Looks the selection up again when called, and compares it with the pid and context of the
  // dictation. These are copied into the closure, so the check does not depend on `l`, which ends
  // with this coroutine.
  u.ancoraLi = [lettore, pid = l.pid, contesto = l.contesto]() -> Compito<bool> {
    auto punto = co_await lettore->punto();
    co_return stessaSelezione(punto, pid, contesto);
  };
  // Only the audio is moved out of `l`, so the other arguments are intact whatever order they are
  // evaluated in.
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

// Shared by the clicked and the spoken answer to a proposal. It shows no message and delivers
// nothing: the caller looks at `fatto` first, then at `nonRiuscito`. Both are empty after a
// cancellation, and also after an exception that is not the writer's own.
Compito<Orchestratore::Scritto> Orchestratore::componiPrompt(fondamenta::Uuid id, PropostaAttiva proposta,
                                                             cervello::LunghezzaPrompt lunghezza,
                                                             std::shared_ptr<ScriviPrompt> scrittore) {
  ScritturaPrompt richiesta;
  richiesta.lingua = ScritturaPrompt::rilevaLingua(proposta.testo, proposta.contesto.lingua);
  promptInCorso_.insert(id);
  aggiornaPillola();
  richiesta.lunghezza = lunghezza;
  richiesta.origine = ScritturaPrompt::Origine::testo;
  richiesta.destinazione =
      DestinazionePrompt::perApp(proposta.contesto.bundleID, proposta.contesto.titoloFinestra).tipo;
  // The context is the one stored with the proposal, not that of the dictation which answers it.
  richiesta.contesto = proposta.contesto;
  richiesta.glossario = glossario;
  Scritto scritto;
  try {
    scritto.fatto = co_await scrittore->scrivi(proposta.testo, richiesta, std::nullopt);
  } catch (const ScriviPrompt::Errore& e) {
    registro().info("prompt non scritto: {}", fondamenta::privato(unisci(e.ripieghi)));
    if (!fondamenta::annullato()) scritto.nonRiuscito = e.ripieghi;
  } catch (...) {}
  promptInCorso_.erase(id);
  aggiornaPillola();
  co_return scritto;
}

// Called only when no prompt came out, so nothing was delivered and the message can say that the
// selection is still there.
void Orchestratore::propostaNonRiuscita(const std::vector<std::string>& tentativi) {
  registro().errore("prompt dalla proposta non riuscito: {}", fondamenta::privato(unisci(tentativi)));
  mostraMessaggio(StatoPillola::Errore{tr("Prompt non riuscito: la selezione è rimasta")});
}

std::function<Compito<bool>()> Orchestratore::ancoraSelezionata(PropostaAttiva proposta) {
  // The closure owns its proposal, so it outlives the caller's parameter. Its captures live in the
  // closure and not in the coroutine frame, so the function object must be kept until the awaited
  // check has ended.
  return [proposta = std::move(proposta)]() -> Compito<bool> { co_return co_await proposta.ancoraSelezionata(); };
}

std::string Orchestratore::notaProposta(cervello::LunghezzaPrompt lunghezza, const PropostaAttiva& proposta,
                                        bool clic) {
  // A spoken answer is noted as Fn, a click as clic.
  return fmt::format("prompt dalla proposta ({}, {}): {} caratteri", cervello::nome(lunghezza), clic ? "clic" : "Fn",
                     fondamenta::testo::contaCaratteri(proposta.testo));
}

std::string Orchestratore::etichettaLunghezza(cervello::LunghezzaPrompt lunghezza) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when one is added.
  switch (lunghezza) {
    case cervello::LunghezzaPrompt::compatto: return tr("Compatto");
    case cervello::LunghezzaPrompt::esteso: return tr("Esteso");
    case cervello::LunghezzaPrompt::adatta: break;
  }
  return "adatta";  // the plain word, never translated
}

// The path for a click, where no dictation and so no Lavoro exists. The date, the timings and the
// raw text that a dictation would bring are made up here, and the transcript and audio are
// delivered empty.
Compito<void> Orchestratore::promptDallaProposta(fondamenta::Uuid id, PropostaAttiva proposta,
                                                 cervello::LunghezzaPrompt lunghezza) {
  auto scrittore = fornitori.scrittorePrompt ? fornitori.scrittorePrompt() : nullptr;
  if (!scrittore) {
    mostraMessaggio(StatoPillola::Errore{tr("Serve una chiave AI (Impostazioni › Formattazione)")});
    co_return;
  }
  // The wall clock dates the entry; the other clock is used for the durations.
  const auto data = fondamenta::orologioParete().adesso();
  const auto inizio = ora();
  auto scritto = co_await componiPrompt(id, proposta, lunghezza, std::move(scrittore));
  if (!scritto.fatto) {
    // With neither outcome set there is nothing to tell the user, and the method ends quietly.
    if (scritto.nonRiuscito) propostaNonRiuscita(*scritto.nonRiuscito);
    co_return;
  }
  const auto& esito = *scritto.fatto;
  TempiDettatura tempi;
  tempi.formattazione = secondiTra(inizio, ora());
  tempi.formattatore = esito.secondi;
  Uscita u;
  u.finale = esito.testo;
  // The last value is false because nothing was spoken that could have asked for sending.
  u.contenuto = cervello::DaIncollare{esito.testo, std::nullopt, false};
  // Stands in for the words of a dictation: for the compact length, with the strings untranslated,
  // it reads "Fanne un prompt: Compatto".
  u.grezzo = tr("Fanne un prompt:") + " " + etichettaLunghezza(lunghezza);
  u.motore = esito.motore;
  u.ripieghi = esito.ripieghi;
  u.note.push_back(notaProposta(lunghezza, proposta, true));
  u.modo = ModoDettatura::prompt;
  u.osserva = false;
  u.conta = false;  // no dictation made it
  u.ancoraLi = ancoraSelezionata(proposta);
  auto contesto = proposta.contesto;
  // `inizio` is passed where a dictation gives the end of its recording, so the delivery counts
  // from the start of the writing.
  co_await consegna(data, std::move(u), std::move(contesto), tempi, inizio, std::nullopt, std::vector<float>());
}

Compito<void> Orchestratore::scriviPromptProposta(Lavoro l, fondamenta::Uuid id, PropostaAttiva proposta,
                                                  cervello::LunghezzaPrompt lunghezza,
                                                  std::shared_ptr<ScriviPrompt> scrittore) {
  auto inizio = ora();
  // The proposal is passed as a copy because the note and the selection check below still need it.
  auto scritto = co_await componiPrompt(id, proposta, lunghezza, std::move(scrittore));
  if (!scritto.fatto) {
    if (scritto.nonRiuscito) propostaNonRiuscita(*scritto.nonRiuscito);
    co_return;
  }
  const auto& esito = *scritto.fatto;
  auto u = uscitaDelPrompt(l, esito, inizio);
  u.note.push_back(notaProposta(lunghezza, proposta, false));
  u.ancoraLi = ancoraSelezionata(proposta);
  // The prompt was composed with the proposal's context, but it is delivered with the context,
  // times and audio of the dictation that answered.
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

// Returns true when the caller has nothing left to do and false when the writer should take over.
// `l` is a reference so that a false return leaves it whole; the audio is moved out only on the
// way to true.
Compito<bool> Orchestratore::promptPerClaudeCode(Lavoro& l, std::string richiesta, cervello::LunghezzaPrompt lunghezza,
                                                 bool creami) {
  if (!impostazioni.promptConClaudeCode || !fornitori.leggiCampo) co_return false;
  if (DestinazionePrompt::perApp(l.contesto.bundleID, l.contesto.titoloFinestra).tipo !=
      DestinazionePrompt::Tipo::agente)
    co_return false;
  std::optional<ClaudeCode::Campo> campo;
  try {
    campo = co_await fornitori.leggiCampo();
  } catch (...) {
    // Not recognised with certainty: the prompt writer takes over.
    registro().errore("campo non letto: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
  }
  // True although nothing was delivered: false would make the caller start the writer for a
  // cancelled dictation.
  if (fondamenta::annullato()) co_return true;
  if (!campo) co_return false;
  // The text around the cursor is the one captured when the dictation started.
  if (!campo->testoPrima) campo->testoPrima = l.contesto.testoPrima;
  // Each side is filled in on its own, so a text that was just read is not replaced by the older
  // one.
  if (!campo->testoDopo) campo->testoDopo = l.contesto.testoDopo;
  // The field is judged with both gaps filled; a refusal leaves the request to the writer.
  if (!ClaudeCode::accettaComando(*campo)) co_return false;

  const auto parola = std::string(cervello::nome(lunghezza));
  Uscita u;
  u.finale = ClaudeCode::comando(richiesta, lunghezza);
  u.contenuto = cervello::DaIncollare{u.finale, std::nullopt, l.poiInvio};
  u.grezzo = l.grezzo;
  // No writer ran, so a fixed name takes the place of the engine and the formatting times in
  // `l.tempi` are left as they were.
  u.motore = destinazioneClaudeCode;
  u.note.push_back("prompt a Claude Code (" + parola + ")" + (creami ? ", da «creami un prompt…»" : ""));
  u.modo = ModoDettatura::prompt;
  u.detto = l.testo;
  u.osserva = false;
  u.conta = true;
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
  co_return true;
}

Compito<void> Orchestratore::scriviPromptDettato(Lavoro l, fondamenta::Uuid id, std::string richiesta,
                                                 cervello::LunghezzaPrompt lunghezza, bool creami) {
  // Without a writer the dictation is still written, and the notice and the note tell why the
  // prompt is absent. The second argument of formattaDettato is true in both fallbacks of this
  // method and false for a plain dictation.
  auto scrittore = fornitori.scrittorePrompt ? fornitori.scrittorePrompt() : nullptr;
  if (!scrittore) {
    StatoPillola avviso = StatoPillola::Avviso{tr("Serve una chiave AI per il prompt: ho scritto il dettato")};
    std::vector<std::string> senzaChiave{"prompt: senza chiave AI"};
    co_await formattaDettato(std::move(l), true, std::move(avviso), std::move(senzaChiave));
    co_return;
  }
  auto inizio = ora();
  ScritturaPrompt descrizione;
  descrizione.lunghezza = lunghezza;
  descrizione.origine = ScritturaPrompt::Origine::dettato;
  descrizione.destinazione = DestinazionePrompt::perApp(l.contesto.bundleID, l.contesto.titoloFinestra).tipo;
  // Taken as it is, with no detection: the request is the dictated speech itself.
  descrizione.lingua = l.contesto.lingua;
  descrizione.contesto = l.contesto;
  descrizione.glossario = glossario;
  promptInCorso_.insert(id);
  aggiornaPillola();
  std::optional<ScriviPrompt::Esito> esito;
  std::optional<std::vector<std::string>> ripieghi;  // set when the dictation is written instead
  try {
    esito = co_await scrittore->scrivi(richiesta, descrizione, std::nullopt);
  } catch (const ScriviPrompt::Errore& e) {
    registro().info("prompt non scritto: {}", fondamenta::privato(unisci(e.ripieghi)));
    ripieghi.emplace();
    // The prefix tells these attempts from those of the formatting that follows: "x" becomes
    // "prompt: x".
    for (const auto& n : e.ripieghi) ripieghi->push_back("prompt: " + n);
  } catch (const fondamenta::Annullato&) {
  } catch (...) {
    // A writer that breaks down is taken like one that gave up: what was dictated
    // is still pasted, and the history says why.
    auto perche = descrizioneDi(std::current_exception());
    registro().errore("prompt non scritto: {}", fondamenta::privato(perche));
    ripieghi.emplace();
    ripieghi->push_back("prompt: errore dello scrittore: " + perche);
  }
  promptInCorso_.erase(id);
  aggiornaPillola();
  // Checked before the fallback, so that a writer which failed during a cancellation does not lead
  // to the dictation being pasted.
  if (fondamenta::annullato()) co_return;
  if (ripieghi) {
    StatoPillola avviso = StatoPillola::Avviso{tr("Prompt non riuscito: ho scritto il dettato")};
    co_await formattaDettato(std::move(l), true, std::move(avviso), std::move(*ripieghi));
    co_return;
  }
  // Reached with neither value when the writer threw Annullato although this task is not cancelled
  // itself.
  if (!esito) co_return;
  auto u = uscitaDelPrompt(l, *esito, inizio);
  // Only a prompt asked for by phrase gets the note and the flag; one that comes from the prompt
  // mode has `creami` false.
  if (creami) u.note.push_back("prompt da «creami un prompt…» (" + std::string(cervello::nome(lunghezza)) + ")");
  u.avvisoCreami = creami;
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

}  // namespace nucleo
