// Formatting within the budget, the automatic transform, delivery with its
// arrival check, and what is counted, stored and announced afterwards.
#include "Banco.hpp"

#include <algorithm>

#include "Fondamenta/Errore.hpp"
#include "sostituti/Nucleo/RiscrittoreProva.hpp"

namespace nucleo::prova {
namespace {

using M = cervello::ModoDettatura;

TEST_F(Banco, TheChainGetsWhatIsLeftOfThe3SecondBudgetLessThePasteMargin) {
  motore->ritardo = 500ms;
  crea();
  detta();
  amb.avanza(1s);
  ASSERT_EQ(catena->budget.size(), 1u);
  // 3000 ms less the 500 ms spent transcribing leaves 2500, and a 150 ms margin for the paste
  // leaves 2350.
  EXPECT_EQ(catena->budget[0], 2350ms);

  motore->ritardo = 4s;  // the budget is spent: never less than 1 ms
  detta();
  amb.avanza(5s);
  ASSERT_EQ(catena->budget.size(), 2u);
  // Here 3000 - 4000 - 150 is negative, so the floor of 1 ms applies. The chain is still called
  // and the dictation still pasted: a spent budget shortens formatting but does not drop the text.
  EXPECT_EQ(catena->budget[1], 1ms);
  EXPECT_EQ(incollati().size(), 2u);
}

// One row sets how long the rewriter takes, whether it fails and whether the field is protected,
// then gives the text expected and the exact moment it is pasted.
struct CasoTrasformazione {
  Durata durata;
  bool errore;
  bool protetto;
  std::string atteso;
  Durata quando;  // after the chain's answer
};
struct Trasformazioni : Banco, ::testing::WithParamInterface<CasoTrasformazione> {};

TEST_P(Trasformazioni, TheAutomaticTransformIsCappedAt8SecondsAndNeverBlocksTheDictation) {
  auto caso = GetParam();
  auto r = std::make_shared<RiscrittoreProva>();
  r->ritardo = caso.durata;
  r->fallisce = caso.errore;
  contesto->foto.dettatura.campoProtetto = caso.protetto;
  crea();
  orc->impostazioni.trasformazioneAutomatica = Trasformazione{"formale", "in inglese", std::nullopt};
  orc->fornitori.riscrittore = [r] { return r; };
  detta();
  // Checks both sides of the expected instant: nothing 1 ms before, the paste on it. A zero means
  // the text is already there when detta() returns, with no time advanced.
  if (caso.quando > Durata::zero()) {
    amb.avanza(caso.quando - 1ms);
    EXPECT_TRUE(inseritore->incollati.empty());
    amb.avanza(1ms);
  }
  EXPECT_EQ(incollati(), std::vector<std::string>{caso.atteso});
  // A protected field's text must not reach the rewriter at all, so the number of requests is
  // checked and not only the result.
  ASSERT_EQ(r->richieste.size(), caso.protetto ? 0u : 1u);
  if (!caso.protetto) {
    EXPECT_EQ(r->richieste[0].second, "in inglese");
  }
}

// The rewrite that takes 9 s is abandoned at 8 s and the chain's text is pasted instead. The one
// that fails after 1 s falls back at once, without waiting for the cap. The protected field skips
// the rewrite, so it has no delay.
INSTANTIATE_TEST_SUITE_P(Tetto, Trasformazioni,
                         ::testing::Values(CasoTrasformazione{2s, false, false, "RISCRITTO: ciao mondo", 2s},
                                           CasoTrasformazione{9s, false, false, "ciao mondo", 8s},
                                           CasoTrasformazione{1s, true, false, "ciao mondo", 1s},
                                           CasoTrasformazione{1s, false, true, "ciao mondo", 0s}));

TEST_F(Banco, AFormatterAnswerOfOnlyBlanksEndsWithNoPasteCountOrEntry) {
  // The transcript is not empty here, only the formatter's answer is, so blanks have to be looked
  // for after formatting as well as before.
  catena->trasforma = [](const std::string&) { return " \n"; };
  crea();
  detta();
  amb.avanza(1s);
  EXPECT_TRUE(inseritore->incollati.empty());
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Non ho sentito niente"}));
  EXPECT_TRUE(storico->conteggi.empty());
  EXPECT_TRUE(storico->voci.empty());
}

TEST_F(Banco, APasteIntoAFieldIsCountedStoredAndAnnounced) {
  // 32000 samples at 16 kHz make the 2.0 seconds expected below in both the entry and the count.
  registratore->pezzi = {std::vector<float>(32000, 0.1f)};
  // The program itself beside the identity the tables key on.
  contesto->foto.dettatura.programma = "org.xfce.mousepad";
  crea();
  orc->impostazioni.teniAudio = true;
  // The callbacks write into one list, so the test fixes their order as well as their arguments:
  // count, paste, stored entry, audio. The entry is announced with id 1, so it has to be stored
  // before allaFine is called.
  std::vector<std::string> ordine;
  orc->richiami.allaFineConteggio = [&](const Conteggio& c) {
    ordine.push_back("conteggio " + std::to_string(c.parole));
  };
  orc->richiami.dopoIncolla = [&](const std::string& t, const std::optional<std::string>& app) {
    ordine.push_back("dopoIncolla " + t + " " + app.value_or("-"));
  };
  orc->richiami.allaFine = [&](const VoceStorico& v) {
    ordine.push_back("allaFine " + std::to_string(v.id.value_or(0)));
  };
  orc->richiami.audioDettato = [&](const std::vector<float>& a) {
    ordine.push_back("audio " + std::to_string(a.size()));
  };
  detta();
  amb.avanza(1s);
  EXPECT_EQ(ordine, (std::vector<std::string>{"conteggio 2", "dopoIncolla ciao mondo org.gnome.TextEditor",
                                              "allaFine 1", "audio 32000"}));
  ASSERT_EQ(storico->voci.size(), 1u);
  const auto& v = storico->voci[0];
  // app comes from bundleID and programma from its own field; the two differ here, so swapping
  // them would show.
  EXPECT_EQ(v.app, "org.gnome.TextEditor");
  EXPECT_EQ(v.programma, "org.xfce.mousepad");
  EXPECT_EQ(v.grezzo, "ciao mondo");
  EXPECT_EQ(v.motoreTrascrizione, "prova");
  EXPECT_EQ(v.motoreFormattazione, "prova");
  EXPECT_EQ(v.esito, EsitoIncolla::incollato);
  EXPECT_DOUBLE_EQ(v.tempi.audio, 2.0);
  ASSERT_TRUE(storico->audio[0]);
  // The audio file's name is known only after storing, so ultima() has to carry the entry as
  // completed by the store.
  EXPECT_EQ(orc->ultima()->fileAudio, "1.wav");
  EXPECT_DOUBLE_EQ(storico->conteggi[0].secondi, 2.0);
}

// Text for a protected field leaves a count behind and nothing else. Each callback that would
// receive the text, the entry or the audio raises the same counter, which must stay at zero, and
// ultima() must not hold the dictation either.
TEST_F(Banco, AProtectedFieldIsOnlyCounted) {
  contesto->foto.dettatura.campoProtetto = true;
  crea();
  int annunci = 0;
  orc->richiami.allaFine = [&](const VoceStorico&) { ++annunci; };
  orc->richiami.dopoIncolla = [&](const std::string&, const std::optional<std::string>&) { ++annunci; };
  orc->richiami.audioDettato = [&](const std::vector<float>&) { ++annunci; };
  detta();
  amb.avanza(1s);
  EXPECT_EQ(incollati().size(), 1u);
  EXPECT_EQ(storico->conteggi.size(), 1u);
  EXPECT_TRUE(storico->voci.empty());
  EXPECT_EQ(annunci, 0);
  EXPECT_EQ(orc->ultima(), std::nullopt);
}

TEST_F(Banco, AStoreThatFailsStillAnnouncesTheEntryWithoutId) {
  storico->erroreConteggio = "disco pieno";
  // Both writes fail, so the test also shows that a failed count does not stop the entry from
  // being announced, and that the user reads one notice, not two.
  storico->erroreVoce = "disco pieno";
  crea();
  int conteggi = 0;
  orc->richiami.allaFineConteggio = [&](const Conteggio&) { ++conteggi; };
  detta();
  amb.avanza(1s);
  EXPECT_EQ(conteggi, 1);
  ASSERT_TRUE(orc->ultima());
  // A missing id is how the receiver of an entry can tell that it is not in the history.
  EXPECT_EQ(orc->ultima()->id, std::nullopt);
  // Said, not only logged: the history will not have it.
  const auto detto = std::count(pillola->stati.begin(), pillola->stati.end(),
                                std::optional<StatoPillola>(StatoPillola::Avviso{"Questa dettatura non è stata salvata nello storico."}));
  EXPECT_EQ(detto, 1);
}

// What delivery does with each answer of the inserter and the destination.
struct CasoConsegna {
  const char* nome;
  EsitoIncolla risposta;
  bool lancia;
  std::optional<DoveIncollare> dove;
  std::optional<bool> arrivato;  // none: no verificaArrivo
  bool protetto;
  // The outcome recorded in the entry, which can differ from the inserter's answer in risposta: a
  // paste reported as done becomes soloCopiato when the text did not arrive.
  EsitoIncolla esito;
  std::optional<StatoPillola> messaggio;
  // Copies asked of the inserter after the paste. It stays empty when the inserter itself answers
  // soloCopiato, since the text is then already on the clipboard.
  std::vector<std::string> copiati;
};
struct Consegne : Banco, ::testing::WithParamInterface<CasoConsegna> {};

TEST_P(Consegne, EveryOutcomeHasItsMessage) {
  const auto& c = GetParam();
  inseritore->esito = c.risposta;
  if (c.lancia) inseritore->errore = "tastiera sintetica assente";
  contesto->foto.dettatura.campoProtetto = c.protetto;
  crea();
  int verifiche = 0;
  if (c.dove) {
    // The destination is copied into the closure, and the closure lives in orc->fornitori, so the
    // captured value is still there when the coroutine body runs.
    orc->fornitori.leggiDestinazione = [d = *c.dove]() -> fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>> {
      co_return std::make_pair(d, IndiziCampo{});
    };
  }
  if (c.arrivato) {
    orc->fornitori.verificaArrivo = [&, a = *c.arrivato](std::string testo) -> fondamenta::Compito<bool> {
      ++verifiche;
      // Has to be an EXPECT: the ASSERT macros contain a plain return, which a coroutine body does
      // not allow.
      EXPECT_EQ(testo, "ciao mondo");
      co_return a;
    };
  }
  detta();
  // The arrival check belongs to one combination only: the paste was reported as done, did not
  // throw, and no field had been seen. In the other rows verificaArrivo must stay uncalled even
  // when it is installed.
  bool controlla = c.dove == DoveIncollare::nessunCampo && c.risposta == EsitoIncolla::incollato && !c.lancia;
  if (controlla) {
    // The arrival check comes 0.25 s after the paste: not a millisecond earlier or later.
    amb.avanza(249ms);
    EXPECT_EQ(verifiche, 0) << c.nome;
    EXPECT_EQ(inseritore->copiati.size(), 0u) << c.nome;
    // The dictation is not finished until the check has been made, because its result decides the
    // outcome written in the entry.
    EXPECT_FALSE(orc->ultima()) << c.nome;
    amb.avanza(1ms);
    // With no verificaArrivo installed nothing is counted, yet the text is copied and offered at
    // the same instant: an arrival that cannot be confirmed is treated as one that did not happen.
    EXPECT_EQ(verifiche, c.arrivato ? 1 : 0) << c.nome;
    EXPECT_EQ(inseritore->copiati, c.copiati) << c.nome;
  }
  amb.avanza(1s);
  EXPECT_EQ(verifiche, controlla && c.arrivato ? 1 : 0) << c.nome;
  EXPECT_EQ(inseritore->copiati, c.copiati) << c.nome;
  EXPECT_EQ(pillola->attuale(), c.messaggio) << c.nome;
  // A protected field leaves no ultima() to look at, so the esito of such a row is not compared.
  if (!c.protetto) {
    ASSERT_TRUE(orc->ultima()) << c.nome;
    EXPECT_EQ(orc->ultima()->esito, c.esito) << c.nome;
  }
  // Without a seen field the entry must also carry a note. The first half of the condition keeps
  // voci[0] from being read when the history is empty.
  if (c.dove == DoveIncollare::nessunCampo) {
    EXPECT_FALSE(storico->voci.empty() || storico->voci[0].note.empty()) << c.nome;
  }
}

// Shared with Bersagli below; the second value is how long the pill keeps the offer up.
const auto recupero = SP(SP::Recupero{"ciao mondo", 8s});
const auto fallito = SP(SP::Errore{"Incolla non riuscito: il testo è nelle ultime dettature"});
using V = std::vector<std::string>;

// Two rows that differ in one value show the rule: with no field seen, senzaCampoArrivato stays
// incollato because the check says true, while senzaCampoNonArrivato becomes soloCopiato with one
// copy and the recovery offer. The message of lanciaProtetto is shorter because a protected
// dictation is not kept, so it cannot be pointed to among the latest ones.
INSTANTIATE_TEST_SUITE_P(Esiti, Consegne,
                         ::testing::Values(CasoConsegna{"incollato",
                                                        EsitoIncolla::incollato,
                                                        false,
                                                        DoveIncollare::campo,
                                                        true,
                                                        false,
                                                        EsitoIncolla::incollato,
                                                        std::nullopt,
                                                        {}},
                                           CasoConsegna{"nonSo",
                                                        EsitoIncolla::incollato,
                                                        false,
                                                        DoveIncollare::nonSo,
                                                        false,
                                                        false,
                                                        EsitoIncolla::incollato,
                                                        std::nullopt,
                                                        {}},
                                           CasoConsegna{"senzaCampoArrivato",
                                                        EsitoIncolla::incollato,
                                                        false,
                                                        DoveIncollare::nessunCampo,
                                                        true,
                                                        false,
                                                        EsitoIncolla::incollato,
                                                        std::nullopt,
                                                        {}},
                                           CasoConsegna{"senzaCampoNonArrivato", EsitoIncolla::incollato, false,
                                                        DoveIncollare::nessunCampo, false, false,
                                                        EsitoIncolla::soloCopiato, recupero, V{"ciao mondo"}},
                                           CasoConsegna{"senzaCampoSenzaVerifica", EsitoIncolla::incollato, false,
                                                        DoveIncollare::nessunCampo, std::nullopt, false,
                                                        EsitoIncolla::soloCopiato, recupero, V{"ciao mondo"}},
                                           CasoConsegna{"soloCopiato",
                                                        EsitoIncolla::soloCopiato,
                                                        false,
                                                        std::nullopt,
                                                        std::nullopt,
                                                        false,
                                                        EsitoIncolla::soloCopiato,
                                                        recupero,
                                                        {}},
                                           CasoConsegna{"nonIncollato",
                                                        EsitoIncolla::nonIncollato,
                                                        false,
                                                        std::nullopt,
                                                        std::nullopt,
                                                        false,
                                                        EsitoIncolla::nonIncollato,
                                                        fallito,
                                                        {}},
                                           CasoConsegna{"lancia",
                                                        EsitoIncolla::incollato,
                                                        true,
                                                        std::nullopt,
                                                        std::nullopt,
                                                        false,
                                                        EsitoIncolla::nonIncollato,
                                                        fallito,
                                                        {}},
                                           CasoConsegna{"lanciaProtetto",
                                                        EsitoIncolla::incollato,
                                                        true,
                                                        std::nullopt,
                                                        std::nullopt,
                                                        true,
                                                        EsitoIncolla::nonIncollato,
                                                        SP(SP::Errore{"Incolla non riuscito"}),
                                                        {}}),
                         [](const auto& info) { return std::string(info.param.nome); });

// A paste the destination judged "nonSo": checked for arrival only where the
// target could not be seen, then copied and offered when the text did not arrive.
struct CasoBersaglio {
  const char* nome;
  IndiziCampo indizi;
  // Decides three expectations together: whether the check runs, whether the recovery is shown and
  // whether the text is copied.
  bool verificato;
};
struct Bersagli : Banco, ::testing::WithParamInterface<CasoBersaglio> {};

TEST_P(Bersagli, ATargetThatCouldNotBeSeenIsCheckedAndTheTextOffered) {
  const auto& c = GetParam();
  crea();
  orc->fornitori.leggiDestinazione = [i = c.indizi]() -> fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>> {
    // The verdict comes from the real decidi(), and the clues travel with it, because the verdict
    // alone does not tell an unseen target from one that was seen and left undecided.
    co_return std::make_pair(decidi(i), i);
  };
  int verifiche = 0;
  orc->fornitori.verificaArrivo = [&](std::string) -> fondamenta::Compito<bool> {
    ++verifiche;
    // Answers that the text did not arrive, so any row that is checked must end with the copy and
    // the offer, and a row that is not checked shows neither.
    co_return false;
  };
  detta();
  amb.avanza(1s);
  EXPECT_EQ(verifiche, c.verificato ? 1 : 0);
  EXPECT_EQ(pillola->attuale(), c.verificato ? std::optional<SP>(recupero) : std::nullopt);
  EXPECT_EQ(inseritore->copiati, c.verificato ? V{"ciao mondo"} : V{});
}

// Starts from a reading that worked and was complete, then lets f change it, so a row states only
// its own clues. f runs last and could also clear the two flags.
IndiziCampo indizi(std::function<void(IndiziCampo&)> f) {
  IndiziCampo i;
  i.accessibilita = i.completa = true;
  f(i);
  return i;
}

// ruoloIlleggibile and campoPassword differ only in ruolo: focus without a role counts as not seen
// and is checked, while the same element with its role is not. An application's bundleID is
// likewise enough to skip the check, even without focus. senzaAccessibilita does not go through
// indizi(), so its flags keep their defaults.
INSTANTIATE_TEST_SUITE_P(Indizi, Bersagli,
                         ::testing::Values(CasoBersaglio{"nullaDavanti", indizi([](IndiziCampo&) {}), true},
                                           CasoBersaglio{"ruoloIlleggibile", indizi([](IndiziCampo& i) {
                                                           i.fuoco = true;
                                                           i.sottoruolo = "AXSecureTextField";
                                                         }),
                                                         true},
                                           CasoBersaglio{"campoPassword", indizi([](IndiziCampo& i) {
                                                           i.fuoco = true;
                                                           i.ruolo = "AXTextField";
                                                           i.sottoruolo = "AXSecureTextField";
                                                         }),
                                                         false},
                                           CasoBersaglio{"senzaFuocoConAppDavanti", indizi([](IndiziCampo& i) {
                                                           i.bundleID = "org.prova.Terminale";
                                                         }),
                                                         false},
                                           CasoBersaglio{"elementoSenzaCampo", indizi([](IndiziCampo& i) {
                                                           i.fuoco = true;
                                                           i.ruolo = "AXGroup";
                                                           i.bundleID = "org.prova.Editor";
                                                         }),
                                                         false},
                                           CasoBersaglio{"senzaAccessibilita", IndiziCampo{}, false}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Banco, TheRecoveryNoticeStays8Seconds) {
  inseritore->esito = EsitoIncolla::soloCopiato;
  crea();
  detta();
  // The paste happens at the release itself, since the substitutes take no time here, so the eight
  // seconds run from there and end on the millisecond tested next.
  amb.avanza(7999ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Recupero{"ciao mondo", 8s}));
  amb.avanza(1ms);
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

TEST_F(Banco, ReturnIsNeverPressedAfterAPasteWhereNoFieldWasSeen) {
  crea();
  orc->impostazioni.comandoInvio = true;
  motore->testi = {"Ciao, invia.", "Ciao, invia."};
  detta();
  amb.avanza(1s);
  // Installed only after the first dictation, so the two identical transcripts differ in nothing
  // but the destination: the first is followed by Return, the second is not. The command is cut
  // from the text in both cases.
  orc->fornitori.leggiDestinazione = []() -> fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>> {
    co_return std::make_pair(DoveIncollare::nessunCampo, IndiziCampo{});
  };
  detta();
  amb.avanza(1s);
  ASSERT_EQ(inseritore->incollati.size(), 2u);
  EXPECT_TRUE(inseritore->incollati[0].poiInvio);
  EXPECT_FALSE(inseritore->incollati[1].poiInvio);
  EXPECT_EQ(inseritore->incollati[0].testo, "Ciao");
  EXPECT_EQ(storico->voci[0].grezzo, "Ciao, invia.");
}

TEST_F(Banco, SuspendingWhileTheDeliveryWaitsForTheKeyCancelsItWithoutTrace) {
  catena->ritardo = 500ms;
  crea();
  detta();
  // The key goes down again before the chain's 500 ms are over, so the finished text finds it held
  // and has to wait. It is never released in this test: only the suspension can end the wait, and
  // it must also discard the second recording.
  premi(E::giu());
  amb.avanza(1s);  // the first dictation waits for the release
  EXPECT_TRUE(inseritore->incollati.empty());
  orc->impostaSospesa(true);
  amb.avanza(5s);
  EXPECT_TRUE(inseritore->incollati.empty());
  EXPECT_TRUE(storico->voci.empty());
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

}  // namespace
}  // namespace nucleo::prova

namespace nucleo::prova {
namespace {

// The pasted text fits the text around the cursor, and a list goes to a rich-text
// application with its HTML form.
TEST_F(Banco, ThePasteFitsTheCursorAndCarriesTheHTMLOfAList) {
  contesto->foto.dettatura.testoPrima = "Ho detto";
  // Replaces the space set by Banco's constructor: with nothing known after the cursor, the pasted
  // text gets a trailing space of its own.
  contesto->foto.dettatura.testoDopo = std::nullopt;
  catena->trasforma = [](const std::string&) { return std::string("Ciao mondo."); };
  crea();
  detta();
  amb.avanza(5s);
  // Clears the whole snapshot, so the text before the cursor from the first dictation cannot alter
  // the second.
  contesto->foto.dettatura = {};
  contesto->foto.dettatura.bundleID = "com.apple.Notes";
  catena->trasforma = [](const std::string&) { return std::string("Spesa:\n- latte"); };
  detta();
  amb.avanza(5s);
  ASSERT_EQ(inseritore->incollati.size(), 2u);
  // After "Ho detto" the sentence continues, so "Ciao mondo." gets a space in front and a small
  // first letter.
  EXPECT_EQ(inseritore->incollati[0], (cervello::DaIncollare{" ciao mondo. ", std::nullopt, false}));
  // The plain text keeps its line break and dash beside the HTML form.
  EXPECT_EQ(inseritore->incollati[1].testo, "Spesa:\n- latte");
  EXPECT_EQ(inseritore->incollati[1].html, "<meta charset=\"utf-8\"><p>Spesa:</p><ul><li>latte</li></ul>");
}

}  // namespace
}  // namespace nucleo::prova

namespace nucleo::prova {
namespace {

// The paste target is probed while the transcript is being made, so the delivery
// does not wait for it; a probe older than a second when the delivery starts (a
// slow formatter) is taken again.
struct CasoSonda {
  const char* nome;
  Durata trascrizione, formattazione;
  // How many times the destination is read: 1 when the first answer is still good at delivery, 2
  // when it has to be taken again.
  std::size_t sonde;
};

// The bases are written public because a class inherits privately by default, and GoogleTest needs
// to reach the fixture through them.
class SondaDuranteLaTrascrizione : public Banco, public ::testing::WithParamInterface<CasoSonda> {};

TEST_P(SondaDuranteLaTrascrizione, TheTargetIsProbedBeforeTheTranscriptIsIn) {
  const auto& c = GetParam();
  crea();
  std::vector<fondamenta::Istante> sonde;
  orc->fornitori.leggiDestinazione = [&sonde]() -> fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>> {
    sonde.push_back(fondamenta::orologio().adesso());
    (void)co_await fondamenta::dormi(20ms);
    co_return std::make_pair(DoveIncollare::campo, IndiziCampo{});
  };
  motore->ritardo = c.trascrizione;
  catena->ritardo = c.formattazione;
  detta();
  // detta() returns at the instant of the release, so this is the zero from which the
  // transcription and formatting delays are counted.
  const auto rilascio = fondamenta::orologio().adesso();
  amb.avanza(5s);
  ASSERT_EQ(incollati(), std::vector<std::string>{"ciao mondo"});
  // An ASSERT, so front() and back() below are not called on an empty list.
  ASSERT_EQ(sonde.size(), c.sonde);
  EXPECT_LT(sonde.front(), rilascio + c.trascrizione);
  if (c.sonde == 2) {
    // The second reading has to come when the delivery starts, after transcription and formatting;
    // an earlier one could already be old again.
    EXPECT_GE(sonde.back(), rilascio + c.trascrizione + c.formattazione);
  }
}

// Transcription and formatting add up to 300 + 700 = 1000 ms in the second row, where the first
// reading still serves, and to 1001 ms in the third, where it is repeated. Changing either delay
// moves the row off the limit it tests.
INSTANTIATE_TEST_SUITE_P(Casi, SondaDuranteLaTrascrizione,
                         ::testing::Values(CasoSonda{"WhileTranscribing", 300ms, 0ms, 1},
                                           CasoSonda{"StillFreshAtOneSecond", 300ms, 700ms, 1},
                                           CasoSonda{"StaleJustPastOneSecond", 300ms, 701ms, 2}),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace nucleo::prova
