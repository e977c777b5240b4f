/*
 * Gets the text selected in the application in front, and runs a transform that replaces it. A
 * reading asks the accessibility tree first and turns to a synthetic copy when the tree's answer
 * is missing, blank or cut short. The copy hops between the main executor and the clipboard's own,
 * and puts the clipboard back once it has changed. A transform run is a single coroutine that
 * reads the selection, calls a model-backed writer and pastes, reporting through the pill. Its
 * stored handle doubles as the busy flag, so it must be cleared when the steps end.
 */
#include "Nucleo/Selezione/Selezione.hpp"

#include <unistd.h>

#include "Cervello/Formattazione/ComandoPrompt.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Contesto/FuocoDavanti.hpp"
#include "Nucleo/Incolla/Appunti.hpp"
#include "Nucleo/Orchestratore/Inseritore.hpp"
#include "Nucleo/Orchestratore/Pillola.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"
#include "Nucleo/Prompt/Riscrittore.hpp"
#include "Nucleo/Prompt/ScriviPrompt.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"

namespace nucleo {

namespace tt = fondamenta::testo;

namespace {
// The mark alone proves nothing, since the user's own text may contain it: `leggi` compares
// lengths before it rejects a text.
constexpr std::string_view kAccorciato = "\u2026";

bool vuoto(std::string_view s) { return tt::rifila(s, tt::Insieme::spaziEACapo).empty(); }

fondamenta::Registro& registroSelezione() {
  static fondamenta::Registro r("selezione");
  return r;
}

// Terminals copy with Control+Shift+C (Control+C interrupts their program).
bool terminale(const std::optional<std::string>& bundleID) {
  if (!bundleID) return false;
  // Two sources are asked in turn, the prompt destinations and then the platform's table. An
  // application found in neither gets the plain Control+C.
  if (DestinazionePrompt::perApp(bundleID, std::nullopt).terminale) return true;
  for (const auto& riga : piattaforma::Applicazioni::tabella())
    if (riga.bundleID == *bundleID) return riga.terminale;
  return false;
}

LetturaSelezione esito(auto v) { return LetturaSelezione{v}; }
}  // namespace

bool ComandoPrompt::copiaDiRiga(std::string_view testo, const std::optional<std::string>& bundleID) {
  // Both conditions are needed: a full line copied from an application that is not a coding tool
  // is kept as a real selection.
  return DestinazionePrompt::appDiCodice(bundleID) && cervello::ComandoPrompt::rigaIntera(testo);
}

Selezione::Selezione(std::shared_ptr<piattaforma::Accessibilita> ax, FonteApp app,
                     std::shared_ptr<CopiaSelezione> copia)
    : ax_(std::move(ax)), app_(std::move(app)), copia_(std::move(copia)) {}

// An empty result covers no focused element, an element of the wrong process and no text alike;
// `leggi` answers them all by copying. When `testo` is set, exactly one of `lunghezza` and
// `senzaIntervallo` is set too, and `leggi` counts on that when it dereferences `lunghezza`.
Selezione::LetturaAX Selezione::leggiAX() {
  LetturaAX r;
  // The wait is set on the shared `ax_` object and is not put back afterwards.
  ax_->impostaAttesa(std::chrono::milliseconds(200));
  auto el = ax_->elementoAFuoco();
  if (!el) return r;
  // Another program's element followed as the focus holds no selection of the
  // window in front.
  const auto davanti = app_.primoPiano ? app_.primoPiano() : std::nullopt;
  if (!delDavanti(ax_->pid(el), pidDavanti(davanti), static_cast<std::int32_t>(::getpid()))) return r;
  r.testo = ax_->testoSelezionato(el);
  if (!r.testo) return r;
  if (auto i = ax_->intervalloSelezionato(el)) r.lunghezza = i->lunghezza;
  else r.senzaIntervallo = true;
  return r;
}

fondamenta::Compito<LetturaSelezione> Selezione::leggi(std::optional<std::string> bundleID, std::int64_t lunghezza,
                                                       bool accettaSenzaIntervallo, bool scartaRigaSola) {
  using L = LetturaSelezione;
  // This stops the copy as well as the tree: without it no key is sent.
  if (!ax_->fidata()) co_return esito(L::Illeggibile{});
  // The trees of terminals, editors and IDEs give a poor selection: copy there.
  if (DestinazionePrompt::perApp(bundleID, std::nullopt).tipo != DestinazionePrompt::Tipo::agente) {
    auto ax = leggiAX();
    // A blank text from the tree is not taken as an empty selection; only the copy can answer
    // Vuota.
    if (ax.testo && !vuoto(*ax.testo)) {
      if (ax.senzaIntervallo && accettaSenzaIntervallo) co_return esito(L::Testo{*ax.testo});
      // Without a range the caller's `lunghezza` stands in as the expected length, in UTF-16
      // units. Example: "abc…" is 4 units; against a range of 10 it was cut and the copy follows,
      // against a range of 4 the mark belongs to the text and it is returned. A text without the
      // mark is accepted whatever its length.
      const auto attesa = ax.senzaIntervallo ? lunghezza : *ax.lunghezza;
      // An application that shortens what it reports marks the cut with "…".
      if (ax.testo->find(kAccorciato) == std::string::npos || tt::lunghezzaUtf16(*ax.testo) == attesa)
        co_return esito(L::Testo{*ax.testo});
    }
  }
  if (!copia_) co_return esito(L::Illeggibile{});
  auto compito = copia_->leggiCopiando(terminale(bundleID));
  auto copiato = co_await std::move(compito);
  // No value means the shortcut was not sent, the clipboard did not change, or the copy left no
  // text. None of these shows that the selection is empty, hence Illeggibile and not Vuota.
  if (!copiato) co_return esito(L::Illeggibile{});
  if (vuoto(*copiato)) co_return esito(L::Vuota{});
  if (scartaRigaSola && ComandoPrompt::copiaDiRiga(*copiato, bundleID)) co_return esito(L::Vuota{});
  co_return esito(L::Testo{std::move(*copiato)});
}

CopiaAppunti::CopiaAppunti(std::shared_ptr<piattaforma::Lavagna> lavagna,
                           std::shared_ptr<piattaforma::TastieraSintetica> tastiera)
    : lavagna_(std::move(lavagna)), tastiera_(std::move(tastiera)) {}

// Must start on the main executor, where the keyboard is used; each visit to the clipboard is a
// hop to its executor and back. The longest sleeps are 50 × 20 ms for the modifiers and 15 × 20 ms
// = 300 ms for the clipboard.
fondamenta::Compito<std::optional<std::string>> CopiaAppunti::leggiCopiando(bool terminale) {
  // A key the user still holds would change the shortcut: wait for it, about 1 s at most.
  // A cancelled sleep counts as slept: a reading once started goes to its end.
  for (int i = 0; i < controlliModificatori; ++i)
    if (tastiera_->modificatoriTenuti()) {
      // The loop does not stop at the first free check: the remaining checks simply pass without
      // sleeping. If a key is still down after the last one, the shortcut is sent anyway.
      auto attesa = fondamenta::dormi(passo);
      (void)co_await attesa;
    }
  // The clipboard's own thread for everything that touches it: a silent owner
  // never holds this one.
  auto lavagna = lavagna_;
  // The local pointer keeps the clipboard, and so this reference to its executor, alive across the
  // suspensions.
  auto& appunti = lavagna->esecutore();
  co_await fondamenta::passaA(appunti);
  const auto foto = Appunti::istantanea(*lavagna, Appunti::tetto);
  // The count has to be taken before the key press: taken later, it could already include the
  // copy, and the change would never be seen.
  const auto prima = lavagna->conteggio();
  co_await fondamenta::passaA(fondamenta::principale());
  // Nothing has touched the clipboard yet, so there is nothing to restore.
  if (!tastiera_->premiConControllo('c', terminale)) co_return std::nullopt;
  bool cambiato = false;
  for (int i = 0; i < controlliAppunti && !cambiato; ++i) {
    auto attesa = fondamenta::dormi(passo);
    (void)co_await attesa;
    co_await fondamenta::passaA(appunti);
    // Only a different count matters, not the content: copying a text equal to the one already
    // there still counts as a copy.
    cambiato = lavagna->conteggio() != prima;
    co_await fondamenta::passaA(fondamenta::principale());
  }
  // Nothing was copied: the clipboard is the user's as it was.
  if (!cambiato) co_return std::nullopt;
  co_await fondamenta::passaA(appunti);
  auto testo = lavagna->testo();
  // Restoring must follow the reading, because it replaces the copied text. It also happens when
  // the copy held no text.
  Appunti::ripristina(foto, *lavagna);
  co_await fondamenta::passaA(fondamenta::principale());
  registroSelezione().info("selezione letta con Ctrl+C");
  co_return testo;
}

fondamenta::Compito<LetturaSelezione> Selezione::lettura(std::optional<std::string> bundleID, std::int64_t lunghezza,
                                                         bool accettaSenzaIntervallo, bool scartaRigaSola) {
  auto compito = leggi(std::move(bundleID), lunghezza, accettaSenzaIntervallo, scartaRigaSola);
  auto r = co_await std::move(compito);
  if (auto* t = std::get_if<LetturaSelezione::Testo>(&r.valore)) {
    // The limit is in characters, not bytes, and is inclusive: 20000 pass, 20001 become
    // TroppoLunga with 20001 inside.
    const auto n = tt::contaCaratteri(t->testo);
    if (n > static_cast<std::size_t>(limite))
      co_return LetturaSelezione{LetturaSelezione::TroppoLunga{static_cast<int>(n)}};
  }
  co_return r;
}

fondamenta::Compito<std::optional<std::string>> Selezione::testoSelezionato() {
  std::optional<std::string> bundleID;
  if (app_.primoPiano)
    if (auto a = app_.primoPiano()) bundleID = a->bundleID;
  // The length 0 is never compared, because a text without a range is accepted outright. With
  // `scartaRigaSola` false, a line that an editor copies with nothing selected comes back as if it
  // were selected. Empty and unreadable both end as no value.
  auto compito = leggi(bundleID, 0, true, false);
  auto r = co_await std::move(compito);
  if (auto* t = std::get_if<LetturaSelezione::Testo>(&r.valore)) co_return std::move(t->testo);
  co_return std::nullopt;
}

}  // namespace nucleo

namespace nucleo {

EseguiTrasformazione::EseguiTrasformazione(std::shared_ptr<Pillola> pillola, std::shared_ptr<Inseritore> inseritore,
                                           std::function<bool(const Trasformazione&)> promptIntegrato)
    : pillola_(std::move(pillola)), inseritore_(std::move(inseritore)), promptIntegrato_(std::move(promptIntegrato)) {}

// The timer is given a weak reference, so a pending one does not prolong the life of this object.
void EseguiTrasformazione::avvisa(StatoPillola stato) {
  pillola_->mostra(stato, nullptr);
  // Puts the pill to rest 3 s after the message, whatever it shows by then.
  fondamenta::dopoPer(fondamenta::principale(), durataAvviso, weak_from_this(),
                      [](EseguiTrasformazione& io) { io.pillola_->nascondi(); });
}

void EseguiTrasformazione::esegui(Trasformazione trasformazione, std::shared_ptr<Riscrittore> riscrittore,
                                  std::shared_ptr<ScriviPrompt> scrittorePrompt,
                                  std::vector<cervello::VoceGlossario> glossario, cervello::LinguaDettatura lingua,
                                  std::function<fondamenta::Compito<std::optional<std::string>>()> leggiSelezione,
                                  std::function<fondamenta::Compito<cervello::ContestoDettatura>()> contesto) {
  fondamenta::assicuraPrincipale("EseguiTrasformazione.esegui");
  // A plain check is enough because calls and the run itself share the main executor.
  if (inCorso_) return;
  // From here on a non-null `scrittorePrompt` is what selects the prompt path throughout the run.
  // The test must come before `trasformazione` is moved into the lambda. An empty
  // `promptIntegrato_` counts as no.
  if (!(promptIntegrato_ && promptIntegrato_(trasformazione))) scrittorePrompt.reset();
  inCorso_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), trasformazione = std::move(trasformazione), riscrittore = std::move(riscrittore),
       scrittorePrompt = std::move(scrittorePrompt), glossario = std::move(glossario), lingua,
       leggiSelezione = std::move(leggiSelezione), contesto = std::move(contesto)]() -> fondamenta::Compito<> {
        auto fallita = [&] { return StatoPillola::Errore{trasformazione.nome + fondamenta::tr(" non riuscita")}; };
        // The steps; `false` ends the run at once with the object gone.
        auto passi = [&]() -> fondamenta::Compito<> {
          auto io = debole.lock();
          if (!io) co_return;
          if (!riscrittore && !scrittorePrompt) {
            io->avvisa(StatoPillola::Errore{fondamenta::tr("Serve una chiave AI (Impostazioni › Formattazione)")});
            co_return;
          }
          if (scrittorePrompt) io->pillola_->mostra(StatoPillola::ScrivePrompt{}, nullptr);
          else io->pillola_->mostra(StatoPillola::Elabora{}, nullptr);
          // The strong reference is dropped before each wait and taken again after it, so a run in
          // progress does not keep the object alive.
          io.reset();
          cervello::ContestoDettatura catturato;
          // Only the prompt path needs the context, and it is captured before the selection is
          // read.
          if (scrittorePrompt) {
            auto c = contesto();
            catturato = co_await std::move(c);
          }
          auto s = leggiSelezione();
          auto selezione = co_await std::move(s);
          io = debole.lock();
          if (!io) co_return;
          if (!selezione || fondamenta::testo::rifila(*selezione, fondamenta::testo::Insieme::spaziEACapo).empty()) {
            io->avvisa(StatoPillola::Avviso{fondamenta::tr("Seleziona prima un testo")});
            co_return;
          }
          // Checked here as well because the reader is supplied by the caller and may have no
          // limit, as with `testoSelezionato`.
          if (fondamenta::testo::contaCaratteri(*selezione) > static_cast<std::size_t>(Selezione::limite)) {
            io->avvisa(StatoPillola::Errore{fondamenta::tr("Selezione troppo lunga")});
            co_return;
          }
          io.reset();
          std::string risultato;
          try {
            if (scrittorePrompt) {
              ScritturaPrompt richiesta;
              richiesta.contesto.bundleID = catturato.bundleID;
              richiesta.contesto.titoloFinestra = catturato.titoloFinestra;
              richiesta.destinazione = DestinazionePrompt::perApp(catturato.bundleID, catturato.titoloFinestra).tipo;
              richiesta.lingua = ScritturaPrompt::rilevaLingua(*selezione, lingua);
              richiesta.lunghezza = cervello::LunghezzaPrompt::adatta;
              richiesta.origine = ScritturaPrompt::Origine::testo;
              richiesta.glossario = glossario;
              auto w = scrittorePrompt->scrivi(*selezione, std::move(richiesta), std::nullopt);
              auto esito = co_await std::move(w);
              risultato = std::move(esito.testo);
            } else {
              auto r = riscrittore->riscrivi(*selezione, trasformazione.istruzioni);
              risultato = co_await std::move(r);
            }
          } catch (const fondamenta::Annullato&) {
            // A cancellation is passed on rather than reported, so the pill shows no error for it.
            throw;
          } catch (...) {
            if (auto i = debole.lock()) i->avvisa(fallita());
            co_return;
          }
          io = debole.lock();
          if (!io) co_return;
          // An own copy of the pointer keeps the inserter alive during the paste, after `io` is
          // released.
          auto inseritore = io->inseritore_;
          io.reset();
          // Stays empty when the paste throws, and the check after it turns that into the failure
          // message.
          std::optional<EsitoIncolla> esito;
          try {
            auto p = inseritore->incolla(cervello::DaIncollare{risultato, std::nullopt, false});
            esito = co_await std::move(p);
          } catch (const fondamenta::Annullato&) {
            throw;
          } catch (...) {}
          io = debole.lock();
          if (!io) co_return;
          if (!esito) io->avvisa(fallita());
          else if (*esito == EsitoIncolla::soloCopiato)
            io->avvisa(StatoPillola::Avviso{fondamenta::tr("Copiato — premi Ctrl+V")});
          else io->pillola_->nascondi();
        };
        auto c = passi();
        co_await std::move(c);
        // The steps sit in their own coroutine so that their early returns all arrive here. Until
        // this reset `esegui` drops new requests.
        if (auto io = debole.lock()) io->inCorso_.reset();
      },
      "trasformazione");
}

}  // namespace nucleo
