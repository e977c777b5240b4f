// A meeting recorded by the real application on the harness's desktop, end to
// end: Ctrl+Alt+R records a two-voice English conversation (one voice into the
// pipe microphone, the other played on the system sink), Ctrl+Alt+R stops, and
// the meeting is transcribed by the app's own speech service (installed from the
// cache the "voce" fixture fills) and gets its report from a loopback stand-in
// of the language-model provider; signed in to a loopback stand-in of the
// account server, the meeting's live link gets its sentences while it records;
// the screen of a program recorded into the meeting until the program closes.
#include <gtest/gtest.h>

#include "Harness.hpp"
#include "Nucleo/LLM/Chiavi.hpp"
#include "Nucleo/Account/CustodeToken.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "tests/Nucleo/AccountRete/ServerAccountProva.hpp"
#include "tests/Nucleo/LLMRete/ReteProva.hpp"
#include "sostituti/Piattaforma/ProgrammiX.hpp"

namespace {

using namespace prova_app;

const std::string kFraseIo = "Please send the quarterly report to the whole team before Friday.";
const std::string kFraseAltri = "The budget moves to the next quarter.";
const std::string kChiaveRiunioneVera = "chiave-RIUNIONE-VERA-1234567890";

// `testo` spoken by an espeak-ng voice, as raw 16-bit mono at `hz`, with a pause after it.
std::string vocePer(const std::string& nome, const std::string& voce, const std::string& testo, int hz) {
  const auto wav = prova_desktop::radice() + "/" + nome + ".wav", raw = prova_desktop::radice() + "/" + nome + ".raw";
  EXPECT_EQ(prova_desktop::esegui({"espeak-ng", "-v", voce, "-s", "150", "-w", wav, testo}), 0);
  EXPECT_EQ(prova_desktop::esegui({"sox", "-D", wav, "-r", std::to_string(hz), "-c", "1", "-b", "16", "-e",
                                   "signed-integer", "-t", "raw", raw, "pad", "0.3", "1.5"}),
            0);
  return raw;
}

class RiunioneVeraApp : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    fornitore_.srv().Post("/v1/messages", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(prova_rete::rispostaAnthropic("# Budget review\n\nThe budget moves; the report goes out Friday."),
                    "application/json");
    });
    fornitore_.avvia();
    // The user's AI key in the desktop's keyring, the provider's address in the settings.
    nucleo::Chiavi::salva(kChiaveRiunioneVera, nucleo::Chiavi::Servizio::anthropic);
    chiave_ = true;
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty());
    impostazioni({});
  }
  // The app's settings file: the provider's address and `altre`.
  void impostazioni(nlohmann::json altre) {
    altre["teniAudio"] = true;
    altre["indirizzoAnthropic"] = fornitore_.base();
    std::ofstream(app_->radice() / "config/Velanto/impostazioni.json") << altre.dump();
  }
  void TearDown() override {
    if (app_) app_->ferma();
    app_.reset();
    // Its server threads read its state: it goes only once the app is gone.
    conto_.reset();
    if (chiave_) nucleo::Chiavi::cancella(nucleo::Chiavi::Servizio::anthropic);
    if (collegato_) nucleo::PortachiaviAccount().scrivi(std::nullopt);
    ripristinaSorgente();
  }
  std::string coda() const { return app_->coda(); }
  std::vector<fs::path> cartelle() const { return cartelleRiunioni(app_->riunioni()); }
  // Started, with its speech service loaded (installed from the cache on this first start).
  void avviaConVoce() {
    ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
    ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s))
        << "il servizio della voce non è pronto entro 120 s" << coda();
  }

  prova_rete::ServerProva fornitore_;
  std::unique_ptr<prova_account::ServerAccount> conto_;
  bool chiave_ = false, collegato_ = false;
  std::unique_ptr<AppVera> app_;
};

}  // namespace

TEST_F(RiunioneVeraApp, ATwoVoiceConversationIsRecordedTranscribedAndGetsItsReport) {
  avviaConVoce();
  const auto io = vocePer("vera-io", "en-us", kFraseIo, 16000);
  const auto altri = vocePer("vera-altri", "en-gb+f3", kFraseAltri, 48000);

  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione avviata", 0, 5s)) << coda();
  // One speaks into the microphone, then the other answers from the call's sink.
  ASSERT_TRUE(AppVera::parla(io));
  ASSERT_EQ(prova_desktop::esegui({"paplay", "--raw", "--format=s16le", "--rate=48000", "--channels=1", altri}), 0);
  auto c = cartelle();
  ASSERT_EQ(c.size(), 1u);
  // Both channels are on disk while it records.
  for (const char* canale : {"io.pcm", "altri.pcm"}) {
    auto x = prova_desktop::campioni16((c[0] / canale).string());
    ASSERT_GT(x.size(), 32000u) << canale;
    EXPECT_GT(prova_desktop::rms(std::vector<float>(x.begin(), x.end())), 100.0) << canale << " is silent";
  }
  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione fermata", 0, 10s)) << coda();

  // The sanitized build transcribes slowly on a busy machine: the bound is generous.
  nlohmann::json n;
  ASSERT_TRUE(finoA(
      [&] {
        n = notaRiunione(c[0]);
        return n.is_object() && n["stato"] == "pronta";
      },
      300s))
      << n.dump() << coda();
  // The kept channels end up mixed into the compressed audio, which replaces them.
  ASSERT_TRUE(finoA([&] { return fs::exists(c[0] / "audio.m4a") && !fs::exists(c[0] / "io.pcm"); }, 60s)) << coda();
  const auto durata =
      prova_desktop::uscitaDi({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                               (c[0] / "audio.m4a").string()});
  ASSERT_TRUE(durata);
  EXPECT_NEAR(std::stod(*durata), n["durata"].get<double>(), 1.0);

  std::string detto, sentito;
  for (const auto& s : n["segmenti"]) (s["canale"] == "io" ? detto : sentito) += s["testo"].get<std::string>() + " ";
  std::cout << "  io:    " << detto << "\n  altri: " << sentito << "\n";
  // Loosely: most of each voice's words, each on its own channel.
  EXPECT_GE(paroleRitrovate(detto, kFraseIo) * 3, parole(kFraseIo).size() * 2) << detto;
  EXPECT_GE(paroleRitrovate(sentito, kFraseAltri) * 3, parole(kFraseAltri).size() * 2) << sentito;
  EXPECT_EQ(paroleRitrovate(detto, "budget moves"), 0u) << "the other voice leaked into the microphone";

  ASSERT_TRUE(n.contains("rapporti")) << n.dump();
  EXPECT_EQ(n["rapporti"].size(), 1u);
  EXPECT_EQ(n["titolo"], "Budget review");
  EXPECT_EQ(n["riassunto"], "The budget moves; the report goes out Friday.");
  // The provider got the transcript; the key travels only in its header.
  bool conTrascrizione = false;
  for (const auto& q : fornitore_.ricevute()) {
    conTrascrizione = conTrascrizione || q.corpo.find("quarterly") != std::string::npos;
    EXPECT_EQ(q.corpo.find(kChiaveRiunioneVera), std::string::npos);
  }
  EXPECT_TRUE(conTrascrizione);
  EXPECT_EQ(app_->registro().find(kChiaveRiunioneVera), std::string::npos) << "the key reached the log";
}

TEST_F(RiunioneVeraApp, TheLiveLinkGetsTheSentencesWhileTheMeetingRecords) {
  // The account server's stand-in, with the live-link endpoints; the user signed in.
  conto_ = std::make_unique<prova_account::ServerAccount>();
  auto& conto = *conto_;
  conto.f.srv().Post("/v1/dal-vivo", [&conto](const httplib::Request& q, httplib::Response& r) {
    if (!conto.autorizza(q, r)) return;
    r.set_content(
        nlohmann::json{{"data", {{"id", "L1"}, {"token", "tok-link-SEGRETO"}, {"url", conto.f.base() + "/l/L1"}}}}.dump(),
        "application/json");
  });
  conto.f.srv().Post(R"(/v1/dal-vivo/([^/]+)/frasi)", [&conto](const httplib::Request& q, httplib::Response& r) {
    if (!conto.autorizza(q, r)) return;
    r.set_content(R"({"data":{"spettatori":1}})", "application/json");
  });
  conto.f.srv().Delete(R"(/v1/dal-vivo/([^/]+))", [&conto](const httplib::Request& q, httplib::Response& r) {
    if (!conto.autorizza(q, r)) return;
    r.set_content("{}", "application/json");
  });
  conto.refreshValidi.insert("rt-VERA-SEGRETO");
  conto.f.avvia();
  nucleo::PortachiaviAccount().scrivi("rt-VERA-SEGRETO");
  collegato_ = true;
  // The user named no own language for meetings: the Italian interface's stands
  // in for it when the translation window opens. The installed model transcribes
  // English only, and the user's English speech is transcribed all the same.
  impostazioni({{"indirizzoApi", conto.f.base()}});
  auto richieste = [&conto](const std::string& metodo, const std::string& percorso) {
    std::vector<prova_rete::Ricevuta> v;
    for (auto& q : conto.f.ricevute())
      if (q.metodo == metodo && q.percorso == percorso) v.push_back(q);
    return v;
  };

  avviaConVoce();
  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione avviata", 0, 5s)) << coda();
  // The user's road: the recorder panel's translation window, its share button.
  ASSERT_TRUE(app_->tocca("Traduzione dal vivo")) << app_->controlli() << coda();
  ASSERT_TRUE(app_->tocca("Condividi il link")) << app_->controlli() << coda();
  ASSERT_TRUE(finoA([&] { return !richieste("POST", "/v1/dal-vivo").empty(); }, 20s)) << coda();

  ASSERT_TRUE(AppVera::parla(vocePer("vivo-io", "en-us", kFraseIo, 16000)));
  // Still recording, the stand-in gets the spoken sentence.
  std::string mandato;
  const bool arrivata = finoA(
      [&] {
        mandato.clear();
        for (const auto& q : richieste("POST", "/v1/dal-vivo/L1/frasi")) mandato += q.corpo + " ";
        return paroleRitrovate(mandato, kFraseIo) * 3 >= parole(kFraseIo).size() * 2;
      },
      120s);
  EXPECT_EQ(app_->quante("registrazione fermata"), 0u) << "the recording stopped before the sentences went out";
  ASSERT_TRUE(arrivata) << mandato << coda();
  for (const auto& q : conto.f.ricevute()) {
    if (q.percorso.starts_with("/v1/dal-vivo")) {
      EXPECT_EQ(q.intestazioni.find("Authorization")->second.rfind("Bearer at-", 0), 0u) << q.percorso;
    }
  }

  // The link closes with the stop.
  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione fermata", 0, 10s)) << coda();
  EXPECT_TRUE(finoA([&] { return !richieste("DELETE", "/v1/dal-vivo/L1").empty(); }, 20s)) << coda();
  EXPECT_EQ(app_->registro().find("SEGRETO"), std::string::npos) << "a token reached the log";
}

TEST_F(RiunioneVeraApp, AScreenCaptureThatStopsByItselfIsToldWhileTheMeetingRecords) {
  // Dictation in English, which the installed model serves: no language notice at the start.
  impostazioni({{"linguaDettatura", "en"}});
  avviaConVoce();
  // The install's last step has left the pill.
  const auto pronta = app_->registro().find("app: trascrizione pronta");
  ASSERT_TRUE(finoA([&] { return app_->registro().find("pillola: nascosta", pronta) != std::string::npos; }, 30s))
      << coda();
  prova_x::Programmi programmi;
  const auto lavagna =
      programmi.apri(600, 80, 320, 240, 0x00ff00, 4346, std::string("lavagna\0Lavagna\0", 16), "Lavagna - lezione");
  programmi.apri(200, 400, 320, 240, 0x0000ff, 4347, std::string("bozza\0Bozza\0", 12), "Bozza - appunti");

  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione avviata", 0, 10s)) << coda();
  const auto avvisi = app_->quante("pillola: avviso");
  // The user's road: the recorder panel's screen button, the program in the chooser.
  ASSERT_TRUE(app_->tocca("Registra anche lo schermo")) << app_->controlli() << coda();
  ASSERT_TRUE(app_->tocca("Lavagna")) << app_->controlli() << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("schermo: parte", 0, 20s)) << coda();
  // The program's last window closes while the start's notice is still up: the
  // capture stops by itself, and the user at once records the other program.
  programmi.chiudi(lavagna);
  ASSERT_TRUE(app_->attendiNelRegistro("schermo fermato dal sistema", 0, 20s)) << coda();
  ASSERT_TRUE(app_->tocca("Registra anche lo schermo")) << app_->controlli() << coda();
  ASSERT_TRUE(app_->tocca("Bozza")) << app_->controlli() << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("schermo: parte", 1, 20s)) << coda();

  // Three notices, each in turn: the first start, the stop, the second start.
  // The stop's would be lost if the second start's replaced it while it waited.
  EXPECT_TRUE(finoA([&] { return app_->quante("pillola: avviso") >= avvisi + 3; }, 90s))
      << app_->quante("pillola: avviso") - avvisi << " notices" << coda();
  EXPECT_EQ(app_->quante("registrazione fermata"), 0u) << "the meeting stopped";
  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione fermata", 0, 10s)) << coda();
}
