// A stored dictation transcribed again with the other engine: when it is offered,
// the helper's 60-second limit, the outcomes (done, failed, interrupted by a
// dictation, cancelled), keeping the result and pasting an entry again.
#include <fstream>

#include "BancoStato.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace prova_stato {
namespace {

using velanto::StatoApp;
using Caso = StatoApp::CasoRiprova;
using Esito = StatoApp::EsitoRiprova;
using Offerta = StatoApp::OffertaRiprova;

constexpr std::size_t kSecondo = nucleo::StoricoSQLite::frequenza;

struct RiprovaTest : BancoStato {
  // An entry stored with `campioni` samples of audio (none: without audio) and
  // `secondi` recorded.
  nucleo::VoceStorico salva(const std::string& motore, double secondi, std::optional<std::size_t> campioni,
                            cervello::ModoDettatura modo = cervello::ModoDettatura::normale) {
    nucleo::VoceStorico v;
    v.data = std::chrono::sys_days{std::chrono::year{2026} / 1 / 14};
    v.grezzo = "vecchio testo";
    v.finale = "Vecchio testo.";
    v.motoreTrascrizione = motore;
    v.tempi.audio = secondi;
    v.modo = modo;
    std::optional<std::vector<float>> audio;
    if (campioni) audio = std::vector<float>(*campioni, 0.1f);
    return stato->storico()->aggiungiSubito(v, audio);
  }
  // A retry whose engine takes 10 s, one second in.
  fondamenta::Maniglia<Esito> riprovaLenta() {
    avvia();
    helper->ritardo = 10s;
    auto m = fondamenta::avvia(amb.principale(),
                               [this, v = salva("apple-transcriber", 1, kSecondo)]() -> fondamenta::Compito<Esito> {
                                 co_return co_await stato->riprova(v);
                               });
    amb.avanza(1s);
    return m;
  }
  static Esito non(std::string testo) { return {Caso::nonRiuscita, std::nullopt, std::move(testo)}; }
  static Esito solo(Caso c) { return {c, std::nullopt, {}}; }
};

TEST_F(RiprovaTest, TheOfferNamesTheOtherEngineAndOnlyTheHelperHasALimit) {
  avvia();
  struct Riga {
    const char* nome;
    std::string motore;
    double secondi;
    bool conAudio;
    cervello::ModoDettatura modo;
    std::optional<Offerta> atteso;
  };
  const auto normale = cervello::ModoDettatura::normale;
  const std::vector<Riga> righe = {
      {"system recogniser's entry", "apple-transcriber", 30, true, normale, Offerta{"Whisper", false}},
      {"exactly 60 s", "apple-transcriber", 60, true, normale, Offerta{"Whisper", false}},
      {"60.5 s", "apple-transcriber", 60.5, true, normale, Offerta{"Whisper", true}},
      {"helper's entry, long", "mlx-whisper", 600, true, normale, Offerta{"PocketSphinx", false}},
      {"no audio file", "apple-transcriber", 30, false, normale, std::nullopt},
      {"a prompt without its lines", "mlx-whisper", 5, true, cervello::ModoDettatura::prompt, std::nullopt},
  };
  for (const auto& r : righe) {
    SCOPED_TRACE(r.nome);
    auto v = salva(r.motore, r.secondi, r.conAudio ? std::optional<std::size_t>(kSecondo) : std::nullopt, r.modo);
    EXPECT_EQ(stato->offertaRiprova(v), r.atteso);
  }
}

TEST_F(RiprovaTest, TheHelperIsParakeetByTheBundleAndAMissingEngineGivesNoOffer) {
  voce.motore = nucleo::MotoreVoce::parakeet;
  conSistema = false;
  avvia();
  EXPECT_EQ(stato->offertaRiprova(salva("apple-transcriber", 3, kSecondo)), (Offerta{"Parakeet", false}));
  EXPECT_EQ(stato->offertaRiprova(salva("parakeet", 3, kSecondo)), std::nullopt);
  conHelper = false;
  conSistema = true;
  riavvia();
  EXPECT_EQ(stato->offertaRiprova(salva("apple-transcriber", 3, kSecondo)), std::nullopt);
  EXPECT_EQ(completa(stato->riprova(salva("apple-transcriber", 3, kSecondo))), solo(Caso::annullata));
}

TEST_F(RiprovaTest, SixtySecondsAreRetriedWithTheHelperHalfASecondMoreIsRefusedWithTheLimit) {
  avvia();
  helper->testo = "di nuovo";
  auto esito = completa(stato->riprova(salva("apple-transcriber", 60, 60 * kSecondo)));
  ASSERT_EQ(esito.caso, Caso::fatta);
  EXPECT_EQ(esito.voce->finale, "Di nuovo ");
  EXPECT_EQ(esito.voce->motoreTrascrizione, "prova");
  ASSERT_EQ(helper->clip.size(), 1u);
  EXPECT_EQ(helper->clip[0].size(), 60 * kSecondo);

  EXPECT_EQ(completa(stato->riprova(salva("apple-transcriber", 60.5, 60 * kSecondo + kSecondo / 2))),
            non("Con Whisper si riprovano le dettature fino a 60 secondi"));
  EXPECT_EQ(helper->clip.size(), 1u);  // not started
  EXPECT_EQ(StatoApp::notaLimiteRiprova("Parakeet"), "Con Parakeet si riprovano le dettature fino a 60 secondi");
  // The system recogniser has no limit.
  EXPECT_EQ(completa(stato->riprova(salva("mlx-whisper", 61, 61 * kSecondo))).caso, Caso::fatta);
}

TEST_F(RiprovaTest, FailuresGiveTheirTextsToTheUser) {
  avvia();
  struct Riga {
    const char* nome;
    std::function<void()> prepara;
    std::optional<std::size_t> campioni;
    std::string testo;
  };
  const std::vector<Riga> righe = {
      {"audio file gone", [] {}, std::nullopt, "L'audio di questa dettatura non c'è più"},
      {"nothing heard", [this] { helper->testo = "  "; }, kSecondo, "Non ho sentito niente"},
      {"engine error", [this] { helper->errore = "modello rotto"; }, kSecondo, "Trascrizione non riuscita"},
  };
  for (const auto& r : righe) {
    SCOPED_TRACE(r.nome);
    helper->testo = "ciao";
    helper->errore.reset();
    r.prepara();
    auto v = salva("apple-transcriber", 1, kSecondo);
    if (!r.campioni) std::filesystem::remove(*stato->storico()->fileAudioDi(v));
    EXPECT_EQ(completa(stato->riprova(v)), non(r.testo));
  }
  EXPECT_TRUE(log->contiene("riprova con prova non riuscita"));
}

TEST_F(RiprovaTest, RequestedWhileADictationIsProcessingItIsInterruptedWithoutStarting) {
  avvia();
  auto v = salva("apple-transcriber", 1, kSecondo);
  motore->ritardo = 30s;
  parla();
  ASSERT_TRUE(stato->orchestratore()->fase().e<nucleo::Orchestratore::Fase::Elabora>());
  EXPECT_EQ(completa(stato->riprova(v), 0s), solo(Caso::interrotta));
  EXPECT_TRUE(helper->clip.empty());
}

TEST_F(RiprovaTest, ADictationStartingStopsTheRetryWithinTheWatchdogsStep) {
  auto m = riprovaLenta();
  ASSERT_EQ(helper->clip.size(), 1u);
  const auto premuto = amb.adesso();
  premi();
  EXPECT_EQ(amb.completa(m), solo(Caso::interrotta));
  EXPECT_LE(amb.adesso() - premuto, StatoApp::passoGuardiaRiprova);
  EXPECT_EQ(StatoApp::passoGuardiaRiprova, 50ms);
}

TEST_F(RiprovaTest, CancellingTheCallerCancelsTheJob) {
  auto m = riprovaLenta();
  m.annulla();
  const auto annullato = amb.adesso();
  EXPECT_EQ(amb.completa(m), solo(Caso::annullata));
  EXPECT_LT(amb.adesso() - annullato, 1s);
}

TEST_F(RiprovaTest, KeepingTheResultRewritesTheEntryAndTheRecentList) {
  avvia();
  auto v = salva("apple-transcriber", 1, kSecondo);
  completa(stato->aggiornaUltime());
  helper->testo = "nuovo testo";
  auto esito = completa(stato->riprova(v));
  ASSERT_EQ(esito.caso, Caso::fatta);
  EXPECT_TRUE(completa(stato->tieniRiprova(*esito.voce)));
  EXPECT_EQ(stato->storico()->voce(*v.id)->finale, "Nuovo testo ");
  ASSERT_FALSE(stato->ultime().empty());
  EXPECT_EQ(stato->ultime().front().finale, "Nuovo testo ");
  // The row is gone: nothing kept.
  stato->storico()->elimina(*v.id);
  EXPECT_FALSE(completa(stato->tieniRiprova(*esito.voce)));
}

TEST_F(RiprovaTest, WithoutAHistoryStoreNothingIsOfferedKeptOrRetried) {
  std::filesystem::create_directories(dati.parent_path());
  std::ofstream(dati) << "un file";
  avvia();
  nucleo::VoceStorico v;
  v.id = 1;
  v.motoreTrascrizione = "apple-transcriber";
  v.fileAudio = "1.wav";
  log->svuota();
  EXPECT_EQ(stato->offertaRiprova(v), std::nullopt);
  EXPECT_EQ(completa(stato->riprova(v)), solo(Caso::annullata));
  EXPECT_FALSE(completa(stato->tieniRiprova(v)));
  EXPECT_TRUE(log->righe().empty());
}

TEST_F(RiprovaTest, AnEntryIsPastedAgainIntoTheApplicationUsedBefore) {
  scrivania->davanti = piattaforma::AppAttiva{4242, 0x400001, "com.example.editor"};
  avvia();
  auto v = salva("mlx-whisper", 1, std::nullopt);
  // An error on show counts as busy for pasting again, not for the application.
  motore->errore = "guasto";
  parla();
  amb.avanza(1s);
  motore->errore.reset();
  ASSERT_TRUE(stato->orchestratore()->fase().e<nucleo::Orchestratore::Fase::Errore>());
  EXPECT_FALSE(stato->occupata());
  EXPECT_EQ(completa(stato->incollaVoce(v), 0s), nucleo::IncollaDiNuovo::Esito::copiato);
  amb.avanza(1min);
  ASSERT_TRUE(stato->orchestratore()->fase().e<nucleo::Orchestratore::Fase::Pronta>());
  const int prima = lavagna->scritture;
  EXPECT_EQ(completa(stato->incollaVoce(v)), nucleo::IncollaDiNuovo::Esito::incollato);
  EXPECT_GT(lavagna->scritture, prima);
}

}  // namespace
}  // namespace prova_stato
