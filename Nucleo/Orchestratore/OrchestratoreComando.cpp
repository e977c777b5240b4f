#include "Nucleo/Orchestratore/OrchestratoreInterno.hpp"

#include "Fondamenta/Testo/Caratteri.hpp"

namespace nucleo {

// ---------------------------------------------------------------------------
// The command on the selection: a spoken instruction rewrites the selected text.

void Orchestratore::alternaComando() {
  fondamenta::assicuraPrincipale("Orchestratore::alternaComando");
  if (sospesa_.valore()) return;
  if (auto s = sessione_) {
    // The shortcut ends its own recording and leaves a dictation alone.
    if (s->comando) fermaSessione(s, ora());
    return;
  }
  // Without an AI client the instruction could not be carried out: say so now,
  // before the user speaks it.
  if (!(fornitori.riscrittore && fornitori.riscrittore())) {
    mostraMessaggio(StatoPillola::Errore{tr("Serve una chiave AI (Impostazioni › Formattazione)")});
    return;
  }
  // Made before the session, so the selection is read now and not once the
  // instruction has been spoken (the user may have moved on by then).
  auto selezione = fondamenta::avvia(
      fondamenta::principale(),
      [leggi = fornitori.leggiSelezione]() -> Compito<std::optional<std::string>> {
        if (!leggi) co_return std::nullopt;
        std::optional<std::string> testo;
        try {
          testo = co_await leggi();
        } catch (...) {
          registro().errore("selezione non letta: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
        }
        co_return testo;
      },
      "selezione del comando");
  if (auto s = avviaSessione(true, ora())) {
    s->comando = true;
    s->selezione = std::move(selezione);
  }
}

Compito<void> Orchestratore::eseguiComando(std::shared_ptr<Sessione> s, std::string istruzione) {
  auto io = shared_from_this();
  std::optional<std::string> letto;
  if (s->selezione) {
    try {
      letto = co_await s->selezione.valore();
    } catch (...) {}
  }
  const std::string testo = rifila(letto.value_or(""));
  if (testo.empty()) {
    mostraMessaggio(StatoPillola::Avviso{tr("Seleziona prima un testo")});
    co_return;
  }
  if (fondamenta::testo::contaCaratteri(testo) > static_cast<std::size_t>(limiteComando)) {
    mostraMessaggio(StatoPillola::Errore{tr("Selezione troppo lunga")});
    co_return;
  }
  auto riscrittore = fornitori.riscrittore ? fornitori.riscrittore() : nullptr;
  if (!riscrittore) {
    mostraMessaggio(StatoPillola::Errore{tr("Serve una chiave AI (Impostazioni › Formattazione)")});
    co_return;
  }

  std::optional<std::string> riscritto;
  std::exception_ptr errore;
  try {
    riscritto = co_await riscrittore->riscrivi(testo, istruzione);
  } catch (...) {
    errore = std::current_exception();
  }
  std::optional<EsitoIncolla> esito;
  if (riscritto && !fondamenta::annullato()) {
    (void)co_await attendiRilascio();
    if (fondamenta::annullato()) co_return;
    cervello::DaIncollare contenuto{*riscritto, std::nullopt, false};
    try {
      esito = co_await inseritore_->incolla(std::move(contenuto));
    } catch (...) {
      errore = std::current_exception();
    }
  }
  if (errore) {
    registro().errore("comando non riuscito: {}", fondamenta::privato(descrizioneDi(errore)));
    if (!fondamenta::annullato()) mostraMessaggio(StatoPillola::Errore{tr("Comando non riuscito")});
    co_return;
  }
  if (!esito) co_return;  // cancelled during the rewrite
  if (*esito == EsitoIncolla::soloCopiato) mostraMessaggio(StatoPillola::Avviso{tr("Copiato — premi Ctrl+V")});
  registro().info("comando eseguito: {} → {} caratteri", fondamenta::testo::contaCaratteri(testo),
                  fondamenta::testo::contaCaratteri(*riscritto));
}

}  // namespace nucleo
