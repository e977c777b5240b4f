// The real speech service, as installed by its own script (fixture "voce"),
// started as a child process the way the app starts it, transcribing real
// recordings; and its refusals of broken installs and a taken port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "Cervello/Riconoscimento/Allucinazioni.hpp"
#include "Nucleo/Motori/Confronto.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"

// Figlio starts a program with an exact environment and waits for its end within a limit; Servizio
// adds a free port and an HTTP client to it. A Servizio must answer pronto before it is asked to
// transcribe. The ServizioReale cases share one running service, because loading the model is
// slow, and stop it at the end with a checked exit code. The InstallazioneGuasta cases each work
// in a folder of their own, where they spoil files and mostly read the exit code. The last case
// runs the install script itself and looks at what it leaves on disk.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using prova::voce::leggiFile;
using prova::voce::pcmDaWav;
using prova::voce::portaLibera;

// Treated as read-only: cases that need other contents work in a separate folder.
const fs::path installata = VELANTO_VOCE_PROVA;
const fs::path librivox = "/usr/share/pocketsphinx/test/data/librivox";
// The child gets this in its environment and the requests carry it in X-Velanto; the two must
// agree.
constexpr const char* token = "Zm9yLXRlc3RzLW9ubHktbm90LWEtcmVhbC10b2tlbjAx";

// Silence as 16-bit mono at 16 kHz: 5 s are 80000 samples, or 160000 bytes. The cast comes before
// the doubling, so the byte count stays even and no sample is split.
std::string pausa(double secondi) { return std::string(static_cast<std::size_t>(secondi * 16000) * 2, '\0'); }

// A child process with a bounded wait for its end (pidfd, no sleeping).
class Figlio {
 public:
  // posix_spawn does not search PATH, so the first argument must be a full path. The child sees
  // exactly the variables in ambiente and inherits no others. Both arrays must end with a null
  // pointer, and they point into the caller's strings, which outlive the call.
  Figlio(const std::vector<std::string>& argomenti, const std::vector<std::string>& ambiente) {
    std::vector<char*> a, e;
    for (const auto& s : argomenti) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : ambiente) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    int r = posix_spawn(&pid_, a[0], nullptr, nullptr, a.data(), e.data());
    EXPECT_EQ(r, 0) << argomenti[0];
    // After a failed start the pid is not to be relied on. -1 keeps the destructor from signalling
    // anything.
    if (r != 0) pid_ = -1;
    else pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Figlio() {
    // Once the exit code is known the child has been reaped and its number may belong to another
    // process, so it must not be signalled.
    if (pid_ > 0 && !codice_) {
      kill(pid_, SIGKILL);
      attendi(10);
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  // The exit code, or nothing when the child has not ended within `secondi`.
  std::optional<int> attendi(int secondi) { return attendiMs(secondi * 1000); }
  // The pidfd becomes readable when the child ends, which gives a wait with a limit; waitpid then
  // returns at once. A child can be reaped only once, so the code is kept and later calls return
  // it.
  std::optional<int> attendiMs(int ms) {
    if (codice_) return codice_;
    pollfd p{pidfd_, POLLIN, 0};
    if (pidfd_ < 0 || poll(&p, 1, ms) != 1) return std::nullopt;
    int st = 0;
    waitpid(pid_, &st, 0);
    // Death by a signal becomes 128 plus its number, as in a shell: SIGKILL gives 137. A crash
    // therefore cannot pass for exit code 0.
    codice_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return codice_;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> codice_;
};

std::vector<std::string> ambienteServizio() {
  std::vector<std::string> e{"VELANTO_VOCE_TOKEN=" + std::string(token), "PATH=/usr/bin:/bin",
                             "HOME=" + std::string(getenv("HOME") ? getenv("HOME") : "/tmp")};
  // The sanitizers' settings of the test run reach the service built with them.
  for (const char* v : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* x = getenv(v)) e.push_back(std::string(v) + "=" + x);
  return e;
}

// The installed service started the app's way: port, parent pid, token in the environment.
struct Servizio {
  // Members are initialised in the order they are declared, so porta must stay before figlio and
  // client, which both use it. The extra arguments go after the standard ones.
  explicit Servizio(std::vector<std::string> extra = {}, const fs::path& cartella = installata)
      : porta(portaLibera()),
        figlio(
            [&] {
              std::vector<std::string> a{(cartella / "velanto-voce").string(),
                                         "--porta",
                                         std::to_string(porta),
                                         "--genitore",
                                         std::to_string(getpid()),
                                         "--fili",
                                         "2"};
              a.insert(a.end(), extra.begin(), extra.end());
              return a;
            }(),
            ambienteServizio()),
        client("127.0.0.1", porta) {
    // Long enough for a health request that waits while the model loads, and for a long
    // transcription.
    client.set_read_timeout(120, 0);
    client.set_write_timeout(30, 0);
    client.set_connection_timeout(5, 0);
  }
  // The first health answer. Once the service listens (before its model loads)
  // a request waits for the answer; until then the connection is refused, and
  // the wait between tries is a bounded wait for the child's end.
  bool pronto() {
    // With refused connections the 1200 tries of 100 ms make about two minutes. If the child ends
    // in the meantime the loop gives up at once.
    for (int tentativi = 0; tentativi < 1200; ++tentativi) {
      auto r = client.Get("/salute", {{"X-Velanto", token}});
      if (r) return r->status == 200;
      if (figlio.attendiMs(100)) return false;
    }
    return false;
  }
  json trascrivi(const std::string& pcm, const std::string& lingua = "en") {
    auto r = client.Post("/trascrivi", {{"X-Velanto", token}, {"X-Lingua", lingua}}, pcm, "application/octet-stream");
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    // The last argument turns parse exceptions off: a malformed body gives a discarded value.
    return json::parse(r->body, nullptr, false);
  }
  int porta;
  Figlio figlio;
  httplib::Client client;
};

struct Registrazione {
  std::string pcm, testo;
};

// Each line has the form "<s> words </s> (name)". For "<s> he was late </s> (clip-01)" the text is
// "he was late" and the sound comes from clip-01.wav. Lines without these marks are skipped.
std::vector<Registrazione> registrazioni() {
  std::vector<Registrazione> v;
  std::ifstream t(librivox / "transcription");
  for (std::string riga; std::getline(t, riga);) {
    auto a = riga.find("<s> "), b = riga.find(" </s>"), c = riga.rfind('('), d = riga.rfind(')');
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
    v.push_back({pcmDaWav(librivox / (riga.substr(c + 1, d - c - 1) + ".wav")), riga.substr(a + 4, b - a - 4)});
  }
  return v;
}

class ServizioReale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists(installata / "installato.json")) << "manca l'installazione di prova in " << installata;
    servizio = new Servizio();
    ASSERT_TRUE(servizio->pronto()) << "il servizio non risponde a /salute";
  }
  static void TearDownTestSuite() {
    // The exit is requested and checked before the delete, whose destructor would kill a service
    // still running and hide a failed shutdown.
    kill(servizio->figlio.pid(), SIGTERM);
    EXPECT_EQ(servizio->figlio.attendi(20), 0) << "SIGTERM chiude il servizio con codice 0";
    delete servizio;
  }
  static Servizio* servizio;
};
Servizio* ServizioReale::servizio = nullptr;

TEST_F(ServizioReale, TrascriveLeRegistrazioniLibriVoxELaVoceSintetica) {
  auto regs = registrazioni();
  ASSERT_EQ(regs.size(), 5u);
  nucleo::Confronto::Errori totale;
  for (const auto& r : regs) {
    auto j = servizio->trascrivi(r.pcm);
    auto e = nucleo::Confronto::erroriParole(r.testo, j.value("testo", ""));
    // Errors and words are summed over all recordings before the rate is taken, so a short clip
    // weighs only as much as its words.
    totale = totale + e;
    // The decoder's score goes with the text, above what the app refuses as guessed.
    ASSERT_TRUE(j.contains("log_prob_media")) << j.dump();
    EXPECT_GE(j["log_prob_media"].get<double>(), cervello::Allucinazioni::sogliaLogProbabilita) << j.dump();
    std::cout << "  " << e.modifiche << "/" << e.riferimento << "  " << j.value("testo", "") << "\n";
  }
  EXPECT_LT(totale.tasso(), 0.10) << totale.modifiche << " errori su " << totale.riferimento << " parole";

  // English speech made with espeak-ng at test time.
  auto tmp = fs::temp_directory_path() / ("velanto-voce-espeak-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  const std::string frase = "Please send the quarterly report to the whole team before Friday.";
  Figlio e({"/usr/bin/espeak-ng", "-v", "en-us", "-s", "150", "-w", (tmp / "a.wav").string(), frase},
           {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(e.attendi(30), 0);
  // The speech is brought to 16 kHz, mono, 16 bit, the form the service is sent elsewhere. -D
  // turns dithering off, so no random noise is added to the samples.
  Figlio s({"/usr/bin/sox", "-D", (tmp / "a.wav").string(), "-r", "16000", "-c", "1", "-b", "16", "-e",
            "signed-integer", (tmp / "b.wav").string()},
           {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(s.attendi(30), 0);
  auto j = servizio->trascrivi(pcmDaWav(tmp / "b.wav"));
  fs::remove_all(tmp);
  auto err = nucleo::Confronto::erroriParole(frase, j.value("testo", ""));
  // Two word errors out of the sentence's eleven.
  EXPECT_LE(err.modifiche, 2) << j.value("testo", "");
}

TEST_F(ServizioReale, LaSessioneDaLoStessoTestoDellaClipIntera) {
  auto r = registrazioni().at(0);
  // The same clip sent in one request is the reference for the session below.
  auto intera = servizio->trascrivi(r.pcm).value("testo", "");
  EXPECT_FALSE(intera.empty());
  auto inizio = servizio->client.Post("/sessione/inizia", {{"X-Velanto", token}},
                                      json{{"lingua", "en"},
                                           {"pezzi",
                                            {{"pausa_s", 1.0},
                                             {"minimo_tratto_s", 15.0},
                                             {"massimo_tratto_s", 25.0},
                                             {"parole_precedenti", 40},
                                             {"calore", true}}}}
                                          .dump(),
                                      "application/json");
  ASSERT_TRUE(inizio);
  ASSERT_EQ(inizio->status, 200);
  std::string id = json::parse(inizio->body)["sessione"];
  // Chunks of 0.1 s as the app sends them while the user speaks; the rest with the end.
  std::size_t i = 0;
  // 3200 bytes are 1600 samples, or 0.1 s. The loop stops with between 8000 and 11200 bytes
  // unsent, about 0.25 to 0.35 s, so the closing request still carries sound. The subtraction is
  // unsigned, so the clip must be longer than 8000 bytes.
  for (; i + 3200 < r.pcm.size() - 8000; i += 3200) {
    auto p = servizio->client.Post(("/sessione/pezzo?id=" + id).c_str(), {{"X-Velanto", token}}, r.pcm.substr(i, 3200),
                                   "application/octet-stream");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->status, 200);
  }
  // i stands at the first byte not yet sent, so nothing is lost or sent twice.
  auto fine = servizio->client.Post(("/sessione/fine?id=" + id).c_str(), {{"X-Velanto", token}}, r.pcm.substr(i),
                                    "application/octet-stream");
  ASSERT_TRUE(fine);
  ASSERT_EQ(fine->status, 200) << fine->body;
  EXPECT_EQ(json::parse(fine->body)["testo"], intera);
  // The score must be equal too, not just close: the pieces have to lead to the same decoding as
  // the whole clip, and a repeated request to the same result.
  EXPECT_EQ(json::parse(fine->body)["log_prob_media"], servizio->trascrivi(r.pcm)["log_prob_media"]);
}

TEST_F(ServizioReale, UnaRegistrazioneDi70SecondiSiTagliaESiTrascriveTutta) {
  auto regs = registrazioni();
  std::string pcm, riferimento;
  // The length is checked only after a full round of the recordings, so the audio ends past 70 s
  // (2240000 bytes) and never in the middle of a clip.
  while (pcm.size() < 70u * 16000 * 2)
    for (const auto& r : regs) {
      // The reference grows in the same order as the sound, and the 0.6 s of silence keeps the
      // last word of one clip apart from the first of the next.
      pcm += r.pcm + pausa(0.6);
      riferimento += r.testo + " ";
    }
  ASSERT_GT(pcm.size(), 70u * 16000 * 2);
  auto j = servizio->trascrivi(pcm);
  auto e = nucleo::Confronto::erroriParole(riferimento, j.value("testo", ""));
  EXPECT_LT(e.tasso(), 0.10) << e.modifiche << "/" << e.riferimento << ": " << j.value("testo", "");
}

TEST_F(ServizioReale, SilenzioVuotoELinguaNonServita) {
  // The default "?" tells a missing field from the empty text wanted for silence.
  EXPECT_EQ(servizio->trascrivi(pausa(5)).value("testo", "?"), "");
  // Posted directly, because trascrivi records a failure for any status but 200.
  auto r = servizio->client.Post("/trascrivi", {{"X-Velanto", token}, {"X-Lingua", "it"}}, registrazioni().at(1).pcm,
                                 "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_EQ(json::parse(r->body)["errore"], "lingua non servita dal modello: it");
  auto s = servizio->client.Get("/salute", {{"X-Velanto", token}});
  ASSERT_TRUE(s);
  auto j = json::parse(s->body);
  EXPECT_EQ(j["lingue"], json::array({"en"}));
  EXPECT_EQ(j["modello"], "whisper-tiny.en-int8");
  EXPECT_EQ(j["motore"], "mlx");
}

// A copy of the installation with one file spoiled.
class InstallazioneGuasta : public ::testing::Test {
 protected:
  // The program is a real copy and the other files are links into the installation. The test's
  // name and the pid in the folder name keep cases and parallel runs apart.
  void SetUp() override {
    cartella = fs::temp_directory_path() / ("velanto-voce-guasta-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(cartella);
    fs::copy_file(installata / "velanto-voce", cartella / "velanto-voce");
    for (const char* f : {"libonnxruntime.so.1", "modello.onnx", "vocabolario.txt", "prova-voce.pcm"})
      fs::create_symlink(installata / f, cartella / f);
  }
  void TearDown() override { fs::remove_all(cartella); }
  // The link has to go first: writing through it would overwrite the installed file that the other
  // tests use.
  void sostituisci(const char* nome, const std::string& contenuto) {
    fs::remove(cartella / nome);
    std::ofstream(cartella / nome, std::ios::binary) << contenuto;
  }
  // Nothing comes back if the service is still running after 60 s, so one that starts despite the
  // damage fails the comparison with 97; its destructor then kills it.
  std::optional<int> esito() {
    Servizio s({}, cartella);
    return s.figlio.attendi(60);
  }
  fs::path cartella;
};

TEST_F(InstallazioneGuasta, ModelloTroncatoONonOnnxEsce97) {
  // The first 1048576 bytes: a file that begins like the real model but breaks off. The second try
  // is a web page saved under the model's name.
  std::string inizio = leggiFile(installata / "modello.onnx").substr(0, 1 << 20);
  sostituisci("modello.onnx", inizio);
  EXPECT_EQ(esito(), 97);
  sostituisci("modello.onnx", "<html><body>Not found</body></html>");
  EXPECT_EQ(esito(), 97);
}

TEST_F(InstallazioneGuasta, RuntimeMancanteOTabellaRovinataEsce97) {
  fs::remove(cartella / "libonnxruntime.so.1");
  EXPECT_EQ(esito(), 97);
  // The runtime is put back first, so the second exit can come only from the spoiled table.
  fs::create_symlink(installata / "libonnxruntime.so.1", cartella / "libonnxruntime.so.1");
  sostituisci("vocabolario.txt", "velanto-vocabolario 1\nlingue en\nprimo-speciale 3\n2121\nzz\n");
  EXPECT_EQ(esito(), 97);
}

TEST_F(InstallazioneGuasta, PortaOccupataEsce98EsenzaTokenEsce2) {
  httplib::Server occupante;
  // Holding the port is enough; this server never has to answer.
  int porta = occupante.bind_to_any_port("127.0.0.1");
  ASSERT_GT(porta, 0);
  // Started through Figlio, since Servizio would pick a free port of its own and always pass the
  // token.
  Figlio f({(cartella / "velanto-voce").string(), "--porta", std::to_string(porta)}, ambienteServizio());
  EXPECT_EQ(f.attendi(30), 98);
  // The port is free this time, so the missing token is what stops it.
  Figlio g({(cartella / "velanto-voce").string(), "--porta", std::to_string(portaLibera())}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(g.attendi(30), 2);
}

TEST_F(InstallazioneGuasta, EsceQuandoIlGenitoreNonCEPiu) {
  // A parent that has already ended: the service notices and leaves by itself.
  Figlio breve({"/bin/true"}, {});
  // Once its end has been awaited the child is reaped, and its pid no longer names a living
  // parent.
  ASSERT_EQ(breve.attendi(10), 0);
  Figlio f({(cartella / "velanto-voce").string(), "--porta", std::to_string(portaLibera()), "--genitore",
            std::to_string(breve.pid())},
           ambienteServizio());
  // Leaving because the parent is gone counts as a normal end, with code 0.
  EXPECT_EQ(f.attendi(60), 0);
}

}  // namespace

namespace {

// Another model of the same form declares its own languages in its token table;
// the service serves exactly those.
TEST_F(InstallazioneGuasta, UnAltroModelloServeLeLingueDellaSuaTabella) {
  std::string tabella = leggiFile(installata / "vocabolario.txt");
  // Changes the table in memory. The search includes the newline before the key, so it matches
  // only at the start of a line and never the table's first one; the replacement runs up to the
  // next newline and leaves it in place. The assertion leaves only this lambda, not the test.
  auto sostituisciRiga = [&](const std::string& inizio, const std::string& nuova) {
    auto p = tabella.find("\n" + inizio);
    ASSERT_NE(p, std::string::npos);
    tabella.replace(p + 1, tabella.find('\n', p + 1) - p - 1, nuova);
  };
  sostituisciRiga("nome ", "nome altro-modello");
  sostituisciRiga("lingue ", "lingue en it");
  // Written under a name of its own and passed by option, so the linked vocabolario.txt stays as
  // installed.
  std::ofstream(cartella / "altro.txt", std::ios::binary) << tabella;
  Servizio s({"--vocabolario", (cartella / "altro.txt").string()}, cartella);
  ASSERT_TRUE(s.pronto());
  auto salute = json::parse(s.client.Get("/salute", {{"X-Velanto", token}})->body);
  EXPECT_EQ(salute["modello"], "altro-modello");
  EXPECT_EQ(salute["lingue"], json::array({"en", "it"}));
  // One second of silence will do, as only the status is checked: "it" is refused by the installed
  // model and accepted with this table.
  auto r =
      s.client.Post("/trascrivi", {{"X-Velanto", token}, {"X-Lingua", "it"}}, pausa(1), "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // "de" is not in the new table, so the service must still refuse what is not listed.
  r = s.client.Post("/trascrivi", {{"X-Velanto", token}, {"X-Lingua", "de"}}, pausa(1), "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  // Stopped by signal and checked here, before the destructor would kill it.
  kill(s.figlio.pid(), SIGTERM);
  EXPECT_EQ(s.figlio.attendi(30), 0);
}

}  // namespace

namespace {

// The install's check of the new service runs with nothing of the user's
// environment: their home, cache and temp folder gain nothing (the runtime keeps a
// database, a device id and logs of its own), and nothing of the check stays in
// the service's folder.
TEST(InstallazioneReale, LaProvaDellInstallazioneNonLasciaNullaFuoriNeDentro) {
  const fs::path radice = fs::temp_directory_path() / ("velanto-installa-reale-" + std::to_string(getpid()));
  // Clears what an earlier run with the same pid may have left, which would upset the exact
  // listings below.
  fs::remove_all(radice);
  std::vector<std::string> ambiente{"PATH=/usr/bin:/bin",
                                    "VELANTO_VOCE=" + (radice / "voce").string(),
                                    "VELANTO_NPM=" + std::string(VELANTO_CACHE) + "/npm",
                                    "VELANTO_VOCE_CACHE=" + std::string(VELANTO_CACHE) + "/voce"};
  std::vector<fs::path> utente;
  // The user's four folders are replaced by new empty ones, so whatever is found in them
  // afterwards was put there by the install.
  for (auto [variabile, nome] : std::vector<std::pair<std::string, std::string>>{
           {"HOME", "casa"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_CONFIG_HOME", "config"}, {"TMPDIR", "tmp"}}) {
    fs::create_directories(radice / nome);
    ambiente.push_back(variabile + "=" + (radice / nome).string());
    utente.push_back(radice / nome);
  }
  for (const char* v : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* x = getenv(v)) ambiente.push_back(std::string(v) + "=" + x);
  const fs::path script = fs::path(VELANTO_VOCE_PROGRAMMA).parent_path() / "installa.sh";
  Figlio f({"/bin/bash", script.string()}, ambiente);
  EXPECT_EQ(f.attendi(300), 0);
  EXPECT_TRUE(fs::exists(radice / "voce/installato.json"));
  for (const auto& c : utente)
    for (const auto& e : fs::recursive_directory_iterator(c)) ADD_FAILURE() << "left in the user's folders: " << e.path();
  // The comparison is exact, so a leftover file fails it as much as a missing one. The set also
  // makes the order in which the folder is read irrelevant.
  std::set<std::string> installati;
  for (const auto& e : fs::directory_iterator(radice / "voce")) installati.insert(e.path().filename().string());
  EXPECT_EQ(installati, (std::set<std::string>{"AVVISO.txt", "LICENZA-modello.txt", "installato.json",
                                               "libonnxruntime.so.1", "modello.onnx", "prova-voce.pcm",
                                               "velanto-voce", "vocabolario.txt"}));
  fs::remove_all(radice);
}

}  // namespace
