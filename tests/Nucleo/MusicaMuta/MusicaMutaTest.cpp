// Muting while dictating on the virtual clock: what is silenced or paused and
// when, what is left alone (calls, the program itself, silent outputs), and
// everything put back at the end, at quit and when the option goes off.
#include <gtest/gtest.h>

#include <fstream>

#include "../../Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/MusicaMuta.hpp"
#include "sostituti/Nucleo/UsciteProva.hpp"

namespace {

using namespace std::chrono_literals;
using fondamenta::Durata;
using nucleo::MusicaMuta;
using piattaforma::AppMusicale;
using piattaforma::PermessoComando;
using piattaforma::ProcessoCheSuona;
using piattaforma::ProprietaUscita;

// Our own process id, given to the class at creation: sound coming from this process is not music
// to silence.
constexpr std::int32_t kNoi = 100;
const AppMusicale kSpotify = AppMusicale::spotify();

// A dictation on a virtual clock with fake outputs and players. Nothing moves unless a test runs
// the pending tasks or advances the time, so delays can be checked to the millisecond. Each test
// prepares the fakes, calls crea(), and then detta() and fine().
struct Musica : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  fondamenta::SuEsecutore su{&amb.principale()};
  std::shared_ptr<fondamenta::MemoriaRegistro> log = std::make_shared<fondamenta::MemoriaRegistro>();
  // Members are initialised in the order of declaration, so the log above already exists when it
  // is installed here. The former destination is kept for the destructor.
  std::shared_ptr<fondamenta::DestinazioneRegistro> logPrima = fondamenta::installaDestinazioneRegistro(log);
  prova_basi::CartellaProvvisoria cartella;
  std::filesystem::path file = *cartella / "Velanto" / "musica-muta.json";
  std::shared_ptr<prova_uscite::UsciteProva> uscite = std::make_shared<prova_uscite::UsciteProva>();
  std::shared_ptr<prova_uscite::ComandiProva> comandi = std::make_shared<prova_uscite::ComandiProva>();
  // Also the value handed back to the class as the length of the sound, which decides how long the
  // silence waits.
  double durataInizio = 0;  // seconds; 0: no start sound
  std::vector<std::pair<Durata, MusicaMuta::Suono>> suoni;
  fondamenta::Istante t0 = amb.adesso();
  std::shared_ptr<MusicaMuta> mm;

  Musica() {
    uscite->predefinita = "casse";
    // The key is the element of the output: 0 is the whole output, 1 and up are its channels.
    uscite->uscite["casse"].muto = {{0, 0.0f}};
    // By default another process is playing; with nobody to silence, a dictation would leave the
    // output alone.
    suonano({{200, std::nullopt, false}});
  }
  ~Musica() override {
    // The object goes before the log is put back and before the fakes and the clock that it uses
    // are destroyed.
    mm.reset();
    fondamenta::installaDestinazioneRegistro(logPrima);
  }
  void suonano(std::vector<ProcessoCheSuona> p) {
    std::lock_guard l(uscite->m);
    uscite->suonano = std::move(p);
  }
  void crea(bool silenzia = true, bool suoniAccesi = true) {
    mm = MusicaMuta::crea(
        uscite, comandi,
        [this](MusicaMuta::Suono s) {
          double d = s == MusicaMuta::Suono::inizio ? durataInizio : 0.3;
          // Times are counted from t0, so a recorded 200 ms is the delay from the start of the
          // dictation when that follows crea() at once.
          if (d > 0) suoni.emplace_back(amb.adesso() - t0, s);  // 0: nothing to play
          return d;
        },
        file, {}, kNoi, silenzia, suoniAccesi);
    // The work queued by the creation is finished before t0 is taken and before a test reads the
    // call counter.
    amb.eseguiFinoAQuiete();
    t0 = amb.adesso();
  }
  float muto() { return uscite->valore("casse", ProprietaUscita::muto, 0); }
  // Starts a dictation and lets `d` pass.
  void detta(Durata d = 1s) {
    mm->inizia();
    // The tasks must reach their timed waits before the clock moves, or the advance would not
    // count for them.
    amb.eseguiFinoAQuiete();
    amb.avanza(d);
  }
  void fine() {
    mm->finisci();
    amb.eseguiFinoAQuiete();
  }
};

TEST_F(Musica, TheOutputIsMutedDuringTheDictationAndPutBackAtItsEnd) {
  crea();
  detta();
  EXPECT_EQ(muto(), 1.0f);
  // The record is on disk for as long as the mute lasts, and goes once the output is back as it
  // was.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(log->contiene("muto messo sull'uscita <private>"));
  fine();
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Musica, TheSilenceWaitsForTheStartSoundUpToAQuarterSecond) {
  // Sound length → when the output goes silent, counted from the start of the recording.
  struct Caso {
    double suono;
    bool suoniAccesi;
    // The silence comes 200 ms after the start plus the length of the sound, capped at 250 ms: a
    // sound of 1 s gives 200 + 250 = 450, one of 0.1 s gives 200 + 100 = 300. With no sound, or
    // with sounds switched off, only the 200 remain.
    Durata silenzio;
  } casi[] = {{1.0, true, 450ms}, {0.1, true, 300ms}, {0.0, true, 200ms}, {1.0, false, 200ms}};
  for (auto& c : casi) {
    // The object of the previous round goes first, and its tasks settle, so that no late write
    // touches the values reset below.
    mm.reset();
    amb.eseguiFinoAQuiete();
    uscite->uscite["casse"].muto[0] = 0.0f;
    suoni.clear();
    durataInizio = c.suono;
    crea(true, c.suoniAccesi);
    mm->inizia();
    amb.eseguiFinoAQuiete();
    // One millisecond before and then the exact moment: a silence that came early or late would
    // fail one of the two checks.
    amb.avanza(c.silenzio - 1ms);
    EXPECT_EQ(muto(), 0.0f) << c.suono;
    amb.avanza(1ms);
    EXPECT_EQ(muto(), 1.0f) << c.suono;
    if (c.suono > 0 && c.suoniAccesi) {
      ASSERT_EQ(suoni.size(), 1u);
      EXPECT_EQ(suoni[0], std::make_pair(Durata(200ms), MusicaMuta::Suono::inizio));
    } else {
      EXPECT_TRUE(suoni.empty());
    }
    fine();
  }
}

TEST_F(Musica, ADictationShorterThanTheDelayChangesNothing) {
  durataInizio = 0.5;
  crea();
  // Taken after the creation, which may make calls of its own. The comparison below then covers
  // reads as well as writes.
  auto prima = uscite->chiamate.load();
  mm->inizia();
  amb.eseguiFinoAQuiete();
  // One millisecond short of the 200 ms at which the start sound would play.
  amb.avanza(199ms);
  fine();
  // A long wait shows that the pending start was dropped, not just put off. The end sound stays
  // out too, since no start sound was heard.
  amb.avanza(5s);
  EXPECT_EQ(uscite->chiamate.load(), prima);
  EXPECT_TRUE(suoni.empty());
  EXPECT_TRUE(comandi->comandi.empty());
}

TEST_F(Musica, EndingDuringTheStartSoundNeverSilencesAndStillPlaysTheEndSound) {
  durataInizio = 1.0;
  crea();
  // The sound starts at 200 ms and the silence is due at 450, so the end at 300 falls between the
  // two.
  detta(300ms);
  fine();
  amb.avanza(5s);
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_TRUE(uscite->scritture.empty());
  ASSERT_EQ(suoni.size(), 2u);
  EXPECT_EQ(suoni[1].second, MusicaMuta::Suono::fine);
}

TEST_F(Musica, ASecondStartWithoutAnEndChangesNothing) {
  durataInizio = 0.1;
  crea();
  detta();
  // An equal count after the second start means that the outputs were not even queried again.
  auto chiamate = uscite->chiamate.load();
  detta();
  EXPECT_EQ(uscite->chiamate.load(), chiamate);
  EXPECT_EQ(suoni.size(), 1u);
}

TEST_F(Musica, WithSilenceOffOnlyTheSoundsPlay) {
  durataInizio = 0.1;
  comandi->suonano = {{kSpotify, 300}};
  crea(false, true);
  mm->impostaPausaAltrove(true);
  detta();
  fine();
  // The count covers the creation as well: with silence off the outputs are never consulted, and
  // the player elsewhere is not paused although that option is on.
  EXPECT_EQ(uscite->chiamate.load(), 0);
  EXPECT_TRUE(comandi->comandi.empty());
  ASSERT_EQ(suoni.size(), 2u);
}

TEST_F(Musica, NothingIsTouchedWhenOnlyWePlayOrSomeoneIsInACallOrNobodyCanTell) {
  struct Caso {
    // An empty optional means that the audio server cannot tell who plays, which differs from an
    // empty list; a null line below means that no message is expected.
    std::optional<std::vector<ProcessoCheSuona>> suonano;
    const char* riga;
  } casi[] = {
      {std::vector<ProcessoCheSuona>{{kNoi, std::nullopt, false}}, nullptr},
      {std::vector<ProcessoCheSuona>{{200, std::nullopt, false}, {300, "chiamate", true}},
       "in chiamata: l'uscita resta com'è"},
      {std::nullopt, "Il server audio non dice chi suona: la musica resta com'è"},
  };
  // Process 400 is in none of the lists above, so Spotify counts as playing elsewhere in every
  // round. The commands add up over the three rounds, and yet only one pause and one resume are
  // expected.
  comandi->suonano = {{kSpotify, 400}};
  crea();
  mm->impostaPausaAltrove(true);
  for (auto& c : casi) {
    {
      std::lock_guard l(uscite->m);
      uscite->suonano = c.suonano;
    }
    detta();
    EXPECT_EQ(muto(), 0.0f);
    if (c.riga) {
      EXPECT_TRUE(log->contiene(c.riga)) << c.riga;
    }
    fine();
  }
  EXPECT_TRUE(uscite->scritture.empty());
  // Spotify elsewhere is paused only where nobody is in a call.
  EXPECT_EQ(comandi->comandi,
            (std::vector<std::string>{"pausa Spotify", "riprendi Spotify"}));
}

TEST_F(Musica, AnOutputAlreadyMutedOrSilentIsLeftWithoutARecord) {
  uscite->uscite["casse"].muto[0] = 1.0f;
  // A volume of 0.005 is not zero but already counts as silent.
  uscite->uscite["vol"].volume = {{0, 0.005f}};
  crea();
  detta();
  EXPECT_TRUE(uscite->scritture.empty());
  // No record means nothing to put back: the end of the dictation must not undo a mute that was
  // there before it.
  EXPECT_FALSE(std::filesystem::exists(file));
  fine();
  // The default output is looked up at each dictation, so the change counts without creating the
  // object again.
  uscite->predefinita = "vol";
  detta();
  fine();
  EXPECT_TRUE(uscite->scritture.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Musica, TheWholeOutputAloneWhenItCanBeSetElseEachChannel) {
  uscite->uscite["casse"].muto = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}};
  uscite->uscite["canali"].volume = {{1, 0.8f}, {2, 0.6f}};
  crea();
  detta();
  // Element 0 can be set, so it is the only write; channels 1 and 2 are not touched.
  EXPECT_EQ(uscite->scritture, std::vector<std::string>{"casse muto 0 1.000000"});
  fine();
  uscite->scritture.clear();
  uscite->predefinita = "canali";
  detta();
  EXPECT_EQ(uscite->scritture,
            (std::vector<std::string>{"canali volume 1 0.000000", "canali volume 2 0.000000"}));
  fine();
  // Each channel gets back its own level, so a balance of 0.8 and 0.6 survives the dictation.
  EXPECT_EQ(uscite->valore("canali", ProprietaUscita::volume, 1), 0.8f);
  EXPECT_EQ(uscite->valore("canali", ProprietaUscita::volume, 2), 0.6f);
}

TEST_F(Musica, AnOutputWithoutMuteOrVolumeTellsTheUserOrSilencesTheApps) {
  // Neither a mute nor a volume, so there is nothing on this output that could be set.
  uscite->uscite["fissa"] = {};
  uscite->predefinita = "fissa";
  // Our own process sits between the other two, and the request below must skip it and name only
  // 200 and 300.
  suonano({{200, std::nullopt, false}, {kNoi, std::nullopt, false}, {300, std::nullopt, false}});
  std::vector<std::string> avvisi;
  crea();
  mm->impostaQuandoSenzaMuto([&](const std::string& uid) { avvisi.push_back(uid); });
  detta();
  fine();
  EXPECT_EQ(avvisi, std::vector<std::string>{"fissa"});
  EXPECT_TRUE(uscite->richiesteSilenzio.empty());

  mm->impostaApp(true);
  detta();
  EXPECT_EQ(uscite->richiesteSilenzio, (std::vector<std::vector<std::int32_t>>{{200, 300}}));
  EXPECT_EQ(uscite->appSilenziateAttive, 1);
  EXPECT_TRUE(log->contiene("in muto le app che suonano: 2"));
  fine();
  EXPECT_EQ(uscite->appSilenziateAttive, 0);
  // Still the one warning from the first dictation: with the apps silenced there is nothing to
  // tell the user.
  EXPECT_EQ(avvisi.size(), 1u);
}

TEST_F(Musica, WithoutARecordOnDiskTheOutputIsNotChanged) {
  std::filesystem::create_directories(*cartella / "Velanto");
  // A plain file stands where the path below needs a folder, so the record cannot be written.
  std::ofstream(*cartella / "Velanto" / "occupato") << "x";
  mm = MusicaMuta::crea(uscite, comandi, nullptr, *cartella / "Velanto" / "occupato" / "musica-muta.json", {}, kNoi,
                        true, true);
  amb.eseguiFinoAQuiete();
  detta();
  // The record has to be saved before the output is changed: without it, a program that ended
  // abruptly would leave the output silent with no trace of its former state.
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_TRUE(uscite->scritture.empty());
  EXPECT_TRUE(log->contiene("musica-muta.json non scritto"));
}

TEST_F(Musica, ARefusedWriteIsLeftOutOfTheRecord) {
  uscite->uscite["canali"].volume = {{1, 0.8f}, {2, 0.6f}};
  uscite->uscite["canali"].rifiuta = {{ProprietaUscita::volume, 1}};
  uscite->predefinita = "canali";
  crea();
  detta();
  // Read while the dictation is still on, because the file is removed at the end.
  auto record = nucleo::decodificaSilenziamenti(fondamenta::FileAtomico::leggi(file));
  ASSERT_EQ(record.size(), 1u);
  // Channel 1 refused the write and never changed, so only channel 2 is recorded, with its former
  // 0.6.
  EXPECT_EQ(record[0].elementi, (std::vector<nucleo::Silenziamento::Elemento>{{2, 0.6f}}));
  fine();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Musica, PlayersElsewhereArePausedOrTheUserIsToldWhy) {
  const AppMusicale rb = AppMusicale::rhythmbox();
  std::vector<std::pair<std::string, MusicaMuta::MusicaAltrove>> avvisi;
  comandi->suonano = {{kSpotify, 300}, {rb, 400}};
  crea();
  mm->impostaQuandoMusicaAltrove(
      [&](const AppMusicale& a, MusicaMuta::MusicaAltrove m) { avvisi.emplace_back(a.nome, m); });
  // Option off: both reported.
  detta();
  fine();
  using M = MusicaMuta::MusicaAltrove;
  // With the option off each player is reported, in the order in which they were found, and none
  // is commanded.
  EXPECT_EQ(avvisi, (decltype(avvisi){{"Spotify", M::opzioneSpenta}, {"Rhythmbox", M::opzioneSpenta}}));
  EXPECT_TRUE(comandi->comandi.empty());

  // On: granted is paused then resumed; the others by their permission.
  avvisi.clear();
  mm->impostaPausaAltrove(true);
  // Spotify is not listed here, and the fake treats a missing entry as granted.
  comandi->permessi = {{rb.bundleID, PermessoComando::daChiedere}};
  detta();
  EXPECT_EQ(comandi->comandi, std::vector<std::string>{"pausa Spotify"});
  fine();
  EXPECT_EQ(comandi->comandi, (std::vector<std::string>{"pausa Spotify", "riprendi Spotify"}));
  EXPECT_EQ(avvisi, (decltype(avvisi){{"Rhythmbox", M::permessoDaChiedere}}));

  avvisi.clear();
  comandi->comandi.clear();
  // A denied permission is reported to the user, while a player marked as closed gives neither a
  // warning nor a command.
  comandi->permessi = {{kSpotify.bundleID, PermessoComando::negato}, {rb.bundleID, PermessoComando::chiusa}};
  detta();
  fine();
  EXPECT_EQ(avvisi, (decltype(avvisi){{"Spotify", M::permessoNegato}}));
  EXPECT_TRUE(comandi->comandi.empty());

  // A pause nobody answered is not resumed.
  comandi->permessi.clear();
  // Without an answer it is unknown whether the player stopped, and a resume could start music
  // that the dictation had not paused.
  comandi->rispondePausa = false;
  comandi->suonano = {{kSpotify, 300}};
  detta();
  fine();
  EXPECT_EQ(comandi->comandi, std::vector<std::string>{"pausa Spotify"});
}

TEST_F(Musica, APlayerPlayingHereIsCoveredByTheSilence) {
  comandi->suonano = {{kSpotify, 300}};
  crea();
  mm->impostaPausaAltrove(true);
  // The two ways to recognise a player on this computer: by its own process id, 300, or by a
  // helper process with another id whose name gives it away.
  for (auto p : {ProcessoCheSuona{300, std::nullopt, false}, ProcessoCheSuona{301, "spotify-helper", false}}) {
    suonano({p});
    detta();
    EXPECT_EQ(muto(), 1.0f);
    fine();
  }
  EXPECT_TRUE(comandi->comandi.empty());
  EXPECT_TRUE(log->contiene("Spotify suona da questo computer: niente pausa"));
}

TEST_F(Musica, SwitchingSilenceOffPutsEverythingBackAndTheEndSoundStillPlays) {
  durataInizio = 0.1;
  comandi->suonano = {{kSpotify, 300}};
  crea();
  mm->impostaPausaAltrove(true);
  detta();
  ASSERT_EQ(muto(), 1.0f);
  // Switched off in the middle of the dictation: the output and the player come back now, without
  // waiting for the end.
  mm->impostaSilenzia(false);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_EQ(comandi->comandi, (std::vector<std::string>{"pausa Spotify", "riprendi Spotify"}));
  fine();
  ASSERT_EQ(suoni.size(), 2u);
  EXPECT_EQ(suoni[1].second, MusicaMuta::Suono::fine);
}

TEST_F(Musica, QuitPutsEverythingBackWithoutASound) {
  durataInizio = 0.1;
  comandi->suonano = {{kSpotify, 300}};
  crea();
  mm->impostaPausaAltrove(true);
  detta();
  // The checks follow with no tasks run in between, so everything must be back when this call
  // returns; at quit the loop may not turn again.
  mm->ripristinaSubito();
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(comandi->comandi, (std::vector<std::string>{"pausa Spotify", "riprendi Spotify"}));
  fine();
  // Only the start sound is there: an end that arrives after the restore stays silent.
  EXPECT_EQ(suoni.size(), 1u);
}

TEST_F(Musica, AnOutputGoneAtTheEndIsPutBackWhenItReturnsWhileIdle) {
  crea();
  detta();
  uscite->uscite["casse"].presente = false;
  fine();
  // The output could not be written while it was gone, so its record stays for later.
  EXPECT_TRUE(std::filesystem::exists(file));
  // The output is back but no change is announced, so nothing is restored until the next start
  // looks at what is pending.
  uscite->uscite["casse"].presente = true;
  // A change heard during a dictation waits for its end.
  mm->inizia();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(muto(), 0.0f);  // a start first puts back what is pending
  // This end comes before the 200 ms, so the short dictation mutes nothing and leaves no record of
  // its own.
  fine();
  uscite->uscite["casse"].muto[0] = 1.0f;
  uscite->uscite["casse"].presente = false;
  // The record again, by hand: the output unplugged while muted.
  {
    nucleo::RecordRipristino r(uscite, file);
    // The output was muted by the program, and its element 0 has to go back to 0.
    r.daRimettere() = {{"casse", ProprietaUscita::muto, 1.0f, {{0, 0.0f}}, {}}};
    ASSERT_TRUE(r.salvaFile());
  }
  mm.reset();
  // The new object finds the record left on disk, but the output is absent, so the file must
  // survive the creation.
  crea();
  EXPECT_TRUE(std::filesystem::exists(file));
  uscite->uscite["casse"].presente = true;
  // This time the change is announced while no dictation is on, and that alone must restore the
  // output and remove the record.
  uscite->cambiaDispositivi();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
