/*
 * Carries a transcribed dictation from text to paste to history. formattaDettato formats it within
 * the remaining time budget and packs the result in an Uscita; consegna waits for the release,
 * checks the target, pastes and tells the user the outcome; dopoConsegna counts, notifies and
 * stores. Each awaits the next, handing on the timings, context and audio by value. Cancellation
 * can end the work up to the paste; once the paste has been tried, the bookkeeping runs
 * regardless.
 */
#include "Nucleo/Orchestratore/OrchestratoreInterno.hpp"

#include "Cervello/Formattazione/Regole.hpp"
#include "Fondamenta/Asincrono/Corsa.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Nucleo/LLM/EntroIlTetto.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Storico/PerStorico.hpp"

namespace nucleo {

// ---------------------------------------------------------------------------
// Formatting an ordinary dictation.

Compito<void> Orchestratore::formattaDettato(Lavoro l, bool daPrompt, std::optional<StatoPillola> avviso,
                                             std::vector<std::string> ripieghi) {
  // 1. What is left of the budget, less the paste's margin; never under 1 ms.
  constexpr Durata minimo = std::chrono::milliseconds(1);
  // With the default 3 s total and 150 ms margin, a dictation that has already used 1.2 s leaves
  // the chain 1650 ms. One that has used 2.9 s would come to -50 ms and gets the 1 ms minimum
  // instead.
  auto concesso = regolazioni_.tettoTotale - (ora() - l.fine) - regolazioni_.margineIncolla;
  if (concesso <= minimo) concesso = minimo;

  // 2. The chain. It never fails by contract; a chain that breaks it, or overruns
  // its budget by more than graziaCatena, is replaced by the rules.
  auto t1 = ora();
  cervello::EsitoFormattazione esito;
  // The member is public and the application may replace it during the wait; this copy keeps the
  // chain in use alive.
  auto catena = formattazione;
  std::optional<cervello::EsitoFormattazione> risposta;
  // Stays as it is when no chain is set, so that case takes the same path to the rules as a
  // timeout or an exception.
  std::string guasto = "senza catena";
  try {
    if (catena) {
      std::function<Compito<cervello::EsitoFormattazione>()> operazione = [catena, testo = l.testo,
                                                                           contesto = l.contesto, concesso] {
        return catena->formatta(testo, contesto, concesso);
      };
      std::function<std::exception_ptr()> scaduto = [] { return std::make_exception_ptr(TempoScaduto{}); };
      // The chain is told only concesso, while the race allows graziaCatena more: given 1650 ms,
      // it is abandoned after 2650 ms. A chain that stops on time by itself therefore never meets
      // this limit.
      auto gara = fondamenta::entroIlTetto<cervello::EsitoFormattazione>(concesso + graziaCatena, std::move(operazione),
                                                                         std::move(scaduto));
      risposta = co_await std::move(gara);
    }
  } catch (const TempoScaduto&) {
    guasto = "tempo scaduto";
  } catch (const fondamenta::Annullato&) {
    // Cancellation is not a failure of the chain, so it must not fall through to the rules and
    // deliver a text.
    co_return;
  } catch (...) {
    guasto = "non riuscita";
    registro().errore("formattazione non riuscita: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
  }
  if (risposta) {
    esito = std::move(*risposta);
  } else {
    registro().errore("catena di formattazione: {}", guasto);
    // The rules start again from l.testo, and the reason is kept in ripieghi, from where it
    // reaches the history entry.
    esito.testo = cervello::Regole::applica(l.testo, glossario, l.contesto.modo, l.contesto.lingua);
    esito.motore = "regole";
    esito.ripieghi = {"catena: " + guasto};
  }
  l.tempi.formattazione = secondiTra(t1, ora());
  l.tempi.formattatore = esito.tempi.formattatore;

  // 3.
  if (fondamenta::annullato()) co_return;

  // 4. The automatic transform, capped on its own.
  std::string testo = esito.testo;
  // The transform is skipped for protected fields. Its cap, 8 s by default, comes on top of the 3
  // s total and is not taken from it.
  if (impostazioni.trasformazioneAutomatica && !l.contesto.campoProtetto) {
    auto riscrivi = fornitori.riscrittore ? fornitori.riscrittore() : nullptr;
    if (riscrivi) {
      try {
        std::function<Compito<std::string>()> operazione =
            [riscrivi, testo, istruzioni = impostazioni.trasformazioneAutomatica->istruzioni] {
              return riscrivi->riscrivi(testo, istruzioni);
            };
        auto gara = entroIlTetto<std::string>(tettoTrasformazione, std::move(operazione));
        // testo is assigned only when the rewrite completes, so a timeout or an error leaves the
        // formatted text in place.
        testo = co_await std::move(gara);
      } catch (...) {
        registro().info("transform automatica saltata: {}", descrizioneDi(std::current_exception()));
      }
      // The catch above swallows cancellation along with every other exception, so it has to be
      // looked for here.
      if (fondamenta::annullato()) co_return;
    }
  }

  // 5-11. Marks, adaptation, style.
  auto segni = esito.motore == "snippet" ? cervello::SegniDettati{} : passaggi::segniDettati(l.testo, l.contesto);
  auto t2 = ora();
  // The marks come from l.testo, what went into the chain, not from its output. For a snippet they
  // are empty.
  testo = passaggi::adatta(testo, l.contesto, glossario, segni);
  auto gruppo = passaggi::gruppo(classifica(l.contesto.bundleID, l.contesto.titoloFinestra));
  // A group without a style of its own gets formale.
  auto trovato = impostazioni.stili.find(gruppo);
  cervello::Stile stile =
      trovato != impostazioni.stili.end() ? trovato->second : cervello::Stile(cervello::Stile::formale);
  if (l.contesto.bundleID && passaggi::editorConTag(*l.contesto.bundleID) && fornitori.nomiFilePerTag) {
    try {
      auto nomi = co_await fornitori.nomiFilePerTag(l.contesto);
      // If the names cannot be read the text goes on untagged. Tagging comes after adatta and
      // before the style, which therefore works on the tagged text.
      testo = passaggi::taggaFile(testo, nomi);
    } catch (...) {
      registro().errore("nomi dei file non letti: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
  }
  testo = passaggi::applicaStile(testo, glossario, segni, stile);
  l.tempi.adatta = secondiTra(t2, ora());

  // 12.
  if (rifila(testo).empty()) {
    // Nothing is delivered here, so an empty result is neither pasted nor counted nor put in the
    // history.
    mostraMessaggio(StatoPillola::Avviso{tr("Non ho sentito niente")});
    co_return;
  }

  // 13-14.
  Uscita u;
  // contenuto is what gets pasted, fitted to the context by daIncollare; finale keeps the plain
  // text for the history and the callbacks.
  u.contenuto = passaggi::daIncollare(testo, l.contesto);
  u.contenuto.poiInvio = l.poiInvio;
  u.finale = testo;
  u.grezzo = l.grezzo;
  u.motore = esito.motore;
  u.ripieghi = std::move(ripieghi);
  u.ripieghi.insert(u.ripieghi.end(), esito.ripieghi.begin(), esito.ripieghi.end());
  // A dictation that came by way of a prompt is marked as one whatever the context says, which
  // later keeps it from the proposer in dopoConsegna.
  u.modo = daPrompt ? ModoDettatura::prompt : l.contesto.modo;
  u.detto = testo;
  u.osserva = true;
  // A text the fallback engine wrote says so when nothing else is to be said.
  if (!avviso && l.trascritto.note.size())
    if (auto chi = avvisoRiserva(trascrizione_->nome(), l.trascritto.note)) avviso = StatoPillola::Avviso{*chi};
  u.avviso = std::move(avviso);
  u.conta = true;
  u.destinazione = l.destinazione;
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

// ---------------------------------------------------------------------------
// Delivery.

Compito<void> Orchestratore::consegna(std::chrono::system_clock::time_point data, Uscita uscita,
                                      ContestoDettatura contesto, TempiDettatura tempi, Istante rilascio,
                                      std::optional<Trascrizione> trascritto, std::vector<float> audio) {
  // Keeps the orchestrator alive across the suspensions below, whoever else lets go of it.
  auto io = shared_from_this();
  const auto inizio = ora();
  bool aspettato = co_await attendiRilascio();
  if (fondamenta::annullato()) co_return;

  // A reference into uscita: it must not be read after uscita is moved into dopoConsegna, so
  // copies, messages and measurements come before that call.
  const std::string& daDare = uscita.contenuto.testo;
  // The paste time starts before the wait for the release and includes the destination and arrival
  // checks; the total counts from rilascio. Run it once the outcome is settled and before tempi is
  // handed on.
  auto misura = [&] {
    tempi.incolla = secondiTra(inizio, ora());
    tempi.totale = secondiTra(rilascio, ora());
  };

  // 4. Still there?
  if (uscita.ancoraLi) {
    bool ancora = false;  // when the check itself fails, copying is the safe side
    try {
      ancora = co_await uscita.ancoraLi();
    } catch (...) {
      registro().errore("selezione non verificata: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    if (fondamenta::annullato()) co_return;
    if (!ancora) {
      // Pasting now could land on something other than the selection the prompt was written for.
      // The text is left in the clipboard and the delivery is still counted and stored, as
      // soloCopiato.
      inseritore_->copia(daDare);
      misura();
      mostraMessaggio(StatoPillola::Avviso{tr("Prompt copiato — premi Ctrl+V")});
      co_await dopoConsegna(data, std::move(uscita), std::move(contesto), tempi, std::move(trascritto),
                            std::move(audio), EsitoIncolla::soloCopiato, aspettato, std::vector<std::string>());
      co_return;
    }
  }

  // 5. Where would it land?
  bool nessunCampo = false, daVerificare = false;
  std::vector<std::string> noteConsegna;
  if (fornitori.leggiDestinazione) {
    std::optional<std::pair<DoveIncollare, IndiziCampo>> destinazione;
    const auto& anticipata = uscita.destinazione;
    // The early reading is used only while recent, its age counted from when it was started and
    // not from when it finished; otherwise the destination is read again.
    bool fresca = anticipata.esito && ora() - anticipata.avvio <= SondaAnticipata::freschezza;
    try {
      // Two statements: g++ 12 frees the frame wrongly with co_await in both arms of a conditional.
      if (fresca) destinazione = co_await anticipata.esito.valore();
      else destinazione = co_await fornitori.leggiDestinazione();
    } catch (...) {
      registro().errore("destinazione non letta: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    if (fondamenta::annullato()) co_return;
    // A failed reading becomes nonSo with empty clues, so the paste still goes ahead. With no
    // provider at all both flags stay false, and neither Return nor the paste is held back or
    // verified.
    auto [dove, indizi] = destinazione.value_or(std::make_pair(DoveIncollare::nonSo, IndiziCampo{}));
    auto descrizione = indizi.descrizione();
    registro().notice("incolla: {} ({})", nome(dove), descrizione);
    if (dove == DoveIncollare::nessunCampo) {
      nessunCampo = true;
      noteConsegna.push_back("incolla: nessun campo (" + descrizione + ")");
    }
    // A target that could not be seen is checked as one without a field: the text
    // is offered rather than lost in silence.
    daVerificare = nessunCampo || indizi.bersaglioIgnoto();
  }

  // 6. The paste; Return never follows a paste where no field was seen.
  auto contenuto = uscita.contenuto;
  contenuto.poiInvio = uscita.contenuto.poiInvio && !nessunCampo;
  EsitoIncolla esito = EsitoIncolla::nonIncollato;
  try {
    esito = co_await inseritore_->incolla(contenuto);
  } catch (...) {
    registro().errore("incolla non riuscito: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    esito = EsitoIncolla::nonIncollato;
  }

  // 7. Arrival check where no field was seen; cancellation no longer stops it.
  if (esito == EsitoIncolla::incollato && daVerificare) {
    (void)co_await fondamenta::dormi(regolazioni_.attesaVerifica);
    // A missing verifier and a failing one both count as not arrived. At worst the text has landed
    // and is also offered for copying, which is better than losing it.
    bool arrivato = false;
    if (fornitori.verificaArrivo) {
      try {
        arrivato = co_await fornitori.verificaArrivo(daDare);
      } catch (...) {
        arrivato = false;
      }
    }
    registro().notice("incolla senza campo: {}",
                      arrivato ? "arrivato lo stesso" : "non arrivato, il testo resta negli appunti");
    if (!arrivato) {
      inseritore_->copia(daDare);
      // Changing the outcome makes the switch below offer the recovery and keeps dopoConsegna from
      // reporting a paste to its observers.
      esito = EsitoIncolla::soloCopiato;
    }
  }

  // 8-9.
  misura();
  // The notices carried by uscita appear only after a real paste; when the text was only copied or
  // not pasted, that news takes their place.
  switch (esito) {
    case EsitoIncolla::incollato:
      if (uscita.avviso) {
        mostraMessaggio(*uscita.avviso);
      } else if (uscita.avvisoCreami && difetti) {
        fondamenta::Chiave<std::int64_t> chiave{chiaveAvvisiCreami, 0};
        auto visti = difetti->valore(chiave);
        // The stored count limits this hint: with 0, 1 or 2 already seen it is shown and the count
        // goes up, and from 3 on it stays silent. A notice in uscita.avviso takes precedence and
        // uses up none of the three.
        if (visti < massimoAvvisiCreami) {
          difetti->imposta(chiave, visti + 1);
          mostraMessaggio(StatoPillola::Avviso{
              tr("Prompt scritto perché hai detto \"creami un prompt…\" · si spegne nelle Impostazioni")});
        }
      }
      break;
    case EsitoIncolla::soloCopiato: mostraMessaggio(StatoPillola::Recupero{daDare, regolazioni_.durataRecupero}); break;
    case EsitoIncolla::nonIncollato:
      // The text for protected fields does not point to the recent dictations, because
      // dopoConsegna keeps no entry for them.
      mostraMessaggio(StatoPillola::Errore{contesto.campoProtetto
                                               ? tr("Incolla non riuscito")
                                               : tr("Incolla non riuscito: il testo è nelle ultime dettature")});
      break;
  }
  co_await dopoConsegna(data, std::move(uscita), std::move(contesto), tempi, std::move(trascritto), std::move(audio),
                        esito, aspettato, std::move(noteConsegna));
}

// The order matters: the count comes before the exit for protected fields, and everything that
// receives the text or the audio comes after it. Errors from the store are logged and do not stop
// the later steps.
Compito<void> Orchestratore::dopoConsegna(std::chrono::system_clock::time_point data, Uscita uscita,
                                          ContestoDettatura contesto, TempiDettatura tempi,
                                          std::optional<Trascrizione> trascritto, std::vector<float> audio,
                                          EsitoIncolla esito, bool aspettato, std::vector<std::string> noteConsegna) {
  auto io = shared_from_this();
  // Seconds to whole milliseconds, truncated: 1.2345 becomes 1234.
  auto ms = [](double s) { return static_cast<long>(s * 1000); };
  registro().info(
      "dettatura ({}): {:.1f} s di audio, {} caratteri, {} ms dal rilascio (trascrizione {}, "
      "formattazione {} con {}, incolla {}){}",
      cervello::nome(uscita.modo), tempi.audio, fondamenta::testo::contaCaratteri(uscita.finale), ms(tempi.totale),
      ms(tempi.trascrizione), ms(tempi.formattazione), uscita.motore, ms(tempi.incolla),
      contesto.campoProtetto ? ", campo protetto" : "");

  // The daily count.
  auto storico = storico_;
  // A text that was only copied still counts as dictated; one that could not be pasted does not.
  // Words are taken from detto, which the caller sets apart from finale.
  if (storico && esito != EsitoIncolla::nonIncollato && uscita.conta) {
    Conteggio conteggio;
    conteggio.data = data;
    conteggio.categoria = classifica(contesto.bundleID, contesto.titoloFinestra);
    conteggio.parole = Conteggio::contaParole(uscita.detto);
    conteggio.secondi = tempi.audio;
    try {
      co_await storico->contaDettatura(conteggio);
    } catch (...) {
      registro().errore("conteggio non salvato: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    // Called even if saving the count failed, but not when there is no store or the dictation does
    // not count.
    if (richiami.allaFineConteggio) richiami.allaFineConteggio(conteggio);
  }

  // Of a protected field only the count is kept.
  if (contesto.campoProtetto) co_return;

  // Only text that really was pasted is reported. A prompt still reaches dopoIncolla but is not
  // passed to the proposer.
  if (esito == EsitoIncolla::incollato && uscita.osserva) {
    if (richiami.dopoIncolla) richiami.dopoIncolla(uscita.finale, contesto.bundleID);
    if (uscita.modo != ModoDettatura::prompt && proponiPrompt_) proponiPrompt_->dopoIncolla(uscita.finale, contesto);
  }

  // Without a transcription the engine name and its notes are left empty.
  auto campi =
      PerStorico::campi(trascritto ? trascrizione_->nome() : std::string(),
                        trascritto ? trascritto->note : std::vector<std::string>{}, aspettato, uscita.ripieghi);
  VoceStorico voce;
  voce.data = data;
  voce.app = contesto.bundleID;
  voce.programma = contesto.programma;
  voce.grezzo = uscita.grezzo;
  voce.finale = uscita.finale;
  voce.motoreTrascrizione = campi.motoreTrascrizione;
  voce.motoreFormattazione = uscita.motore;
  voce.ripieghi = campi.ripieghi;
  voce.note = campi.note;
  voce.note.insert(voce.note.end(), uscita.note.begin(), uscita.note.end());
  voce.note.insert(voce.note.end(), noteConsegna.begin(), noteConsegna.end());
  voce.tempi = tempi;
  voce.esito = esito;
  voce.modo = uscita.modo;

  if (storico) {
    try {
      std::optional<std::vector<float>> campioni;
      // The samples are copied, not moved, because audioDettato still needs them below. Unless
      // teniAudio is on, the store receives none.
      if (impostazioni.teniAudio) campioni = audio;
      // The entry the store returns replaces the local one. If saving throws, the local entry
      // remains and is published all the same.
      voce = co_await storico->aggiungi(voce, std::move(campioni));
    } catch (...) {
      registro().errore("storico non salvato: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
      // Pasted but not kept: the user would look for it in the history in vain.
      avvisa(tr("Questa dettatura non è stata salvata nello storico."));
    }
  }

  // Published after the save attempt, so observers and allaFine get the stored form of the entry
  // when there is one.
  ultima_.imposta(voce);
  if (richiami.allaFine) richiami.allaFine(voce);
  if (richiami.audioDettato) richiami.audioDettato(audio);
}

}  // namespace nucleo
