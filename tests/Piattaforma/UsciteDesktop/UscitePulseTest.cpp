// The outputs layer against the harness's sound server: an output of the test's
// own muted and turned down by name, a paplay stream listed as playing and
// muted alone, outputs coming and going heard.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Audio/UsciteAudio.hpp"

using namespace prova_desktop;
using piattaforma::ProprietaUscita;

namespace {

// A null sink of the test's own, unloaded at the end.
struct UscitaNulla {
  std::string nome, modulo;
  // pactl prints the index of the module it loaded, which is what unloading needs. When loading
  // fails modulo stays empty, and scarica then does nothing.
  explicit UscitaNulla(std::string n) : nome(std::move(n)) {
    auto m = uscitaDi({"pactl", "load-module", "module-null-sink", "sink_name=" + nome, "channels=2"});
    if (m) modulo = *m;
  }
  // Clearing the index makes a second call harmless: tests unload by hand and the destructor calls
  // this again.
  void scarica() {
    if (!modulo.empty()) esegui({"pactl", "unload-module", modulo});
    modulo.clear();
  }
  ~UscitaNulla() { scarica(); }
};

// A tone of `secondi` played by paplay into `uscita`; killed at the end.
struct Riproduzione {
  pid_t pid = -1;
  // The tone is written to a file before paplay opens it. The file name is fixed, so two of these
  // alive at once would share it.
  Riproduzione(const std::string& uscita, double secondi) {
    std::string wav = radice() + "/brano.wav";
    esegui({"sox", "-D", "-n", "-r", "44100", "-c", "2", wav, "synth", std::to_string(secondi), "sine", "330"});
    pid = avvia({"paplay", "--device=" + uscita, wav});
  }
  ~Riproduzione() {
    // The check matters: kill with -1 would signal every process this user may signal.
    if (pid > 0) {
      kill(pid, SIGKILL);
      attendi(pid);
    }
  }
};

// The stream of that process as pactl reports it: its index and whether it is muted.
struct FlussoVisto {
  std::string indice;
  bool muto = false;
};
// Reads the listing as a sequence: a header opens a stream, a mute line marks it, and the process
// id decides whether it is the one sought. This needs "Mute:" to come before the properties, as
// pactl prints it, and in English. "Sink Input #42" gives the index "42", since the prefix is 12
// characters long.
std::optional<FlussoVisto> flussoDi(pid_t pid) {
  auto testo = uscitaDi({"pactl", "list", "sink-inputs"});
  if (!testo) return std::nullopt;
  std::istringstream in(*testo);
  std::string riga;
  FlussoVisto corrente;
  while (std::getline(in, riga)) {
    if (riga.rfind("Sink Input #", 0) == 0) corrente = FlussoVisto{riga.substr(12), false};
    if (riga.find("Mute: yes") != std::string::npos) corrente.muto = true;
    // The quotes are part of the match, so process 123 is not taken for process 12.
    if (riga.find("application.process.id = \"" + std::to_string(pid) + "\"") != std::string::npos) return corrente;
  }
  return std::nullopt;
}
// No stream is kept apart from a stream that is not muted, so comparing with false fails when the
// stream has gone.
std::optional<bool> mutoDelFlusso(pid_t pid) {
  auto f = flussoDi(pid);
  if (!f) return std::nullopt;
  return f->muto;
}

// Keeps one process's entries, so other streams on the server do not disturb the count. Nothing is
// returned when the listing itself fails, an empty list when the process is not playing.
std::optional<std::vector<piattaforma::ProcessoCheSuona>> suonano(piattaforma::UsciteAudio& u, pid_t pid) {
  auto l = u.processiCheSuonano();
  if (!l) return std::nullopt;
  std::vector<piattaforma::ProcessoCheSuona> r;
  for (auto& p : *l)
    if (p.pid == pid) r.push_back(p);
  return r;
}

TEST(UscitePulse, MutesAndTurnsDownAnOutputByNameAndReadsItBack) {
  VELANTO_SOLO_NEL_HARNESS();
  UscitaNulla nulla("velanto_prova_uscita");
  ASSERT_FALSE(nulla.modulo.empty());
  auto uscite = piattaforma::creaUscitePulse();
  // Still valid after scarica, which clears the module index and not the name.
  const auto& id = nulla.nome;
  EXPECT_EQ(uscite->proprietaRegolabili(ProprietaUscita::muto, id), (std::vector<std::uint32_t>{0}));
  // Element 0 is the output as a whole, 1 and 2 its two channels; muting exists only for the
  // whole.
  EXPECT_EQ(uscite->proprietaRegolabili(ProprietaUscita::volume, id), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(uscite->leggi(ProprietaUscita::muto, id, 0), 0.0f);

  // The value is read as a switch with its threshold at 0.5: 0.5 mutes and reads back as 1.0, 0.49
  // unmutes.
  ASSERT_TRUE(uscite->imposta(ProprietaUscita::muto, id, 0, 0.5f));
  EXPECT_EQ(uscitaDi({"pactl", "get-sink-mute", id}), "Mute: yes");
  EXPECT_EQ(uscite->leggi(ProprietaUscita::muto, id, 0), 1.0f);
  ASSERT_TRUE(uscite->imposta(ProprietaUscita::muto, id, 0, 0.49f));
  EXPECT_EQ(uscitaDi({"pactl", "get-sink-mute", id}), "Mute: no");

  // 40% of the nominal level; above full is clamped to full.
  ASSERT_TRUE(uscite->imposta(ProprietaUscita::volume, id, 0, 0.4f));
  EXPECT_NEAR(*uscite->leggi(ProprietaUscita::volume, id, 0), 0.4f, 0.001f);
  EXPECT_NEAR(*uscite->leggi(ProprietaUscita::volume, id, 2), 0.4f, 0.001f);
  // One channel goes silent while the whole still reads 0.4, so element 0 reports the louder
  // channel and not the average, which would be 0.2.
  ASSERT_TRUE(uscite->imposta(ProprietaUscita::volume, id, 1, 0.0f));
  EXPECT_EQ(uscite->leggi(ProprietaUscita::volume, id, 1), 0.0f);
  EXPECT_NEAR(*uscite->leggi(ProprietaUscita::volume, id, 0), 0.4f, 0.001f);
  ASSERT_TRUE(uscite->imposta(ProprietaUscita::volume, id, 0, 1.7f));
  EXPECT_EQ(uscite->leggi(ProprietaUscita::volume, id, 0), 1.0f);
  EXPECT_EQ(uscite->leggi(ProprietaUscita::volume, id, 3), std::nullopt);

  // From here the name matches no output: the answers are an empty list, no value and false, not
  // an exception.
  nulla.scarica();
  EXPECT_TRUE(uscite->proprietaRegolabili(ProprietaUscita::muto, id).empty());
  EXPECT_EQ(uscite->leggi(ProprietaUscita::muto, id, 0), std::nullopt);
  EXPECT_FALSE(uscite->imposta(ProprietaUscita::muto, id, 0, 1.0f));
}

TEST(UscitePulse, NamesTheDefaultOutput) {
  VELANTO_SOLO_NEL_HARNESS();
  auto uscite = piattaforma::creaUscitePulse();
  EXPECT_EQ(uscite->uscitaPredefinita(), std::getenv("VELANTO_USCITA_NULLA"));
}

TEST(UscitePulse, APlayingStreamIsListedAndMutedAloneUntilReleased) {
  VELANTO_SOLO_NEL_HARNESS();
  UscitaNulla nulla("velanto_prova_app");
  auto uscite = piattaforma::creaUscitePulse();
  Riproduzione brano(nulla.nome, 20);
  // paplay needs a moment to connect, so the listing is asked again until the stream shows. The 20
  // s tone leaves time for the checks that follow.
  ASSERT_TRUE(finoA([&] {
    auto s = suonano(*uscite, brano.pid);
    return s && !s->empty();
  })) << "paplay non risulta in riproduzione";
  auto s = *suonano(*uscite, brano.pid);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_FALSE(s[0].ascolta);
  EXPECT_EQ(s[0].bundleID, "pacat");  // paplay is pacat under another name
  EXPECT_EQ(mutoDelFlusso(brano.pid), false);

  // A null handle means nothing was muted, so there is nothing to give back.
  EXPECT_EQ(uscite->silenziaApp({}), nullptr);
  EXPECT_EQ(uscite->silenziaApp({999999}), nullptr);  // no such process plays
  auto maniglia = uscite->silenziaApp({brano.pid});
  ASSERT_NE(maniglia, nullptr);
  EXPECT_EQ(mutoDelFlusso(brano.pid), true);
  EXPECT_EQ(uscitaDi({"pactl", "get-sink-mute", nulla.nome}), "Mute: no");  // the output itself untouched
  maniglia->rilascia();
  EXPECT_EQ(mutoDelFlusso(brano.pid), false);
  // A second release must change nothing.
  maniglia->rilascia();
  EXPECT_EQ(mutoDelFlusso(brano.pid), false);

  // Dropping the handle puts the sound back too.
  maniglia = uscite->silenziaApp({brano.pid});
  ASSERT_NE(maniglia, nullptr);
  EXPECT_EQ(mutoDelFlusso(brano.pid), true);
  maniglia.reset();
  EXPECT_EQ(mutoDelFlusso(brano.pid), false);
}

TEST(UscitePulse, AStreamTheUserHadMutedIsLeftAlone) {
  VELANTO_SOLO_NEL_HARNESS();
  UscitaNulla nulla("velanto_prova_gia");
  auto uscite = piattaforma::creaUscitePulse();
  Riproduzione brano(nulla.nome, 20);
  // The stream has to be visible before its index can be read on the next line.
  ASSERT_TRUE(finoA([&] { return flussoDi(brano.pid).has_value(); }));
  auto indice = flussoDi(brano.pid)->indice;
  // The mute comes from outside the outputs layer, as a user's own would.
  ASSERT_EQ(esegui({"pactl", "set-sink-input-mute", indice, "1"}), 0);
  // With no handle there is no later release that could undo the user's mute.
  EXPECT_EQ(uscite->silenziaApp({brano.pid}), nullptr);
  EXPECT_EQ(mutoDelFlusso(brano.pid), true);
}

TEST(UscitePulse, HearsOutputsComeAndGo) {
  VELANTO_SOLO_NEL_HARNESS();
  auto uscite = piattaforma::creaUscitePulse();
  fondamenta::Seriale coda{"velanto.prova.uscite"};
  // Atomic because the notices are counted through the queue while the test's thread reads the
  // number.
  std::atomic<int> avvisi{0};
  auto id = uscite->osservaDispositivi(coda, [&] { ++avvisi; });
  {
    UscitaNulla nulla("velanto_prova_arriva");
    ASSERT_TRUE(finoA([&] { return avvisi >= 1; })) << "nessun avviso all'arrivo dell'uscita";
    // One change may bring more than one notice, so the test looks for growth past this count and
    // not for an exact number.
    int prima = avvisi;
    nulla.scarica();
    ASSERT_TRUE(finoA([&] { return avvisi > prima; })) << "nessun avviso alla partenza dell'uscita";
  }
  uscite->smettiDiOsservare(id);
  int dopo = avvisi;
  UscitaNulla altra("velanto_prova_dopo");
  // The empty job passes through the same serial queue, behind any notice already waiting there,
  // so a late one would be counted before the comparison.
  coda.esegui([] {});
  EXPECT_EQ(avvisi, dopo);
}

}  // namespace
