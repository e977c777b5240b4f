/*
 * Checks the rules that turn a raw dictation into finished text without a model, and the steps
 * around a model. applica runs the whole chain; preparaPerModello does the pass before a model and
 * returns the text with a flag; pulisciUscita tidies what a model wrote, using the raw dictation
 * and the glossary. The corpus sends realistic dictations through applica, then very large inputs
 * through several of the functions. The last test reaches the same rules through the asynchronous
 * formatter.
 */
#include "Cervello/Formattazione/Regole.hpp"

#include <gtest/gtest.h>

#include "Cervello/Formattazione/FormattatoreSoleRegole.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"

namespace cervello::Regole {
namespace {

VoceGlossario voce(std::string termine) {
  VoceGlossario v;
  v.termine = std::move(termine);
  return v;
}

// A filler goes together with its comma, and a stretched "eeeh" is one too, but a plain "eh"
// before "sì" is kept. Blank input gives an empty string.
TEST(Applica, RiempitiviEComandi) {
  EXPECT_EQ(applica("ehm allora punto interrogativo ok", {}), "Allora? Ok");
  EXPECT_EQ(applica("  \n\t ", {}), "");
  EXPECT_EQ(applica("", {}, ModoDettatura::punteggiatura), "");
  EXPECT_EQ(applica("uhm, eh sì eeeh va bene mmm", {}), "Eh sì va bene");
}

// The word "punto" becomes a sign only in the punctuation mode; in the normal mode it stays a
// word.
TEST(Applica, ModoPunteggiatura) {
  EXPECT_EQ(applica("ciao a tutti punto", {}, ModoDettatura::punteggiatura), "Ciao a tutti.");
  EXPECT_EQ(applica("ciao a tutti punto", {}, ModoDettatura::normale), "Ciao a tutti punto");
  // The dictated line break ends the text, so the final trimming removes it.
  EXPECT_EQ(applica("ciao a tutti a capo", {}, ModoDettatura::punteggiatura), "Ciao a tutti");
}

// In normal mode applica leaves English commands as words, yet still carries out the Italian ones
// when the language is English.
TEST(Applica, IngleseFuoriDalModoPunteggiatura) {
  EXPECT_EQ(applica("please send the report question mark", {}, ModoDettatura::normale, LinguaDettatura::en),
            "Please send the report question mark");
  EXPECT_EQ(applica("really punto interrogativo", {}, ModoDettatura::normale, LinguaDettatura::en), "Really?");
}

TEST(PreparaPerModello, CasiDelPrepasso) {
  // A snippet is found even though its key differs from the dictation in capitals, spacing and the
  // exclamation mark. Its value comes back as written, line break included.
  const std::map<std::string, std::string> snippet{{"La mia firma!", "Mario Rossi\nCEO"}};
  EXPECT_EQ(preparaPerModello(" \n  \r\n", snippet, LinguaDettatura::it, ModoDettatura::normale),
            (Preparato{"", true}));
  EXPECT_EQ(preparaPerModello("la  mia firma", snippet, LinguaDettatura::it, ModoDettatura::punteggiatura),
            (Preparato{"Mario Rossi\nCEO", true}));
  EXPECT_EQ(preparaPerModello("va bene punto interrogativo", snippet, LinguaDettatura::it, ModoDettatura::normale),
            (Preparato{"va bene?", true}));
  // The flag is false here, where nothing was replaced. It is true above for blank text, for a
  // snippet and for the short question.
  EXPECT_EQ(preparaPerModello("va bene grazie mille a tutti voi", {}, LinguaDettatura::it, ModoDettatura::normale),
            (Preparato{"va bene grazie mille a tutti voi", false}));
  // Unlike applica, this pass does carry out English commands in normal mode.
  EXPECT_EQ(
      preparaPerModello("hello new line how are you question mark", {}, LinguaDettatura::en, ModoDettatura::normale),
      (Preparato{"hello\nHow are you?", true}));
  // A sign was written here too, but the flag stays false, so a replacement alone does not set it.
  EXPECT_EQ(preparaPerModello("uno due tre quattro due punti", {}, LinguaDettatura::it, ModoDettatura::punteggiatura),
            (Preparato{"uno due tre quattro:", false}));
}

TEST(PunteggiaturaDettata, PuntiScrittiDalRiconoscitore) {
  // The recogniser has already written "punto" as a dot, which leaves the rest of the command
  // behind it. Dot and remainder are read together, so ". e virgola" gives a semicolon and ".
  // interrogativo" a question mark.
  const EsitoComandi r = punteggiaturaDettata("ciao. e virgola come stai", LinguaDettatura::it);
  EXPECT_EQ(r.testo, "ciao; come stai");
  EXPECT_EQ(r.segni.segni, std::vector<std::string>{";"});
  EXPECT_EQ(punteggiaturaDettata("bene. interrogativo", LinguaDettatura::it).testo, "bene?");
  // A space is added after a dot stuck to a capital letter, except inside a web address.
  EXPECT_EQ(punteggiaturaDettata("casa.Domani vado", LinguaDettatura::it).testo, "casa. Domani vado");
  EXPECT_EQ(punteggiaturaDettata("www.casa.Domani vado", LinguaDettatura::it).testo, "www.casa.Domani vado");
  EXPECT_EQ(punteggiaturaDettata("ciao. di domanda poi", LinguaDettatura::it).testo, "ciao. di domanda poi");
}

// An article in front makes the phrase a mention. The comma before a line break is kept, and the
// word after a break starts with a capital.
TEST(ComandiInglesi, Frasi) {
  EXPECT_EQ(comandiInglesi("the question mark is here"), "the question mark is here");
  EXPECT_EQ(comandiInglesi("wait, new line ok"), "wait,\nOk");
  EXPECT_EQ(comandiInglesi("see open parenthesis below close parenthesis now"), "see (below) now");
  EXPECT_EQ(comandiInglesi("stop exclamation point new paragraph next"), "stop!\n\nNext");
}

TEST(PulisciUscita, PuntoFinaleTenutoSuRichiesta) {
  // The last argument keeps the final dot whatever the raw text says. When it is false, this short
  // text loses the dot unless the dictation ended with one too.
  EXPECT_EQ(pulisciUscita("Ok grazie.", "ok grazie", {}, true), "Ok grazie.");
  EXPECT_EQ(pulisciUscita("Ok grazie.", "ok grazie", {}, false), "Ok grazie");
  EXPECT_EQ(pulisciUscita("Ok grazie.", "ok grazie.", {}, false), "Ok grazie.");
  // CRLF becomes a plain line break, the glossary corrects the spelling and the space before the
  // dot closes. The dot stays even though the raw text has none.
  EXPECT_EQ(pulisciUscita("Usa supabase\r\nper il login .", "usa supa base", {voce("Supabase")}, false),
            "Usa Supabase\nper il login.");
}

// Realistic dictations end to end through the rules only.
TEST(Corpus, DettatiRealistici) {
  struct Caso {
    std::string_view dettato;
    ModoDettatura modo;
    LinguaDettatura lingua;
    std::string_view atteso;
  };
  using M = ModoDettatura;
  using L = LinguaDettatura;
  // One glossary serves all the rows, so a row without these terms also shows that it changes
  // nothing there.
  const std::vector<VoceGlossario> glossario{voce("Mario Rossi"), voce("Supabase")};
  // Each row crosses several rules at once. In the third, "2 punto 1" gives 2.1, "note punto txt"
  // gives note.txt and the last "punto" ends the sentence. Addresses and code in backquotes pass
  // unchanged, the prompt mode leaves "new line" as words, and an invalid UTF-8 byte becomes
  // U+FFFD instead of stopping the work.
  const Caso casi[] = {
      {"allora ehm domani mattina alle nove devo chiamare mario rossi per il preventivo punto interrogativo poi "
       "scrivo a giulia.bianchi@esempio.it e le mando la relazione nuova riga grazie mille a tutti",
       M::normale, L::it,
       "Allora domani mattina alle nove devo chiamare Mario Rossi per il preventivo? Poi scrivo a "
       "giulia.bianchi@esempio.it e le mando la relazione\nGrazie mille a tutti."},
      {"la spesa due punti a capo trattino latte a capo trattino uova a capo trattino pane", M::punteggiatura, L::it,
       "La spesa:\n- Latte\n- Uova\n- Pane"},
      {"la versione 2 punto 1 è nel file note punto txt punto", M::punteggiatura, L::it,
       "La versione 2.1 è nel file note.txt."},
      {"apri il file `config.yaml` e vai su https://esempio.it/docs  poi dimmi se funziona punto interrogativo",
       M::normale, L::it, "Apri il file `config.yaml` e vai su https://esempio.it/docs poi dimmi se funziona?"},
      {"dear team comma new paragraph the build is green period thanks exclamation mark", M::punteggiatura, L::en,
       "Dear team,\n\nThe build is green. Thanks!"},
      {"l' azienda dice che nè io nè te possiamo venire perchè piove", M::normale, L::it,
       "L'azienda dice che né io né te possiamo venire perché piove."},
      {"per andare a capo premi il tasto punto e virgola", M::normale, L::it,
       "Per andare a capo premi il tasto punto e virgola."},
      {"il login con supabase non va apri parentesi errore 401 chiudi parentesi e non so perché", M::normale, L::it,
       "Il login con Supabase non va (errore 401) e non so perché."},
      {"please check the logs new line then restart the service and tell me the result", M::prompt, L::en,
       "Please check the logs new line then restart the service and tell me the result."},
      {"ciao \xff mondo", M::normale, L::it, "Ciao \uFFFD mondo"},
  };
  for (const Caso& c : casi) EXPECT_EQ(applica(c.dettato, glossario, c.modo, c.lingua), c.atteso) << c.dettato;
}

TEST(Corpus, TestoEnormeFinisce) {
  // The text grows just past 1,048,576 bytes, dense with commands, fillers and addresses.
  std::string grande;
  while (grande.size() < (1u << 20)) grande += "allora punto interrogativo ehm scrivi a mario.rossi@esempio.it ";
  const std::string r = applica(grande, {voce("Mario Rossi")});
  // Fillers and command words shrink the text, but losing half of it would mean that content went
  // missing.
  EXPECT_GT(r.size(), grande.size() / 2);
  const std::string p = applica(grande, {}, ModoDettatura::punteggiatura);
  EXPECT_FALSE(p.empty());
}

// Long runs of white space must not be rescanned from each of their characters.
TEST(Corpus, LungheSequenzeDiSpazi) {
  // Rescanning a run of 200,000 from each of its characters would take about 20 billion steps,
  // enough to stall the test. The breaks themselves must all survive; comandiInglesi also
  // capitalises the word after them, while punteggiaturaDettata leaves it alone.
  const std::string righe(200000, '\n');
  EXPECT_EQ(comandiInglesi("ciao" + righe + "mondo"), "ciao" + righe + "Mondo");
  EXPECT_EQ(punteggiaturaDettata("ciao" + righe + "mondo", LinguaDettatura::it).testo, "ciao" + righe + "mondo");
  // Here the whole run goes, because no space may stand before a comma.
  EXPECT_EQ(rifinisci("ciao" + std::string(200000, ' ') + ", mondo )"), "ciao, mondo)");
  // A model's output ending in blanks, or in a note after many line breaks.
  EXPECT_EQ(pulisciUscita("Ciao" + std::string(200000, ' ') + "x", "ciao x", {}, false), "Ciao x");
  EXPECT_FALSE(pulisciUscita("Ciao" + righe + "nota: x", "ciao", {}, false).empty());
}

TEST(FormattatoreSoleRegole, ApplicaLeRegoleDellaRichiesta) {
  // Declared first, so it is destroyed last, after the task and the formatter.
  fondamenta::prova::Ambiente amb;
  auto f = std::make_shared<FormattatoreSoleRegole>();
  EXPECT_EQ(f->motore(), "regole");
  EXPECT_EQ(f->motore(), FormattatoreSoleRegole::nome);
  RichiestaFormattazione r;
  r.grezzo = "ciao a tutti punto";
  r.contesto.modo = ModoDettatura::punteggiatura;
  auto m = fondamenta::avvia(fondamenta::principale(),
                             [f, r]() -> fondamenta::Compito<std::string> { co_return co_await f->formatta(r); });
  // The same words give the same result as applica in punctuation mode, which shows that the mode
  // in the request's context reaches the rules.
  EXPECT_EQ(amb.completa(m), "Ciao a tutti.");
}

}  // namespace
}  // namespace cervello::Regole
