// The real application, end to end, on the harness's desktop: it installs its
// speech service on first start, a held key records an English sentence from the
// pipe source, the text lands at the cursor of a text field after what it held,
// the user's clipboard comes back, the history keeps the entry and its audio.
// Italian said to the English model pastes nothing and keeps nothing. Then
// hands-free, a dictation into the app's own quick notes received as any other
// and named in the history by Velanto's name,
// the system recogniser standing in for a dead speech service,
// a missing microphone, the voice asked for with its packages missing (the
// first-launch window says why under its button), an orderly quit on SIGTERM,
// and the user's clipboard outliving the app killed right after a dictation;
// the history naming each program dictated into by its own desktop entry.
// Then the main window's
// history, driven through its controls on the accessibility bus: the entry
// retried with the other engine, pasted again, deleted into the trash and back;
// and a retry answered with a 4 MiB runaway, cleaned off the window's loop.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "Harness.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/Dettatura/Sopravvissuti.hpp"
#include "VociDesktopVere.hpp"

namespace {

using namespace prova_app;

const std::string kPrima = "Earlier text. ";
// About four and a half seconds each when spoken by espeak-ng.
const std::string kFraseTenuta = "Please send the quarterly report to the marketing team before Friday afternoon";
const std::string kFraseManiLibere = "The weather today is sunny and warm with a gentle breeze from the west";

// What the recording below says.
const std::string kFraseRegistrata = "He was not an ill disposed young man";
// A real English recording (Debian's pocketsphinx-testdata) as a clip to play.
std::string registrazioneInglese(const std::string& nome) {
  const std::string f = prova_desktop::radice() + "/" + nome + ".raw";
  prova_desktop::esegui({"sox", "-D",
                         "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                         "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", f});
  return f;
}

// A short spoken prompt of Debian's asterisk-core-sounds-en (a professional voice,
// 16 kHz G.722) as a clip to play, with half a second of quiet around it.
std::string promptInglese(const std::string& prompt) {
  const std::string wav = prova_desktop::radice() + "/" + prompt + ".wav",
                    f = prova_desktop::radice() + "/" + prompt + ".raw";
  prova_desktop::esegui({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "g722", "-i",
                         "/usr/share/asterisk/sounds/en_US_f_Allison/" + prompt + ".g722", "-ar", "16000", "-ac", "1",
                         wav});
  prova_desktop::esegui({"sox", "-D", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", f,
                         "pad", "0.5", "0.5"});
  return f;
}

// The extents (x, y, width, height) of the controls in the list `controlli`
// prints whose line starts with `inizio`.
std::vector<std::array<int, 4>> estensioni(const std::string& controlli, const std::string& inizio) {
  std::vector<std::array<int, 4>> r;
  std::istringstream in(controlli);
  for (std::string l; std::getline(in, l);) {
    std::array<int, 4> e{};
    const auto p = l.rfind('(');
    if (l.rfind(inizio, 0) == 0 && p != std::string::npos &&
        std::sscanf(l.c_str() + p, "(%d, %d, %d, %d)", &e[0], &e[1], &e[2], &e[3]) == 4)
      r.push_back(e);
  }
  return r;
}

// Two controls, one starting with `a` and one with `b`, at the same height: one
// row of a table.
bool sullaStessaRiga(const std::string& controlli, const std::string& a, const std::string& b) {
  for (const auto& x : estensioni(controlli, a))
    for (const auto& y : estensioni(controlli, b))
      if (std::abs((x[1] + x[3] / 2) - (y[1] + y[3] / 2)) <= 4) return true;
  return false;
}

// A control starting with `sotto` right under one starting with `sopra`, beside it.
bool subitoSotto(const std::string& controlli, const std::string& sopra, const std::string& sotto) {
  for (const auto& s : estensioni(controlli, sopra))
    for (const auto& t : estensioni(controlli, sotto)) {
      const int distanza = t[1] - (s[1] + s[3]);
      if (distanza >= -2 && distanza <= 24 && t[0] < s[0] + s[2] && s[0] < t[0] + t[2]) return true;
    }
  return false;
}

// "Thank you." said alone, with the quiet a held key leaves around it, as a clip
// to play; empty when it could not be made.
std::string clipGrazie() {
  const auto parole = prova_desktop::parlato("grazie", "Thank you.");
  const auto clip = parole + ".quiete.raw";
  if (prova_desktop::esegui({"sox", "-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", parole,
                             "-t", "raw", clip, "pad", "0.5", "0.5"}) != 0)
    return {};
  return clip;
}

// Most words of the spoken sentence are in the recognised text (the engine is real).
::testing::AssertionResult somiglia(const std::string& riconosciuto, const std::string& frase) {
  auto presenti = paroleRitrovate(riconosciuto, frase), tutte = parole(frase).size();
  if (presenti * 10 >= tutte * 7) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "riconosciuto «" << riconosciuto << "»: " << presenti << " parole su "
                                       << tutte << " di «" << frase << "»";
}

class Dettatura : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    artefatti_ = fs::path(VELANTO_ARTEFATTI) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(artefatti_);
    fs::create_directories(artefatti_);
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty()) << "cartella della prova non creata";
  }

  void TearDown() override {
    if (!app_) return;
    app_->ferma();
    std::error_code e;
    fs::copy_file(app_->radice() / "app.log", artefatti_ / "app.log", fs::copy_options::overwrite_existing, e);
    app_.reset();
    proprietario_.reset();
    custode_.reset();
    ripristinaSorgente();
  }

  std::string coda() const { return app_->coda(); }

  void avvia() {
    auto inizio = Orologio::now();
    // First start: the app installs its speech service from the cache, then loads it.
    ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
    ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s))
        << "il servizio della voce non è pronto entro 120 s" << coda();
    // No language stored: the engines serve English only, so the app dictates in
    // English and says so once in the pill, which is let go before speaking.
    ASSERT_TRUE(app_->attendiNelRegistro("lingua della dettatura: en al posto di it", 0, 10s))
        << "la lingua non è stata scelta per i motori" << coda();
    ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
    RecordProperty("secondi_fino_alla_trascrizione_pronta",
                   std::to_string(std::chrono::duration<double>(Orologio::now() - inizio).count()));
  }

  // A start whose set-up step never fetched the speech package's files: the
  // install finds no packages.
  void avviaSenzaPacchetti() {
    // Beside the first run's folders, which go with it.
    std::string modello = prova_desktop::radice() + "/cache-vuota-XXXXXX";
    ASSERT_NE(mkdtemp(modello.data()), nullptr);
    const fs::path vuota = modello;
    fs::create_directories(vuota / "npm");
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, vuota.string());
    ASSERT_FALSE(app_->radice().empty());
    ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
  }

  // The user's clipboard (text and HTML), owned by a fixture of our own.
  void appuntiDellUtente() { prova_app::appuntiDellUtente(proprietario_, app_->radice() / "proprietario.out"); }

  // The part the field gained after `prima`, which it must still start with. The
  // sanitized build's transcription takes seconds, many more on a busy machine:
  // the bound is generous, the wait ends as soon as the text is there.
  std::string aggiuntaDopo(const std::string& prima, std::chrono::milliseconds limite = 90s) {
    auto ora = app_->attendiCampoOltre(prima, limite);
    if (!ora.starts_with(prima)) {
      ADD_FAILURE() << "il campo non tiene più il testo di prima: «" << ora << "»";
      return ora;
    }
    return ora.substr(prima.size());
  }

  void foto(const std::string& nome) {
    EXPECT_TRUE(app_->foto(artefatti_ / (nome + ".png"))) << "nessuna foto dello schermo per " << nome;
  }
  // A photo once the pill shown after `mostrate` log lines is on screen, opaque.
  void fotoDellaPillola(const std::string& nome, std::size_t mostrate) {
    EXPECT_TRUE(app_->attendiNelRegistro("pillola: mostrata", mostrate, 5s)) << "la pillola non si è vista" << coda();
    foto(nome);
  }
  std::function<void()> fotoDurante(const std::string& nome, std::size_t mostrate) {
    return [this, nome, mostrate] { fotoDellaPillola(nome, mostrate); };
  }

  void tasto(const std::vector<std::string>& azioni) { ASSERT_TRUE(app_->tasto(azioni)) << "xdotool non riuscito"; }

  // Windows shown on the screen now (a popup menu is one, without a name or a pid).
  static std::set<std::string> finestreMostrate() {
    std::set<std::string> r;
    std::istringstream in(
        prova_desktop::uscitaDi({"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""}).value_or(""));
    for (std::string id; in >> id;) r.insert(id);
    return r;
  }
  static bool nuovaFinestra(const std::set<std::string>& prima) {
    auto ora = finestreMostrate();
    return std::any_of(ora.begin(), ora.end(), [&](const auto& id) { return !prima.count(id); });
  }
  // The main window's menu is the tray's, a widget menu the accessibility bus does
  // not show: reached with the keys, "Ultime dettature" then its last item.
  void apriLoStoricoDalMenu(bool fotografa) {
    auto prima = finestreMostrate();
    ASSERT_TRUE(app_->tocca("Menu di Velanto")) << app_->controlli();
    ASSERT_TRUE(finoA([&] { return nuovaFinestra(prima); }, 5s)) << "il menu non si è aperto";
    if (fotografa) foto("menu");
    prima = finestreMostrate();
    tasto({"key", "Down", "Down", "Down", "Down", "Right"});
    ASSERT_TRUE(finoA([&] { return nuovaFinestra(prima); }, 5s)) << "«Ultime dettature» non si è aperto";
    if (fotografa) foto("menu-ultime");
    tasto({"key", "Up", "Return"});
  }

  // Installed already, in place of the real speech service: the scripted one of
  // the engine tests, whose answers run away, `byte` long in all: "Good morning. "
  // and then "1.0." as one word. `fineInErrore`: a dictation's end fails there,
  // so the system recogniser writes it.
  void conServizioInFuga(std::size_t byte, bool fineInErrore) {
    const auto voce = app_->cartellaVoce();
    fs::create_directories(voce);
    fs::copy_file(fs::path(VELANTO_SORGENTI) / "tests/Nucleo/MotoriRete/dati/helper_finto.py", voce / "velanto-voce");
    fs::permissions(voce / "velanto-voce", fs::perms::owner_all);
    std::ofstream(voce / "installato.json") << R"({"versione":1,"motore":"mlx","macchina":"x86_64"})";
    std::ofstream(voce / "vocabolario.txt") << "velanto-vocabolario 1\nlingue en\n";
    nlohmann::json copione{{"fuga", {{"prima", "Good morning. "}, {"unita", "1.0."}, {"byte", byte}}}};
    if (fineInErrore) copione["errore_fine"] = 503;
    std::ofstream(voce / "copione.json") << copione.dump();
    std::ofstream(app_->radice() / "config/Velanto/impostazioni.json")
        << R"({"primoAvvioFatto":true,"linguaDettatura":"en","teniAudio":true})";
  }
  void avviaConIlCampo() {
    // The field first: with no window manager announcing focus changes, the app
    // knows the application in front when it starts, the one to paste into again.
    ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";
    ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
    ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 60s)) << "il servizio non è pronto" << coda();
    tasto({"search", "--name", "^Campo di dettatura$", "windowraise", "windowfocus"});
  }
  // The service's whole-clip answers so far: the retries'.
  std::size_t fughe() const {
    return conta(prova_desktop::leggi((app_->cartellaVoce() / "risposte.jsonl").string()),
                 R"({"percorso": "/trascrivi", "stato": 200)");
  }
  // A dictation the system recogniser writes, then its retry with the service
  // asked from the main window's history.
  void dettaERiprovaConIlServizio() {
    ASSERT_NO_FATAL_FAILURE(avviaConIlCampo());
    ASSERT_TRUE(app_->tieniEParla(prova_desktop::parlato("mattina", "Good morning, let us begin.")))
        << "dettatura non partita" << coda();
    prima_ = kPrima + aggiuntaDopo(kPrima);
    auto voci = app_->attendiVoci(1);
    ASSERT_EQ(voci.size(), 1u) << coda();
    ASSERT_EQ(voci[0]["motore_trascrizione"], "apple-transcriber") << coda();
    ASSERT_TRUE(app_->attendiPillolaNascosta()) << coda();
    ASSERT_NO_FATAL_FAILURE(apriLoStoricoDalMenu(false));
    ASSERT_TRUE(app_->tocca(voci[0]["finale"].substr(0, 8) + "*")) << app_->controlli();
    ASSERT_TRUE(app_->tocca("Riprova con Whisper")) << app_->controlli() << coda();
  }

  fs::path artefatti_;
  std::unique_ptr<AppVera> app_;
  std::unique_ptr<Figlio> proprietario_, custode_;
  std::string prima_;  // the field's text before the retry is pasted
};

TEST_F(Dettatura, AHeldKeyAndHandsFreeDictationLandAtTheCursorAndTheClipboardComesBack) {
  auto clipTenuta = prova_desktop::parlato("tenuta", kFraseTenuta);
  auto clipManiLibere = prova_desktop::parlato("manilibere", kFraseManiLibere);
  ASSERT_TRUE(fs::file_size(clipTenuta) > 32000u * 4) << "la frase di prova è troppo corta";
  ASSERT_NO_FATAL_FAILURE(avvia());
  // A clipboard manager, as a desktop has one: what the app owns at exit is handed to it.
  custode_ = std::make_unique<Figlio>(std::vector<std::string>{"/usr/bin/python3", kAppunti, "custode"},
                                      (app_->radice() / "custode.out").string());
  ASSERT_TRUE(finoA([&] { return custode_->uscita().find("pronto ") != std::string::npos; }, 10s))
      << "il gestore degli appunti non è partito";
  ASSERT_NO_FATAL_FAILURE(appuntiDellUtente());
  ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";

  // 1. Held key.
  auto elaborazioni = app_->quante("pillola: elaborazione");
  ASSERT_TRUE(app_->tieniEParla(clipTenuta, fotoDurante("pillola-ascolto", app_->quante("pillola: mostrata"))))
      << "dettatura non partita" << coda();
  auto rilascio = Orologio::now();
  if (app_->attendiNelRegistro("pillola: elaborazione", elaborazioni, 5s)) foto("pillola-elaborazione");
  auto aggiunta = aggiuntaDopo(kPrima);
  auto dalRilascio = std::chrono::duration<double>(Orologio::now() - rilascio).count();
  ASSERT_FALSE(aggiunta.empty()) << "nessun testo nel campo" << coda();
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(aggiunta[0]))) << aggiunta;
  EXPECT_TRUE(aggiunta.ends_with(". ")) << aggiunta;
  EXPECT_TRUE(somiglia(aggiunta, kFraseTenuta));
  RecordProperty("secondi_dal_rilascio_al_campo", std::to_string(dalRilascio));

  // The user's clipboard is back, both types.
  EXPECT_TRUE(finoA([] { return appunti() == kAppuntiUtente; }, 5s)) << "appunti: «" << appunti() << "»" << coda();
  EXPECT_EQ(appunti("text/html"), kHtmlUtente);

  // The history keeps it, with its audio and the local engine.
  auto voci = app_->attendiVoci(1);
  ASSERT_EQ(voci.size(), 1u) << coda();
  EXPECT_EQ(voci[0]["finale"], aggiunta);
  EXPECT_EQ(voci[0]["esito"], "incollato");
  EXPECT_EQ(voci[0]["motore_trascrizione"], "mlx-whisper");
  EXPECT_GT(std::stod(voci[0]["durata_audio"]), 3.0);
  ASSERT_FALSE(voci[0]["audio"].empty()) << "nessun audio registrato nello storico";
  auto audio = app_->radice() / "data/Velanto/storico-audio" / voci[0]["audio"];
  EXPECT_TRUE(fs::exists(audio)) << audio;
  if (fs::exists(audio)) {
    EXPECT_GT(fs::file_size(audio), 16000u * 2 * 3);  // 16 kHz, 16 bit, over 3 s
  }
  RecordProperty("tempi_dettatura", voci[0]["tempi"]);

  // The pill went listening, processing, hidden, in this order.
  EXPECT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
  auto log = app_->registro();
  auto a = log.find("pillola: ascolto"), e = log.find("pillola: elaborazione", a), n = log.find("pillola: nascosta", e);
  EXPECT_TRUE(a != std::string::npos && e != std::string::npos && n != std::string::npos)
      << "la pillola non è passata da ascolto, elaborazione, nascosta" << coda();

  // 2. Hands-free: a double tap starts, a tap ends.
  auto primaManiLibere = kPrima + aggiunta;
  auto maniLibere = app_->quante("pillola: maniLibere"), mostrate = app_->quante("pillola: mostrata");
  tasto({"key", "Control_R", "Control_R"});
  ASSERT_TRUE(app_->attendiNelRegistro("pillola: maniLibere", maniLibere, 5s)) << "niente mani libere" << coda();
  ASSERT_TRUE(AppVera::parla(clipManiLibere, fotoDurante("pillola-mani-libere", mostrate))) << coda();
  tasto({"key", "Control_R"});
  auto seconda = aggiuntaDopo(primaManiLibere);
  EXPECT_TRUE(somiglia(seconda, kFraseManiLibere)) << coda();
  EXPECT_TRUE(seconda.ends_with(". ")) << seconda;
  EXPECT_EQ(app_->attendiVoci(2).size(), 2u);
  EXPECT_TRUE(finoA([] { return appunti() == kAppuntiUtente; }, 5s)) << "appunti: «" << appunti() << "»";

  // 3. Into one of Velanto's own fields, the quick notes: the paste is received
  // there as anywhere else (its field reads the clipboard), nothing is offered
  // to copy by hand, and the user's clipboard comes back whole, HTML included.
  const auto notePrima = finestreMostrate();
  tasto({"key", "--clearmodifiers", "ctrl+alt+n"});
  ASSERT_TRUE(finoA([&] { return nuovaFinestra(notePrima); }, 10s)) << "le note rapide non si sono aperte" << coda();
  const auto nessunaLettura = app_->quante("incolla: nessunaLettura");
  ASSERT_TRUE(app_->tieniEParla(clipTenuta)) << "dettatura nelle note non partita" << coda();
  auto conLaNota = app_->attendiVoci(3);
  ASSERT_EQ(conLaNota.size(), 3u) << coda();
  EXPECT_EQ(conLaNota[2]["esito"], "incollato") << coda();
  EXPECT_EQ(app_->quante("incolla: nessunaLettura"), nessunaLettura) << coda();
  const auto nota = app_->radice() / "data/Velanto/scratchpad.json";
  EXPECT_TRUE(finoA([&] { return static_cast<bool>(somiglia(prova_desktop::leggi(nota.string()), kFraseTenuta)); }, 15s))
      << "il dettato non è nella nota: " << prova_desktop::leggi(nota.string()) << coda();
  EXPECT_TRUE(finoA([] { return appunti() == kAppuntiUtente && appunti("text/html") == kHtmlUtente; }, 5s))
      << "appunti: «" << appunti() << "»" << coda();
  // The history names the notes' program, Velanto, as it names any other, and
  // keeps the identifier it stores.
  EXPECT_EQ(conLaNota[2]["app"], "com.morvalesolutions.velanto");
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << coda();
  ASSERT_NO_FATAL_FAILURE(apriLoStoricoDalMenu(false));
  std::string controlli;
  EXPECT_TRUE(finoA(
      [&] {
        controlli = app_->controlli();
        return sullaStessaRiga(controlli, "label '" + conLaNota[2]["finale"].substr(0, 12), "label 'Velanto'");
      },
      10s))
      << "la riga della nota nello storico non dice «Velanto»" << controlli;
  EXPECT_EQ(controlli.find("com.morvalesolutions"), std::string::npos) << controlli;

  // 4. SIGTERM: an orderly shutdown, exit code 0, the clipboard kept by the manager.
  auto codice = app_->ferma(30s);
  ASSERT_TRUE(codice) << "l'app non è uscita entro 30 s dal SIGTERM" << coda();
  EXPECT_EQ(*codice, 0) << coda();
  log = app_->registro();
  for (auto riga : {"app: segnale 15 ricevuto, chiusura", "app: chiusa in ordine", "app: uscita"})
    EXPECT_NE(log.find(riga), std::string::npos) << riga << coda();
  EXPECT_EQ(appunti(), kAppuntiUtente) << "gli appunti dell'utente sono andati persi all'uscita" << coda();
}

TEST_F(Dettatura, TheSystemRecogniserStandsInForADeadServiceAndAMissingMicrophoneIsSaidNotHung) {
  // Two words, which the system recogniser scores as low as speech in another
  // language: written all the same, as it heard them (not always these words).
  auto breve = promptInglese("hello-world");
  auto clip = registrazioneInglese("riserva");
  ASSERT_NO_FATAL_FAILURE(avvia());
  // No clipboard manager on this desktop: the user's clipboard must outlive the app all the same.
  ASSERT_NO_FATAL_FAILURE(appuntiDellUtente());
  ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";

  // The speech service dies: the system recogniser answers and the history says so.
  auto servizio =
      prova_desktop::uscitaDi({"pgrep", "-o", "-f", "^" + (app_->cartellaVoce() / "velanto-voce").string() + " "});
  ASSERT_TRUE(servizio && !servizio->empty()) << "il servizio della voce non gira" << coda();
  ASSERT_EQ(kill(std::stoi(*servizio), SIGKILL), 0);
  auto avvisi = app_->quante("pillola: avviso");
  ASSERT_TRUE(app_->tieniEParla(breve)) << "dettatura non partita" << coda();
  auto aggiunta = aggiuntaDopo(kPrima, 20s);
  EXPECT_FALSE(aggiunta.empty()) << "il riconoscitore di sistema non ha dato testo" << coda();
  EXPECT_EQ(app_->quante("trascrizione vuota"), 0u) << coda();
  // The pill's done notice names the engine that wrote it.
  EXPECT_TRUE(app_->attendiNelRegistro("pillola: avviso", avvisi, 5s)) << "nessun avviso dopo la riserva" << coda();
  foto("pillola-scritto-da-pocketsphinx");
  auto voci = app_->attendiVoci(1);
  ASSERT_EQ(voci.size(), 1u) << coda();
  EXPECT_EQ(voci[0]["motore_trascrizione"], "apple-transcriber");
  EXPECT_NE(voci[0]["ripieghi"].find("riserva apple-transcriber al posto di mlx-whisper"), std::string::npos)
      << voci[0]["ripieghi"];
  EXPECT_EQ(voci[0]["finale"], aggiunta);

  // No microphone: the pill says so, nothing hangs. (A key press while a notice
  // shows only closes it: the notice is let go first.)
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
  auto modulo =
      prova_desktop::uscitaDi({"sh", "-c", "pactl list short modules | awk '/source_name=fifomic/ {print $1}'"});
  ASSERT_TRUE(modulo && !modulo->empty()) << "il modulo della sorgente del banco non c'è";
  ASSERT_EQ(prova_desktop::esegui({"pactl", "unload-module", *modulo}), 0);
  auto errori = app_->quante("pillola: errore"), pronte = app_->quante("app: fase pronta"),
       mostrate = app_->quante("pillola: mostrata");
  EXPECT_TRUE(app_->attendiNelRegistro("microfono perso", 0, 5s))
      << "l'app non ha visto sparire il microfono" << coda();
  tasto({"keydown", "Control_R"});
  EXPECT_TRUE(app_->attendiNelRegistro("pillola: errore", errori, 10s)) << "nessun errore nella pillola" << coda();
  fotoDellaPillola("pillola-senza-microfono", mostrate);
  tasto({"keyup", "Control_R"});
  EXPECT_TRUE(app_->attendiNelRegistro("app: fase pronta", pronte, 10s)) << "l'app non è tornata pronta" << coda();

  // The source back: dictation works again.
  ripristinaSorgente();
  ASSERT_TRUE(sorgentePresente()) << "la sorgente del banco non è tornata";
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
  auto primaDiNuovo = app_->testoCampo();
  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  auto ancora = aggiuntaDopo(primaDiNuovo);
  EXPECT_TRUE(somiglia(ancora, kFraseRegistrata)) << coda();
  voci = app_->attendiVoci(2);
  ASSERT_EQ(voci.size(), 2u) << coda();
  EXPECT_EQ(voci[1]["motore_trascrizione"], "mlx-whisper");
  EXPECT_TRUE(finoA([] { return appunti() == kAppuntiUtente; }, 5s)) << "appunti: «" << appunti() << "»" << coda();

  auto codice = app_->ferma(30s);
  ASSERT_TRUE(codice) << "l'app non è uscita entro 30 s dal SIGTERM" << coda();
  EXPECT_EQ(*codice, 0) << coda();
  EXPECT_EQ(appunti(), kAppuntiUtente) << "gli appunti dell'utente sono andati persi all'uscita" << coda();
  EXPECT_EQ(appunti("text/html"), kHtmlUtente);
}

TEST_F(Dettatura, TheHistoryRetriesWithTheOtherEnginePastesAgainAndTheTrashGivesTheEntryBack) {
  auto clip = registrazioneInglese("tenuta");
  // The field first: with no window manager announcing focus changes, the app
  // knows the application in front when it starts, the one to paste into again.
  ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";
  ASSERT_NO_FATAL_FAILURE(avvia());
  // The welcome window of the first start is let go, and the main window's tour it starts.
  ASSERT_TRUE(app_->tocca("Fatto")) << app_->controlli();
  ASSERT_TRUE(app_->tocca("Chiudi")) << app_->controlli();
  // The field in front again, as a click on it would do with a window manager.
  tasto({"search", "--name", "^Campo di dettatura$", "windowraise", "windowfocus"});
  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  const auto aggiunta = aggiuntaDopo(kPrima);
  ASSERT_FALSE(aggiunta.empty()) << coda();
  auto voci = app_->attendiVoci(1);
  ASSERT_EQ(voci.size(), 1u) << coda();
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << coda();

  // The history from the main window's menu; the entry is its first row.
  ASSERT_NO_FATAL_FAILURE(apriLoStoricoDalMenu(true));
  const auto inizio = voci[0]["finale"].substr(0, 12);
  ASSERT_TRUE(app_->tocca(inizio + "*")) << "la riga della dettatura non c'è" << app_->controlli();
  foto("storico-dettaglio");

  // Retried with the system recogniser, then pasted again into the field.
  ASSERT_TRUE(app_->tocca("Riprova con PocketSphinx")) << app_->controlli() << coda();
  ASSERT_TRUE(app_->tocca("Incolla", 60s)) << "la riprova non è finita" << app_->controlli() << coda();
  const auto incollata = aggiuntaDopo(kPrima + aggiunta, 20s);
  EXPECT_FALSE(incollata.empty()) << "niente incollato di nuovo" << coda();
  foto("storico-riprova");
  ASSERT_TRUE(app_->tocca("Tieni questa")) << app_->controlli();
  ASSERT_TRUE(finoA([&] { return dettature(app_->db()).at(0)["motore_trascrizione"] == "apple-transcriber"; }, 10s))
      << "la riprova non è nello storico" << coda();

  // Deleted into the trash, then restored from the main window's trash page.
  ASSERT_TRUE(app_->tocca("Cancella")) << app_->controlli();
  ASSERT_TRUE(finoA([&] { return dettature(app_->db()).empty(); }, 10s)) << "la voce è ancora nello storico" << coda();
  ASSERT_TRUE(app_->tocca("Cestino")) << app_->controlli();
  foto("cestino-con-la-dettatura");
  ASSERT_TRUE(app_->tocca("Ripristina")) << app_->controlli() << coda();
  // Its audio comes back with it.
  ASSERT_TRUE(finoA(
      [&] {
        voci = dettature(app_->db());
        return voci.size() == 1 && !voci[0]["audio"].empty();
      },
      10s))
      << "la voce non è tornata con il suo audio" << coda();
  EXPECT_EQ(voci[0]["motore_trascrizione"], "apple-transcriber");
  EXPECT_NE(incollata.find(voci[0]["finale"].substr(0, 10)), std::string::npos)
      << "incollato «" << incollata << "», riprovato «" << voci[0]["finale"] << "»";

  // Into the trash again, then "Cancella tutto" in the settings' history tab:
  // the history and the trash's dictations are gone for good.
  ASSERT_NO_FATAL_FAILURE(apriLoStoricoDalMenu(false));
  ASSERT_TRUE(app_->tocca(voci[0]["finale"].substr(0, 12) + "*")) << app_->controlli();
  ASSERT_TRUE(app_->tocca("Cancella")) << app_->controlli();
  ASSERT_TRUE(finoA([&] { return dettature(app_->db()).empty(); }, 10s)) << coda();
  ASSERT_TRUE(app_->tocca("Impostazioni")) << app_->controlli();
  ASSERT_TRUE(app_->tocca("Storico")) << app_->controlli();
  ASSERT_TRUE(app_->tocca("Cancella tutto lo storico…")) << app_->controlli();
  ASSERT_TRUE(app_->tocca("Cancella tutto")) << app_->controlli();
  ASSERT_TRUE(app_->tocca("Cestino")) << app_->controlli();
  EXPECT_TRUE(finoA([&] { return app_->controlli().find("'Ripristina'") == std::string::npos; }, 10s))
      << "la dettatura è ancora nel cestino" << app_->controlli();
  foto("cestino-dopo-cancella-tutto");

  auto codice = app_->ferma(30s);
  ASSERT_TRUE(codice) << coda();
  EXPECT_EQ(*codice, 0) << coda();
}

// A short sentence said alone, with the quiet a held key leaves around it: pasted
// with its closing stop, so the next dictation starts a sentence of its own.
// A runaway answer as large as the app takes (4 MiB), one word of a repeated unit:
// the history's retry with the service comes with the loop collapsed and is pasted.
TEST_F(Dettatura, AFourMebibyteRunawayIsPastedWithItsLoopCollapsed) {
  ASSERT_NO_FATAL_FAILURE(conServizioInFuga(std::size_t{4} << 20, true));
  ASSERT_NO_FATAL_FAILURE(dettaERiprovaConIlServizio());
  // The sanitized build cleans 4 MiB in seconds, many more on a busy machine: the
  // bound is generous, the wait ends as soon as the retry is done.
  ASSERT_TRUE(app_->tocca("Incolla", 120s)) << "la riprova non è finita" << app_->controlli() << coda();
  // Pasted again as it stands, with no space after it.
  EXPECT_TRUE(finoA([&] { return app_->testoCampo() == prima_ + "Good morning. 1.0."; }, 30s))
      << "il campo tiene «" << app_->testoCampo() << "»" << coda();
  EXPECT_EQ(fughe(), 1u);
}

// A SIGTERM that comes while a dictation's runaway answer is cleaned ends the
// app in order. Half a mebibyte: the sanitized build reads and parses 4 MiB
// slower than the service's allowance, and the system recogniser would write the
// dictation instead. That the cleaning keeps off the window's loop is the test of
// the engines the app composes (Velanto/Componenti): cleaned in moments, this
// much would not hold the loop long enough for a signal to tell.
TEST_F(Dettatura, ASigtermWhileADictationsRunawayIsCleanedEndsTheAppInOrder) {
  ASSERT_NO_FATAL_FAILURE(conServizioInFuga(std::size_t{512} << 10, false));
  ASSERT_NO_FATAL_FAILURE(avviaConIlCampo());
  const auto pulizie = app_->quante("trascrizione: ripulisco ");
  ASSERT_TRUE(app_->tieniEParla(prova_desktop::parlato("mattina", "Good morning, let us begin.")))
      << "dettatura non partita" << coda();
  // Whichever engine's text it is, the app cleans it now.
  ASSERT_TRUE(app_->attendiNelRegistro("trascrizione: ripulisco ", pulizie, 60s)) << "nessun testo" << coda();
  const auto uscita = app_->ferma(60s);
  ASSERT_TRUE(uscita.has_value()) << "SIGTERM non ascoltato entro 60 s" << coda();
  EXPECT_EQ(*uscita, 0) << coda();
  EXPECT_EQ(app_->quante("app: chiusa in ordine"), 1u) << coda();
}

// A first start says from its first moment what a dictation transcribes: until
// the speech service is installed the system recogniser alone takes one, in
// English. Here the install finds no packages, so that moment lasts.
TEST_F(Dettatura, TheFirstStartSaysOnlyEnglishIsTranscribedBeforeTheVoiceIsInstalled) {
  ASSERT_NO_FATAL_FAILURE(avviaSenzaPacchetti());
  std::string controlli;
  const bool detto = finoA(
      [&] {
        controlli = app_->controlli();
        return controlli.find("Qui la dettatura trascrive solo l'inglese.") != std::string::npos;
      },
      30s, 200ms);
  EXPECT_TRUE(detto) << "la finestra dei primi passi non dice che si trascrive solo l'inglese" << controlli;
  EXPECT_EQ(app_->quante("app: trascrizione pronta"), 0u) << "la voce si è installata: la prova non vale" << coda();
}

// The voice asked for again from the first-launch window, its packages still
// missing: the window says why under the button, as the log does.
TEST_F(Dettatura, PreparingTheVoiceWithoutItsPackagesSaysWhyUnderTheButton) {
  ASSERT_NO_FATAL_FAILURE(avviaSenzaPacchetti());
  ASSERT_TRUE(app_->attendiNelRegistro("voce non preparata", 0, 60s)) << coda();
  const auto prima = app_->quante("voce non preparata");
  ASSERT_TRUE(app_->tocca("Prepara la voce")) << app_->controlli();
  ASSERT_TRUE(app_->attendiNelRegistro("voce non preparata", prima, 60s)) << "nessuna nuova preparazione" << coda();
  std::string controlli;
  EXPECT_TRUE(finoA(
      [&] {
        controlli = app_->controlli();
        return subitoSotto(controlli, "push button 'Prepara la voce'",
                           "label 'Non è riuscita: Installazione non riuscita (codice 1): installa: manca ");
      },
      10s, 200ms))
      << "sotto il pulsante non c'è il perché" << controlli;
  EXPECT_NE(controlli.find("esegui scripts/prepara.sh"), std::string::npos) << controlli;
}

TEST_F(Dettatura, ThanksSaidAloneIsPastedWithItsStopAndTheNextDictationStartsWithACapital) {
  const auto clip = clipGrazie();
  ASSERT_FALSE(clip.empty());
  auto seguito = prova_desktop::parlato("seguito", "Please send the report.");
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";

  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  const auto grazie = aggiuntaDopo(kPrima);
  EXPECT_EQ(grazie, "Thank you. ") << coda();
  auto voci = app_->attendiVoci(1);
  ASSERT_EQ(voci.size(), 1u) << coda();
  EXPECT_EQ(voci[0]["grezzo"], "Thank you.");
  EXPECT_EQ(voci[0]["motore_trascrizione"], "mlx-whisper");

  ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
  ASSERT_TRUE(app_->tieniEParla(seguito)) << "dettatura non partita" << coda();
  const auto dopo = aggiuntaDopo(kPrima + grazie);
  ASSERT_FALSE(dopo.empty()) << coda();
  EXPECT_TRUE(dopo.starts_with("Please")) << dopo;
}

// A dictation into a quick note a few bytes short of its bound: the note does
// not take it and says so at its caret, as a dictation, with the room left; the
// dictation is not a paste (the history says it was only copied) and stays on
// the clipboard, which the pill offers to copy again; the note is as it was.
TEST_F(Dettatura, ADictationANoteCannotTakeStaysOnTheClipboardAndIsSaidAsADictation) {
  const auto clip = clipGrazie();
  ASSERT_FALSE(clip.empty());
  std::string piena;
  for (int i = 1; piena.size() < 64 * 1024; ++i) piena += "Riga " + std::to_string(i) + " di una nota quasi piena.\n";
  piena.resize(64 * 1024 - 6);
  const auto file = app_->radice() / "data/Velanto/scratchpad.json";
  fs::create_directories(file.parent_path());
  const auto ieri = std::chrono::system_clock::now() - std::chrono::hours(24);
  std::ofstream(file, std::ios::binary) << nucleo::Taccuino::codifica({{fondamenta::Uuid::casuale(), piena, ieri, ieri}});
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_NO_FATAL_FAILURE(appuntiDellUtente());
  const auto notePrima = finestreMostrate();
  tasto({"key", "--clearmodifiers", "ctrl+alt+n"});
  ASSERT_TRUE(finoA([&] { return nuovaFinestra(notePrima); }, 10s)) << "le note rapide non si sono aperte" << coda();
  ASSERT_TRUE(finoA([&] { return app_->controlli().find("label 'Riga 1 di una nota quasi piena.'") != std::string::npos; }, 10s))
      << app_->controlli();
  tasto({"key", "--clearmodifiers", "ctrl+End"});
  const auto recuperi = app_->quante("pillola: recupero");
  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  auto voci = app_->attendiVoci(1);
  ASSERT_EQ(voci.size(), 1u) << coda();
  EXPECT_EQ(voci[0]["esito"], "soloCopiato") << coda();
  EXPECT_EQ(app_->quante("incolla: rifiutato"), 1u) << coda();
  // On the clipboard (read back without its trailing spaces), and offered again by the pill.
  auto dettato = voci[0]["finale"];
  while (!dettato.empty() && dettato.back() == ' ') dettato.pop_back();
  EXPECT_TRUE(finoA([&] { return appunti() == dettato; }, 10s))
      << "appunti: «" << appunti() << "», dettato «" << voci[0]["finale"] << "»" << coda();
  EXPECT_TRUE(app_->attendiNelRegistro("pillola: recupero", recuperi, 10s)) << coda();
  // Said in the note's window as a dictation, with the room left.
  const std::string detto =
      "La dettatura non entra in questo campo: accoglie 64 KB in tutto e resta posto per 6 byte. L'ho lasciata negli "
      "appunti.";
  EXPECT_TRUE(finoA([&] { return app_->controlli().find(detto) != std::string::npos; }, 10s)) << app_->controlli();
  // The note as it was.
  const auto salvate = nucleo::Taccuino::decodifica(prova_desktop::leggi(file.string()));
  ASSERT_EQ(salvate.size(), 1u);
  EXPECT_TRUE(salvate[0].testo == piena) << salvate[0].testo.size() << " bytes";
}

// Italian said to the English model, with the quiet a held key leaves around it:
// the model answers it with its note "(speaking in foreign language)", which is
// not pasted, wherever the capture cuts the quiet (a sentence it answers with
// invented English instead scores about the threshold, above or below it by how
// much quiet comes first: the service's test checks that case on fixed clips);
// the dictation ends as one with voice and no words (the pill then says so, that
// another language may have been spoken), and the history keeps nothing. The
// quiet is a microphone's, dithered: half a second of digital zeros at the start
// is a dead microphone to the app, which rebuilds it and cuts the speech by
// however long the rebuild takes on a busy machine.
TEST_F(Dettatura, ItalianSpeechPastesNothingAndKeepsNothing) {
  const auto wav = (app_->radice() / "italiano.wav").string(), clip = (app_->radice() / "italiano.raw").string();
  ASSERT_EQ(prova_desktop::esegui(
                {"espeak-ng", "-v", "it", "-s", "150", "-w", wav, "Domani vado al mercato a comprare la frutta."}),
            0);
  ASSERT_EQ(prova_desktop::esegui({"sox", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t",
                                   "raw", clip, "pad", "0.5", "0.5"}),
            0);
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";
  const auto vuote = app_->quante("trascrizione vuota: "), mostrate = app_->quante("pillola: mostrata");
  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("trascrizione vuota: ", vuote, 90s)) << "qualcosa è stato trascritto" << coda();
  EXPECT_EQ(app_->quante("con voce chiara"), 1u) << coda();
  fotoDellaPillola("pillola-altra-lingua", mostrate);
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
  EXPECT_EQ(app_->testoCampo(), kPrima);
  EXPECT_TRUE(dettature(app_->db()).empty()) << coda();
}

// The quit asked from the app's own settings while a quick note cannot be written
// (the data folder's disk is full) asks first: staying open is honoured, and
// quitting anyway then quits.
TEST_F(Dettatura, AQuitAskedWithANoteTheFullDiskCannotTakeAsksFirst) {
  // Room for the speech service the first start installs (about 125 MB), then filled.
  prova_basi::DiscoPiccolo disco(std::size_t(256) << 20);
  ASSERT_TRUE(disco.montato()) << disco.perche();
  fs::remove_all(app_->radice() / "data");
  fs::create_directory_symlink(*disco, app_->radice() / "data");
  ASSERT_NO_FATAL_FAILURE(avvia());
  disco.riempi();
  ASSERT_TRUE(app_->tocca("Scratchpad")) << app_->controlli();
  ASSERT_TRUE(app_->tocca("Nuova nota")) << app_->controlli();
  // The notes window takes the keyboard for its editor.
  ASSERT_TRUE(prova_harness::finoA([] {
    auto n = prova_desktop::uscitaDi({"xdotool", "getwindowfocus", "getwindowname"});
    return n && n->find("Scratchpad") != std::string::npos;
  })) << app_->controlli();
  tasto({"type", "--delay", "20", "Latte e pane"});
  const auto esci = [&] {
    ASSERT_TRUE(app_->tocca("Impostazioni")) << app_->controlli();
    ASSERT_TRUE(app_->tocca("Esci da Velanto")) << app_->controlli();
  };
  const auto domande = app_->quante("uscita chiesta con 1 note non salvate");
  ASSERT_NO_FATAL_FAILURE(esci());
  ASSERT_TRUE(app_->attendiNelRegistro("uscita chiesta con 1 note non salvate", domande, prova_harness::kRete))
      << coda();
  ASSERT_TRUE(app_->tocca("Resta aperta")) << app_->controlli();
  // Still here: the settings open again and the same question comes back.
  ASSERT_NO_FATAL_FAILURE(esci());
  ASSERT_TRUE(app_->attendiNelRegistro("uscita chiesta con 1 note non salvate", domande + 1, prova_harness::kRete))
      << coda();
  ASSERT_TRUE(app_->tocca("Esci comunque")) << app_->controlli();
  EXPECT_EQ(app_->processo()->fine(prova_harness::kRete), 0) << coda();
}

// Two text editors and a terminal, with their desktop entries as their packages
// install them: the real mousepad, and windows with gedit's and xfce4-terminal's
// classes. The history keeps the program each text went to beside the kind the
// tables key on (both editors one kind), and names each by its own entry: the
// mousepad dictation says Mousepad, though gedit's entry is there too.
TEST_F(Dettatura, TheHistoryNamesTheProgramEachDictationWentToByItsOwnDesktopEntry) {
  const auto voci = app_->radice() / "voci";
  prova_desktop_voci::scrivi(voci);
  // Before the system's own folders, which the toolkits need too.
  const char* sistema = std::getenv("XDG_DATA_DIRS");
  app_->altroAmbiente = {"XDG_DATA_DIRS=" + voci.string() + ":" +
                         (sistema && *sistema ? sistema : "/usr/local/share:/usr/share")};
  const struct {
    const char* istanza;
    const char* classe;
    const char* frase;
    const char* app;
    bool terminale;
  } programmi[] = {
      {"mousepad", "Mousepad", "Good morning, let us begin.", "com.apple.TextEdit", false},
      {"gedit", "Gedit", "The meeting starts at nine tomorrow.", "com.apple.TextEdit", false},
      {"xfce4-terminal", "Xfce4-terminal", "Please send the quarterly report.", "com.apple.Terminal", true},
  };
  ASSERT_NO_FATAL_FAILURE(avvia());
  std::size_t fatte = 0;
  for (const auto& p : programmi) {
    SCOPED_TRACE(p.istanza);
    const auto clip = prova_desktop::parlato(std::string("programma-") + p.istanza, p.frase);
    std::unique_ptr<Figlio> finestra;
    const auto uscita = (app_->radice() / (std::string(p.istanza) + ".out")).string();
    if (std::string(p.istanza) == "mousepad") {
      // The program itself, given the keyboard as a window manager would.
      finestra = std::make_unique<Figlio>(std::vector<std::string>{"mousepad"}, uscita);
      ASSERT_TRUE(finoA(
          [] {
            return prova_desktop::esegui({"xdotool", "search", "--onlyvisible", "--class", "^mousepad$",
                                          "windowfocus", "--sync"}) == 0;
          },
          30s))
          << "mousepad non si è aperto" << prova_desktop::leggi(uscita);
    } else {
      std::vector<std::string> argv{"/usr/bin/python3", kCampo, "", (app_->radice() / "foto").string(),
                                    "--classe",        p.istanza, p.classe};
      if (p.terminale) argv.emplace_back("--terminale");
      finestra = std::make_unique<Figlio>(argv, uscita);
      ASSERT_TRUE(finoA([&] { return finestra->uscita().find("pronto ") != std::string::npos; }, 15s))
          << "la finestra di " << p.istanza << " non è partita";
    }
    ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
    ASSERT_EQ(app_->attendiVoci(++fatte).size(), fatte) << coda();
    ASSERT_TRUE(app_->attendiPillolaNascosta()) << coda();
  }
  const auto righe = dettature(app_->db());
  ASSERT_EQ(righe.size(), 3u);
  const char* attesi[][2] = {{"org.xfce.mousepad", "Mousepad"}, {"org.gnome.gedit", "gedit"},
                             {"xfce4-terminal", "Xfce Terminal"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(righe[i].at("programma"), attesi[i][0]) << i;
    EXPECT_EQ(righe[i].at("app"), programmi[i].app) << i;
    EXPECT_EQ(righe[i].at("esito"), "incollato") << i << coda();
  }
  // The history's rows, each beside the name of its own program.
  ASSERT_NO_FATAL_FAILURE(apriLoStoricoDalMenu(false));
  for (std::size_t i = 0; i < 3; ++i) {
    std::string controlli;
    EXPECT_TRUE(finoA(
        [&] {
          controlli = app_->controlli();
          return sullaStessaRiga(controlli, "label '" + righe[i].at("finale").substr(0, 12),
                                 std::string("label '") + attesi[i][1] + "'");
        },
        10s))
        << "la riga della dettatura in " << attesi[i][0] << " non dice «" << attesi[i][1] << "»" << controlli;
  }
}

// No clipboard manager runs: the user's clipboard the app put back after the paste
// must outlive the app even killed outright, right after the dictation; whoever
// keeps it goes as soon as the user copies something else.
TEST_F(Dettatura, TheUsersClipboardOutlivesTheAppKilledRightAfterADictation) {
  auto clip = prova_desktop::parlato("uccisa", kFraseTenuta);
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_NO_FATAL_FAILURE(appuntiDellUtente());
  ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";
  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  ASSERT_FALSE(aggiuntaDopo(kPrima).empty()) << "nessun testo nel campo" << coda();
  // The user's own owner lost the clipboard to the paste and ended: what comes
  // back is what the app put back.
  ASSERT_TRUE(proprietario_->fine(10s)) << "il proprietario degli appunti non li ha persi";
  ASSERT_TRUE(finoA([] { return appunti() == kAppuntiUtente; }, 10s))
      << "gli appunti dell'utente non sono tornati: «" << appunti() << "»" << coda();

  app_->processo()->segnale(SIGKILL);
  ASSERT_EQ(app_->processo()->fine(10s), 128 + SIGKILL) << "l'app non è morta entro 10 s dal SIGKILL";
  appuntiSopravvissuti(*app_, kAppuntiUtente, kHtmlUtente);
}

}  // namespace
