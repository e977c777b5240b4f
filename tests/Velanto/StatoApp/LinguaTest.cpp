// The dictation language against the installed engines: a first start picks a
// language they serve and says so once; a stored language none serves is told at
// start, in the status and as the reason of a failed dictation; a text the
// fallback engine wrote says so when it is pasted.
#include "BancoStato.hpp"
#include "Fondamenta/FileAtomico.hpp"

namespace prova_stato {
namespace {

using velanto::StatoDettatura;
using C = StatoDettatura::Caso;

const fondamenta::Chiave<std::string> kLingua{"linguaDettatura", ""};
const std::string kNonServita = "Nessun motore installato trascrive l'italiano";

struct Lingua : BancoStato {
  Lingua() {
    // The engines here: the system recogniser, with its English model only.
    voce.riservaApple = true;
    lingueRiserva = {"en"};
  }
  // A speech service shipped with the app and never installed: the start prepares it.
  void servizioDaInstallare() {
    const auto risorse = dati / "risorse";
    std::filesystem::create_directories(risorse);
    fondamenta::FileAtomico::scrivi(risorse / "velanto-voce", "#!/bin/sh\n", {.permessi = 0700});
    auto percorsi = nucleo::ServizioVoce::Percorsi::crea(risorse, dati / "voce");
    ASSERT_TRUE(percorsi);
    servizioVoce = nucleo::ServizioVoce::crea(*percorsi);
  }
  // The service's model, of these languages (English only by default), as its install leaves it.
  void modelloInglese(const std::string& lingue = "en") {
    const auto modello = dati / "modello" / "modello.onnx";
    std::filesystem::create_directories(modello.parent_path());
    fondamenta::FileAtomico::scrivi(modello, "onnx");
    fondamenta::FileAtomico::scrivi(nucleo::TabellaToken::di(modello),
                                    "velanto-vocabolario 1\nlingue " + lingue + "\n");
    stato->impostazioni().assegna("modelloVoce", modello.string());
  }
  std::size_t quanti(const std::string& testo) const {
    auto a = avvisi();
    return static_cast<std::size_t>(std::count(a.begin(), a.end(), testo));
  }
};

TEST_F(Lingua, AFirstStartPicksALanguageTheEnginesServeSaysSoOnceAndKeepsIt) {
  const std::string scelta =
      "Detti in inglese: l'italiano non lo trascrive nessun motore installato (Impostazioni › Generale)";
  auto& s = avvia();
  EXPECT_EQ(difetti.valore(kLingua), "en");
  EXPECT_EQ(s.orchestratore()->impostazioni.lingua, cervello::LinguaDettatura::en);
  EXPECT_EQ(quanti(scelta), 1u);
  EXPECT_EQ(quanti(kNonServita + ": cambia lingua in Impostazioni › Generale"), 0u);
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::di(C::pronta));
  EXPECT_TRUE(log->contiene("lingua della dettatura: en al posto di it"));
  riavvia();
  EXPECT_EQ(quanti(scelta), 1u) << "said once, not at every start";
  EXPECT_EQ(difetti.valore(kLingua), "en");
}

// On a first start that installs the speech service, the install's progress
// fills the pill: the language notice comes once its steps are over, and stays
// a long notice's time (two lines: twice the three seconds).
TEST_F(Lingua, TheFirstStartsLanguageNoticeComesAfterTheInstallStepsOnce) {
  const std::string scelta =
      "Detti in inglese: l'italiano non lo trascrive nessun motore installato (Impostazioni › Generale)";
  servizioDaInstallare();
  // As the real install: steps closer than a notice's time, and the service's
  // model (its languages) known before the last one is reported.
  preparazioneVoce->passi = {
      {"Installo…", 0.5}, {"Accendo il motore della voce…", std::nullopt}, {"La voce è pronta.", 1.0}};
  preparazioneVoce->ritardo = std::chrono::seconds(1);
  preparazioneVoce->primaDelPasso = [&](std::size_t i) {
    if (i != 2) return;
    modelloInglese();
  };
  avvia();
  // Second by second until the install is over: how long the pill shows the notice.
  auto mostrato = [&] {
    const auto& st = pillola->stati;
    const auto* a = !st.empty() && st.back() ? st.back()->come<nucleo::StatoPillola::Avviso>() : nullptr;
    return a && a->testo == scelta;
  };
  int secondi = 0;
  for (int i = 0; i < 60; ++i) {
    amb.avanza(std::chrono::seconds(1));
    if (mostrato()) ++secondi;
  }
  ASSERT_TRUE(preparazioneVoce->giaPronta);
  EXPECT_TRUE(log->contiene("lingua della dettatura: en al posto di it"));
  const auto a = avvisi();
  ASSERT_EQ(conta(a, scelta), 1) << "said once";
  // After the install's steps (a step the next one replaces is never shown).
  EXPECT_EQ(a.back(), scelta);
  EXPECT_EQ(conta(a, "La voce è pronta. 100%"), 1);
  EXPECT_GE(secondi, 5) << "shown for a long notice's time, not covered at once";
  EXPECT_LE(secondi, 6);
  riavvia();
  amb.avanza(std::chrono::minutes(1));
  EXPECT_EQ(conta(avvisi(), scelta), 1) << "not at the next start";
}

// An install that stops at its first check reports that step and fails in the
// same moment: the pill says the failure last, never the step after it as if the
// install went on; asked again, the install says its steps again.
TEST_F(Lingua, AStepReportedAsTheInstallFailsIsNeverSaidAfterTheFailure) {
  const std::string passo = "Controllo i pacchetti 0%";
  servizioDaInstallare();
  preparazioneVoce->passi = {{"Controllo i pacchetti", 0.0}};
  preparazioneVoce->errore = "Installazione non riuscita (codice 1): manca onnxruntime-node";
  auto& s = avvia();
  amb.avanza(std::chrono::minutes(1));
  auto a = avvisi();
  auto guasto = std::find(a.begin(), a.end(), *preparazioneVoce->errore);
  ASSERT_NE(guasto, a.end()) << "the failure was not said";
  EXPECT_EQ(std::count(guasto, a.end(), passo), 0) << "the step was said after the failure";

  s.richiediPreparazioneVoce();
  amb.avanza(std::chrono::minutes(1));
  a = avvisi();
  EXPECT_EQ(std::count(a.begin(), a.end(), passo), 2) << "the new attempt's step was not said";
  guasto = std::find(a.rbegin(), a.rend(), *preparazioneVoce->errore).base();
  EXPECT_EQ(std::count(guasto, a.end(), passo), 0) << "the step was said after the second failure";
}

// A first dictation while the speech service still installs, before the language
// is picked: it goes in a language the known engines serve (the system
// recogniser's English), not failed for the Italian default no engine serves.
// Once the install is over, dictations go in the language picked: English for an
// English model, Italian kept for a model that serves it.
struct LinguaDuranteLInstallazione : Lingua, ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(LinguaDuranteLInstallazione, ADictationWhileTheVoiceInstallsIsMadeInTheLanguageThatServesIt) {
  const auto [lingueModello, scelta] = GetParam();
  servizioDaInstallare();
  preparazioneVoce->passi = {{"Installo…", 0.5}, {"La voce è pronta.", 1.0}};
  preparazioneVoce->ritardo = std::chrono::seconds(5);
  preparazioneVoce->primaDelPasso = [&, lingue = lingueModello](std::size_t i) {
    if (i == 1) modelloInglese(lingue);
  };
  auto& s = avvia();
  ASSERT_FALSE(preparazioneVoce->giaPronta);
  EXPECT_FALSE(difetti.contiene("linguaDettatura")) << "not picked while the service installs";
  std::vector<std::string> consegnate;
  sottoscrizioni.push_back(s.orchestratore()->osservaUltima([&](const std::optional<nucleo::VoceStorico>& v) {
    if (v) consegnate.push_back(v->finale);
  }));
  parla();
  amb.avanza(std::chrono::seconds(2));
  ASSERT_EQ(motore->contesti.size(), 1u);
  ASSERT_TRUE(motore->contesti[0]);
  EXPECT_EQ(motore->contesti[0]->lingua, cervello::LinguaDettatura::en);
  EXPECT_EQ(consegnate.size(), 1u);
  EXPECT_EQ(conta(avvisi(), kNonServita), 0);
  amb.avanza(std::chrono::minutes(1));
  ASSERT_TRUE(preparazioneVoce->giaPronta);
  EXPECT_EQ(difetti.valore(kLingua), scelta);
  detta();
  ASSERT_EQ(motore->contesti.size(), 2u);
  ASSERT_TRUE(motore->contesti[1]);
  EXPECT_EQ(cervello::nome(motore->contesti[1]->lingua), scelta);
}

INSTANTIATE_TEST_SUITE_P(Modelli, LinguaDuranteLInstallazione,
                         ::testing::Values(std::make_pair("en", "en"), std::make_pair("it en", "it")),
                         [](const auto& info) { return info.param.second == "it" ? "Multilingue" : "Inglese"; });

TEST_F(Lingua, AServedDefaultIsStoredWithoutANotice) {
  lingueRiserva = {"en", "it"};
  auto& s = avvia();
  EXPECT_EQ(difetti.valore(kLingua), "it");
  EXPECT_TRUE(avvisi().empty());
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::di(C::pronta));
}

TEST_F(Lingua, AStoredLanguageNoEngineServesIsToldAtStartInTheStatusAndAsTheFailuresReason) {
  difetti.imposta(kLingua, std::string("it"));
  auto& s = avvia();
  EXPECT_EQ(difetti.valore(kLingua), "it") << "a language the user stored is never changed";
  EXPECT_EQ(quanti(kNonServita + ": cambia lingua in Impostazioni › Generale"), 1u);
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::errore(kNonServita));
  EXPECT_EQ(s.avvisoLingua(), kNonServita);

  motore->errore = "lingua non servita dal modello: it";
  detta();
  bool detto = false;
  for (const auto& p : pillola->stati)
    if (p)
      if (auto* e = p->come<nucleo::StatoPillola::Errore>()) detto = detto || e->testo == kNonServita;
  EXPECT_TRUE(detto) << "the failure names its reason, not the bare «Trascrizione non riuscita»";
  // The reason reaches the log: an engine's error holds no user text.
  EXPECT_TRUE(log->contiene("trascrizione non riuscita: "));

  s.impostazioni().assegna("linguaDettatura", "en");
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::di(C::pronta));
  EXPECT_EQ(s.avvisoLingua(), std::nullopt);
}

// Speech in a language the engines do not take comes back empty: loud audio is
// told apart from silence, and both are logged.
TEST_F(Lingua, AnEmptyTranscriptOfClearSpeechSaysTheLanguageMayNotBeTranscribed) {
  struct Caso {
    float ampiezza;
    std::string avviso, registro;
  };
  const Caso casi[] = {
      {0.2f, "Non ho sentito parole: forse hai parlato in un'altra lingua (qui si trascrive solo l'inglese)",
       "trascrizione vuota: 1.0 s di audio, con voce chiara"},
      {0.001f, "Non ho sentito niente", "trascrizione vuota: 1.0 s di audio, senza voce chiara"},
  };
  avvia();
  motore->testo = "";
  for (const auto& c : casi) {
    registratore->pezzi = {std::vector<float>(16000, c.ampiezza)};
    pillola->stati.clear();
    detta();
    EXPECT_EQ(quanti(c.avviso), 1u) << c.avviso;
    EXPECT_TRUE(log->contiene(c.registro)) << c.registro;
  }
}

TEST_F(Lingua, WithoutAnEngineWhoseLanguagesAreKnownNothingIsSaid) {
  voce.riservaApple = false;
  auto& s = avvia();
  EXPECT_FALSE(difetti.contiene("linguaDettatura"));
  EXPECT_TRUE(avvisi().empty());
  EXPECT_EQ(s.statoDettatura(), StatoDettatura::di(C::pronta));
}

TEST_F(Lingua, ATextTheFallbackEngineWroteSaysSoInThePill) {
  difetti.imposta(kLingua, std::string("en"));
  motore->sessioniIntere = true;  // the whole-clip path carries the engine's notes
  avvia();
  motore->note = {"riserva apple-transcriber al posto di mlx-whisper: errore: tempo scaduto"};
  detta();
  EXPECT_EQ(quanti("Scritto da PocketSphinx al posto di prova"), 1u);
  motore->note.clear();
  detta();
  EXPECT_EQ(quanti("Scritto da PocketSphinx al posto di prova"), 1u) << "a normal dictation says nothing";
}

TEST_F(Lingua, WhileTheSpeechServiceIsFirstPreparedAFailedDictationSaysSo) {
  const std::string inPreparazione = "La voce di Velanto si sta ancora preparando: riprova tra poco";
  difetti.imposta(kLingua, std::string("en"));
  // Two steps of a minute each.
  servizioDaInstallare();
  preparazioneVoce->passi = {{"Scarico il modello…", 0.1}, {"Installo…", 0.9}};
  preparazioneVoce->ritardo = std::chrono::minutes(1);
  avvia();
  motore->errore = "modello non ancora caricato";

  auto erroriMostrati = [&] {
    std::vector<std::string> r;
    for (const auto& p : pillola->stati)
      if (p)
        if (auto* e = p->come<nucleo::StatoPillola::Errore>()) r.push_back(e->testo);
    return r;
  };
  detta();
  EXPECT_EQ(erroriMostrati(), std::vector<std::string>{inPreparazione});

  amb.avanza(std::chrono::minutes(2));  // prepared
  ASSERT_TRUE(preparazioneVoce->giaPronta);
  pillola->stati.clear();
  detta();
  EXPECT_EQ(erroriMostrati(), std::vector<std::string>{"Trascrizione non riuscita"}) << "a failure after it is one";
}

}  // namespace
}  // namespace prova_stato
