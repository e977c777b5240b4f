// The dictation snapshot: what it reads, what it leaves alone, and its cap.
#include "Banco.hpp"

#include "Fondamenta/Registro.hpp"

namespace nucleo::prova {
namespace {

using Foto = BancoContesto;

// A count of zero or less never enters the loop and gives the empty string.
std::string ripeti(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST_F(Foto, WithoutPermissionOnlyTheApplicationIsKnownAndNothingIsAsked) {
  campo("ciao", 4, 0);
  // Withdrawn after the field is prepared: there is text to read, so the empty call list below
  // shows that the missing permission stopped the reads, not a missing focus.
  ax->fidata_ = false;
  auto f = foto();
  EXPECT_EQ(f.dettatura.bundleID, "org.prova.Note");
  EXPECT_EQ(f.nomeApp, "Note");
  EXPECT_EQ(f.pid, 100);
  EXPECT_FALSE(f.accessibilita);
  // Complete although no field was read: the flag says that the cap did not cut the gathering, not
  // that something was found.
  EXPECT_TRUE(f.completa);
  EXPECT_EQ(f.ruolo, std::nullopt);
  EXPECT_EQ(f.dettatura.testoPrima, std::nullopt);
  EXPECT_TRUE(ax->chiamate.empty());
}

TEST_F(Foto, NoApplicationAndNoFocusGiveTheEmptySnapshotComplete) {
  auto f = foto();
  // A default snapshot with just two flags raised is compared whole, so a value filled in without
  // an application or a focus shows up as a difference.
  FotoContesto atteso;
  atteso.accessibilita = true;
  atteso.completa = true;
  EXPECT_EQ(f, atteso);
  EXPECT_EQ(ax->attesa, 200ms);
}

TEST_F(Foto, ReadsTheFieldTheWindowAndTheTextAroundTheCursor) {
  // Offset 11 falls just after the comma, so the blank that follows opens the text after the
  // cursor and is not trimmed.
  campo("Cara Marta, ti scrivo", 11, 0);
  auto f = foto();
  EXPECT_TRUE(f.accessibilita);
  EXPECT_TRUE(f.completa);
  // No call has been given a cost here, so the reported time is exactly zero; the tests that set
  // ax->costo build on this.
  EXPECT_EQ(f.millisecondi, 0);
  EXPECT_EQ(f.ruolo, "AXTextArea");
  EXPECT_EQ(f.modificabile, true);
  EXPECT_EQ(f.dettatura.titoloFinestra, "Lettera a Marta — Note");
  // The screen words take the title without its " — Note" ending, while titoloFinestra keeps it
  // whole.
  EXPECT_EQ(f.dettatura.paroleSchermo, (std::vector<std::string>{"Lettera a Marta"}));
  EXPECT_EQ(f.dettatura.campoProtetto, false);
  EXPECT_EQ(f.dettatura.lunghezzaSelezione, 0);
  EXPECT_EQ(f.dettatura.testoPrima, "Cara Marta,");
  // A bare cursor has length 0 but no selected text: absent, not an empty string.
  EXPECT_EQ(f.dettatura.selezione, std::nullopt);
  EXPECT_EQ(f.dettatura.testoDopo, " ti scrivo");
}

TEST_F(Foto, CursorAtTheStartGivesAnEmptyTextBeforeAndAtMost500UnitsAfter) {
  campo(ripeti("a", 700), 0, 0);
  auto f = foto();
  // Empty and not absent: the text was read and nothing stands before the cursor. An absent value
  // means that it was not read.
  EXPECT_EQ(f.dettatura.testoPrima, "");
  EXPECT_EQ(f.dettatura.testoDopo, ripeti("a", 500));
}

TEST_F(Foto, ASurrogatePairAtTheVeryStartCountsAsTwoUnits) {
  // Offsets count UTF-16 units: the emoji takes units 0 and 1, so start 2 with length 1 selects
  // "a". Counted in code points, the same numbers would select "b".
  campo("\U0001F600abc", 2, 1);
  auto f = foto();
  EXPECT_EQ(f.dettatura.testoPrima, "\U0001F600");
  EXPECT_EQ(f.dettatura.selezione, "a");
  EXPECT_EQ(f.dettatura.testoDopo, "bc");
}

TEST_F(Foto, ALongSelectionKeepsItsTwoEndsAroundTheEllipsis) {
  // Ten units come before the selection, which then spans 248 + 9504 + 248 = 10000 units up to the
  // end of the text.
  campo(ripeti("x", 10) + ripeti("b", 248) + ripeti("m", 9504) + ripeti("e", 248), 10, 10000);
  auto f = foto();
  EXPECT_EQ(f.dettatura.lunghezzaSelezione, 10000);
  // Each end keeps 248 units and the joiner adds 3, so 499 remain out of 10000. The length above
  // still tells the real size of the selection.
  EXPECT_EQ(f.dettatura.selezione, ripeti("b", 248) + " \u2026 " + ripeti("e", 248));
  EXPECT_EQ(f.dettatura.testoPrima, ripeti("x", 10));
  EXPECT_EQ(f.dettatura.testoDopo, "");
}

TEST_F(Foto, APasswordFieldGivesItsRolesAndNothingElse) {
  auto c = campo("segreta", 3, 0);
  c->ruolo = "AXTextField";
  // The subrole is what marks the field as secret; AXTextField alone is the role of an ordinary
  // field too.
  c->sottoruolo = "AXSecureTextField";
  auto f = foto();
  EXPECT_TRUE(f.dettatura.campoProtetto);
  EXPECT_EQ(f.ruolo, "AXTextField");
  EXPECT_EQ(f.sottoruolo, "AXSecureTextField");
  EXPECT_EQ(f.modificabile, std::nullopt);
  EXPECT_EQ(f.dettatura.lunghezzaSelezione, std::nullopt);
  EXPECT_EQ(f.dettatura.testoPrima, std::nullopt);
  EXPECT_EQ(f.dettatura.testoDopo, std::nullopt);
  // Absent text alone would not prove that the secret was left unread, so the calls are counted.
  // Role and subrole have to be read before these four, and a protected subrole has to end the
  // reading there.
  for (auto chiamata : {"valoreScrivibile", "intervalloSelezionato", "valore", "testoPerIntervallo"})
    EXPECT_EQ(ax->conta(chiamata), 0) << chiamata;
}

TEST_F(Foto, AFieldWithoutPiecesIsCutFromItsWholeValue) {
  auto c = campo("prima dopo", 5, 0);
  // The text then has to come from the whole value, cut at the selection's start: offset 5 gives
  // the same two sides that reading by range would.
  c->senzaPezzi = true;
  auto f = foto();
  EXPECT_EQ(f.dettatura.testoPrima, "prima");
  EXPECT_EQ(f.dettatura.testoDopo, " dopo");
}

TEST_F(Foto, TheCapHandsBackWhatWasGatheredAndTheGatheringStops) {
  campo("testo", 5, 0);
  ax->costo["valoreScrivibile"] = 400ms;
  auto f = foto();
  EXPECT_FALSE(f.completa);
  // The cap's time, not the 400 ms of the slow call: the snapshot is handed back without waiting
  // for that call to end.
  EXPECT_EQ(f.millisecondi, 300);
  EXPECT_EQ(f.ruolo, "AXTextArea");  // read before the cap
  EXPECT_EQ(f.modificabile, std::nullopt);
  EXPECT_EQ(f.dettatura.lunghezzaSelezione, std::nullopt);
  EXPECT_EQ(ax->conta("intervalloSelezionato"), 0);
}

// Past the cap nothing more is asked, whichever read ran over it. What is read
// late would be dropped anyway (the snapshot is handed back), so only the calls
// tell: each one may block up to the messaging time-out.
TEST_F(Foto, PastTheCapNoFurtherReadIsAskedAtAnyStep) {
  // What the bench must lack for a row's second call to be the next step: nothing, a directly
  // known focus, or the element's own window.
  enum class Campo { intero, senzaFuoco, senzaFinestra };
  // Each row makes `lento` overrun the cap and counts the calls of `poi`, a read that comes after
  // it. The first eight rows chain, and so spell out the order of reading from the pid to the text
  // by range. A read added to that order needs a row of its own to be covered.
  const struct {
    const char* lento;
    const char* poi;
    int volte;  // how many times `poi` may still have been asked
    Campo campo;
  } casi[] = {
      {"pid", "finestra", 0, Campo::intero},
      {"finestra", "titolo", 0, Campo::intero},
      {"titolo", "ruolo", 0, Campo::intero},
      {"ruolo", "sottoruolo", 0, Campo::intero},
      {"sottoruolo", "valoreScrivibile", 0, Campo::intero},
      {"valoreScrivibile", "intervalloSelezionato", 0, Campo::intero},
      {"intervalloSelezionato", "numeroCaratteri", 0, Campo::intero},
      {"numeroCaratteri", "testoPerIntervallo", 0, Campo::intero},
      {"testoPerIntervallo", "testoPerIntervallo", 1, Campo::intero},
      {"testoPerIntervallo", "valore", 0, Campo::intero},
      {"elementoAFuoco", "elementoAFuocoDi", 0, Campo::senzaFuoco},
      {"finestra", "finestraAttivaDi", 0, Campo::senzaFinestra},
  };
  for (const auto& c : casi) {
    const std::string quale = std::string(c.lento) + " -> " + c.poi;
    // The rows share one bench: a cost left from the row before would cut the snapshot at the
    // wrong read, and its calls would be counted again.
    ax->chiamate.clear();
    ax->costo.clear();
    auto nodo = campo("testo", 2, 0);  // two pieces of text around the cursor
    if (c.campo == Campo::senzaFuoco) {
      // The element stays reachable through process 100, so a lookup by process would find it; a
      // count of zero is then due to the cap.
      ax->fuoco = nullptr;
      ax->fuocoDi[100] = nodo;
    }
    // An element without a window sends the snapshot on to ask for the application's active
    // window, the call this row expects to be left out.
    if (c.campo == Campo::senzaFinestra) nodo->finestra = nullptr;
    ax->costo[c.lento] = 400ms;
    const auto f = foto();
    EXPECT_FALSE(f.completa) << quale;
    // Where testoPerIntervallo follows itself the one call allowed is the slow one; the piece for
    // the other side of the cursor must not be asked.
    EXPECT_EQ(ax->conta(c.poi), c.volte) << quale;
  }
}

TEST_F(Foto, ACapJustAfterTheLastReadLetsTheSnapshotComplete) {
  campo("testo", 2, 0);
  ax->costo["testoPerIntervallo"] = 149ms;  // two pieces: 298 ms in all
  auto f = foto();
  EXPECT_TRUE(f.completa);
  // Two milliseconds short of the 300 ms cap: no margin is held back from the last read.
  EXPECT_EQ(f.millisecondi, 298);
  EXPECT_EQ(f.dettatura.testoPrima, "te");
  EXPECT_EQ(f.dettatura.testoDopo, "sto");
}

// The focused element followed belongs to another program (pid 200) than the
// window in front. A window that names its process is the target: the element is
// not its, the application in front is described and its tree woken. One that
// names none may have the focus in another process (a panel, an input method):
// the snapshot describes the element's owner and wakes its tree.
TEST_F(Foto, TheWindowInFrontIsDescribedAndWokenOrWithoutItsProcessTheElementsOwner) {
  const struct {
    std::int32_t pidDavanti;
    const char* app;
    const char* programma;
    std::optional<std::int32_t> pid;
    // Absent where the window names its process: nothing read from the foreign element may mix
    // with the description of the application in front.
    std::optional<std::string> ruolo;
    const char* svegliato;
    const char* nonSvegliato;
  } casi[] = {
      {100, "com.google.Chrome", "chromium", 100, std::nullopt, "com.google.Chrome", "com.brave.Browser"},
      {0, "com.brave.Browser", "brave-browser", 200, "AXTextArea", "com.brave.Browser", nullptr},
  };
  for (const auto& caso : casi) {
    auto c = campo("x", 0, 0);
    // The element moves to process 200 while the window in front has pid 100 or 0; the two rows
    // turn on this mismatch.
    c->pid = 200;
    davanti->bundleID = "com.google.Chrome";
    davanti->programma = "chromium";
    davanti->pid = caso.pidDavanti;
    // The owner must be known by its pid, or the second row could not turn process 200 into an
    // application to describe.
    processi[200] = AppAttiva{
        .bundleID = "com.brave.Browser", .programma = "brave-browser", .nome = "Pannello", .pid = 200, .percorso = {}};
    // Built anew for each row, so that what one row woke does not carry over to the next.
    albero = std::make_shared<AlberoAX>(ax, 4242);
    contesto = std::make_shared<Contesto>(ax, contesto->app(), albero);
    albero->impostaAttivo(true);
    auto memoria = std::make_shared<fondamenta::MemoriaRegistro>();
    // Waking a tree is observed through its log line, so the log goes to memory and the earlier
    // destination is kept to be put back.
    auto prima = fondamenta::installaDestinazioneRegistro(memoria);
    auto f = foto();
    // Runs before the earlier destination returns, so that a wake-up still pending after the
    // snapshot is logged into `memoria` too.
    amb.eseguiFinoAQuiete();
    fondamenta::installaDestinazioneRegistro(prima);
    const std::string quale = "davanti pid " + std::to_string(caso.pidDavanti);
    EXPECT_EQ(f.dettatura.bundleID, caso.app) << quale;
    EXPECT_EQ(f.dettatura.programma, caso.programma) << quale;
    EXPECT_EQ(f.pid, caso.pid) << quale;
    EXPECT_EQ(f.ruolo, caso.ruolo) << quale;
    EXPECT_TRUE(memoria->contiene(std::string("albero AX di ") + caso.svegliato + " svegliato")) << quale;
    // The second row names no other tree, and a null pointer must not reach the string
    // concatenation.
    if (caso.nonSvegliato)
      EXPECT_FALSE(memoria->contiene(std::string("albero AX di ") + caso.nonSvegliato + " svegliato")) << quale;
  }
}

struct Arrivo : BancoContesto {
  bool verifica(const std::string& incollato) {
    // The text is copied into the closure and so lives as long as the closure does, whatever
    // becomes of the caller's argument.
    return esegui<bool>([this, incollato] { return contesto->verificaArrivo(incollato); });
  }
};

TEST_F(Arrivo, LooksForTheLast24NonBlankCharactersBeforeTheCursor) {
  // With 100 letters, substr(76) is the last 24 and substr(77) the last 23. After "xx" the first
  // is found whole; the second has an x where the g at index 76 should be.
  const std::string cento = ripeti("abcdefghij", 10);
  struct Caso {
    std::string prima, incollato;
    bool atteso;
  };
  // In the last row the pasted text is all blanks: no character is left to look for, and that
  // counts as no arrival rather than as a match.
  for (const auto& [prima, incollato, atteso] : std::vector<Caso>{
           {"Ciao Marta, ecco il testo.", "ecco il testo.", true},
           {"Ciao Marta, ecco il Testo.", "ecco il testo.", false},  // exact comparison
           {"ecco\nil   testo.", "ecco il testo.", true},            // only blanks differ
           {"xx" + cento.substr(76), cento, true},                   // only the last 24 count
           {"xx" + cento.substr(77), cento, false},
           {"qualcosa", " \n\t ", false},
       }) {
    // Puts the cursor at the end of the text, counted in UTF-16 units and not in UTF-8 bytes.
    campo(prima, static_cast<std::int64_t>(fondamenta::testo::aUnicodeString(prima).length()), 0);
    EXPECT_EQ(verifica(incollato), atteso) << prima << " / " << incollato;
  }
}

TEST_F(Arrivo, AFieldWithoutReadableTextBeforeTheCursorIsNoArrival) {
  auto c = campo("ecco", 4, 0);
  // The field does hold the text, but without a selection there is no cursor to look before, and
  // the whole value is not searched instead.
  c->selezione.reset();
  EXPECT_FALSE(verifica("ecco"));
}

}  // namespace
}  // namespace nucleo::prova

namespace nucleo::prova {
namespace {

TEST_F(Foto, AProbeRunsOffTheCallersExecutorAndAThrowReachesTheCaller) {
  bool suSfondo = false;
  auto n = esegui<int>([&suSfondo] {
    // The probe has to leave the executor that asked for it, or a blocking read would hold up that
    // loop.
    return Contesto::suUnaCoda<int>([&suSfondo] {
      suSfondo = fondamenta::sfondo().corrente() && !fondamenta::principale().corrente();
      return 7;
    });
  });
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(suSfondo);
  // The exception starts on the background executor and has to come back through both closures
  // with its type kept, not be lost there.
  EXPECT_THROW(
      esegui<int>([] { return Contesto::suUnaCoda<int>([]() -> int { throw std::runtime_error("guasto"); }); }),
      std::runtime_error);
}

}  // namespace
}  // namespace nucleo::prova
