// Retrying a stored dictation with the other engine, on the virtual clock with a
// scripted engine and chain.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Storico/Riprova.hpp"
#include "sostituti/Nucleo/CatenaProva.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"

using namespace nucleo;
using namespace std::chrono_literals;
namespace R = nucleo::Riprova;

namespace {

VoceStorico voce(std::string motore, cervello::ModoDettatura modo = cervello::ModoDettatura::normale,
                 std::vector<std::string> ripieghi = {}) {
  VoceStorico v;
  v.id = 7;
  v.data = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  v.app = "net.whatsapp.WhatsApp";
  v.grezzo = "vecchio";
  v.finale = "Vecchio.";
  v.motoreTrascrizione = std::move(motore);
  v.motoreFormattazione = "regole";
  v.ripieghi = std::move(ripieghi);
  v.note = {"una nota vecchia"};
  v.tempi.audio = 75;
  v.esito = EsitoIncolla::soloCopiato;
  v.fileAudio = "7.wav";
  v.modo = modo;
  return v;
}

struct RiprovaT : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<prova::MotoreProva> motore = std::make_shared<prova::MotoreProva>();
  std::shared_ptr<prova::CatenaProva> catena = std::make_shared<prova::CatenaProva>();

  fondamenta::Maniglia<VoceStorico> avvia(VoceStorico v, std::optional<std::vector<float>> campioni,
                                          std::map<cervello::Stile::Gruppo, cervello::Stile> stili = {}) {
    return fondamenta::avvia(fondamenta::principale(),
                             [v, campioni, m = motore, c = catena, stili]() -> fondamenta::Compito<VoceStorico> {
                               auto e = R::esegui(v, campioni, m, c, {cervello::VoceGlossario{"Anna"}},
                                                  cervello::LinguaDettatura::en, true, stili);
                               co_return co_await std::move(e);
                             });
  }
  // The error a retry ends with.
  std::optional<R::Errore> errore(VoceStorico v, std::optional<std::vector<float>> campioni) {
    auto m = avvia(std::move(v), std::move(campioni));
    try {
      amb.completa(m);
    } catch (const R::Errore& e) {
      return e;
    }
    return std::nullopt;
  }
};

}  // namespace

TEST_F(RiprovaT, TheOtherEngineIsChosenByTheStoredLabel) {
  auto helper = std::make_shared<prova::MotoreProva>();
  auto apple = std::make_shared<prova::MotoreProva>();
  MotoriRiprova entrambi{helper, apple}, soloHelper{helper, nullptr}, soloApple{nullptr, apple};
  EXPECT_EQ(R::altroMotore("apple-transcriber", entrambi)->quale, R::Quale::helper);
  EXPECT_EQ(R::altroMotore("apple-transcriber", entrambi)->motore, helper);
  EXPECT_EQ(R::altroMotore("mlx-whisper", entrambi)->quale, R::Quale::apple);
  EXPECT_EQ(R::altroMotore("regole", entrambi)->motore, apple);
  EXPECT_FALSE(R::altroMotore("apple-transcriber", soloApple));
  EXPECT_FALSE(R::altroMotore("mlx-whisper", soloHelper));
  EXPECT_FALSE(R::altroMotore("Apple-transcriber", soloHelper)) << "the prefix is compared exactly";

  EXPECT_TRUE(R::sePuo(voce("x")));
  EXPECT_FALSE(R::sePuo(voce("x", cervello::ModoDettatura::prompt, {"formattatore: valida"})));
  EXPECT_TRUE(R::sePuo(voce("x", cervello::ModoDettatura::prompt, {"altro", "prompt: scritto"})));
  EXPECT_EQ(R::righePrompt(voce("x", cervello::ModoDettatura::prompt, {"prompt: a", "b", "prompt: c"})),
            (std::vector<std::string>{"prompt: a", "prompt: c"}));

  EXPECT_FALSE(R::lunga(R::Quale::helper, 60));
  EXPECT_TRUE(R::lunga(R::Quale::helper, 60.001));
  EXPECT_FALSE(R::lunga(R::Quale::apple, 600));
}

TEST_F(RiprovaT, ARetryRewritesTheTextsEnginesAndNotesAndKeepsTheRest) {
  motore->testo = "  ciao Anna, ci vediamo dopo  \n";
  motore->note = {"silenzio tolto: 0,4 s"};
  catena->motore = "anthropic";
  catena->ripieghi = {"principale: tempo scaduto"};
  catena->trasforma = [](const std::string&) { return "Ciao Anna, ci vediamo dopo."; };
  auto v = voce("apple-transcriber", cervello::ModoDettatura::prompt, {"prompt: riga", "vecchio ripiego"});
  auto m = avvia(v, std::vector<float>(16000, 0.1f), {{cervello::Stile::Gruppo::messaggi, cervello::Stile::informale}});
  auto r = amb.completa(m);

  ASSERT_EQ(catena->contesti.size(), 1u);
  const auto& ctx = catena->contesti[0];
  EXPECT_EQ(ctx.bundleID, "net.whatsapp.WhatsApp");
  EXPECT_EQ(ctx.modo, cervello::ModoDettatura::normale) << "a prompt dictation is formatted as a normal one";
  EXPECT_EQ(ctx.lingua, cervello::LinguaDettatura::en);
  EXPECT_FALSE(ctx.titoloFinestra);
  ASSERT_EQ(catena->budget.size(), 1u);
  EXPECT_EQ(catena->budget[0], 3s);

  EXPECT_EQ(r.grezzo, "ciao Anna, ci vediamo dopo");
  EXPECT_EQ(r.finale, "Ciao Anna, ci vediamo dopo") << "the messaging style drops the final period";
  EXPECT_EQ(r.motoreTrascrizione, "prova");
  EXPECT_EQ(r.motoreFormattazione, "anthropic");
  EXPECT_EQ(r.ripieghi, (std::vector<std::string>{"prompt: riga", "principale: tempo scaduto"}));
  EXPECT_EQ(r.note,
            (std::vector<std::string>{"riprova con prova al posto di apple-transcriber", "silenzio tolto: 0,4 s"}));
  auto attesa = v;
  attesa.grezzo = r.grezzo;
  attesa.finale = r.finale;
  attesa.motoreTrascrizione = r.motoreTrascrizione;
  attesa.motoreFormattazione = r.motoreFormattazione;
  attesa.ripieghi = r.ripieghi;
  attesa.note = r.note;
  EXPECT_EQ(r, attesa) << "id, date, application, timings, outcome, audio and mode stay";
}

TEST_F(RiprovaT, ASpokenSendCommandIsLeftOutOfTheRetriedText) {
  motore->testo = "ci vediamo dopo, premi invio";
  auto r = amb.completa(avvia(voce("mlx-whisper"), std::vector<float>(10, 0.1f)));
  EXPECT_EQ(r.grezzo, "ci vediamo dopo, premi invio");
  ASSERT_EQ(catena->contesti.size(), 1u);
  EXPECT_EQ(r.finale.substr(0, 15), "ci vediamo dopo");
  EXPECT_EQ(r.finale.find("invio"), std::string::npos) << r.finale;
}

TEST_F(RiprovaT, FailuresHaveTheirOwnTexts) {
  EXPECT_EQ(errore(voce("x"), std::nullopt), R::Errore::senzaAudio());
  EXPECT_EQ(errore(voce("x"), std::vector<float>{}), R::Errore::senzaAudio());
  EXPECT_EQ(R::Errore::senzaAudio().messaggio(), "L'audio di questa dettatura non c'è più");

  motore->testo = " \n\t ";
  EXPECT_EQ(errore(voce("x"), std::vector<float>(10)), R::Errore::senzaVoce());
  EXPECT_EQ(R::Errore::senzaVoce().messaggio(), "Non ho sentito niente");

  motore->testo = "qualcosa";
  catena->trasforma = [](const std::string&) { return " \n"; };
  EXPECT_EQ(errore(voce("x"), std::vector<float>(10)), R::Errore::senzaTesto());
  EXPECT_EQ(R::Errore::senzaTesto().messaggio(), "Non è rimasto niente da scrivere");

  motore->errore = "il servizio vocale non risponde";
  auto e = errore(voce("x"), std::vector<float>(10));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->caso(), R::Errore::Caso::trascrizione);
  EXPECT_NE(e->dettaglio().find("il servizio vocale non risponde"), std::string::npos) << e->dettaglio();
  EXPECT_EQ(e->messaggio(), "Trascrizione non riuscita");
}

TEST_F(RiprovaT, CancellationPassesThroughUnchanged) {
  motore->ritardo = 2s;
  auto m = avvia(voce("x"), std::vector<float>(10));
  amb.avanza(1s);
  m.annulla();
  EXPECT_THROW(amb.completa(m), fondamenta::Annullato);
  EXPECT_TRUE(catena->budget.empty()) << "nothing is formatted after the cancellation";
}
