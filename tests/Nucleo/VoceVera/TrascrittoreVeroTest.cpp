// The meeting transcriber against the real speech service (fixture "voce"): two
// channels spoken by espeak-ng are cut, transcribed span by span and finished, and
// an Italian meeting, which the installed English model cannot serve, is not sent
// and says why.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/Confronto.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/VoceVera/VoceInglese.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using cervello::Canale;
using cervello::Riunione;
using fondamenta::Compito;
namespace fs = std::filesystem;

namespace {

// Shares almost no words with kFrase, so text that ends up on the wrong channel shows as word
// errors far above the limit allowed below.
const std::string kAltraFrase = "The design review moves to Tuesday afternoon in the small room.";

// Lays the spoken phrase between two silences at 16000 samples a second: 8000 zeros are 0.5 s
// before it, 32000 zeros are 2 s after it. The two wav files are overwritten at each call, so
// calls that share a folder must follow one another.
std::vector<float> parlato(const fs::path& cartella, const std::string& frase) {
  EXPECT_EQ(prova_voce_vera::esegui("/usr/bin/espeak-ng",
                                    {"-v", "en-us", "-s", "150", "-w", (cartella / "a.wav").string(), frase}),
            0);
  // The -D switch turns off sox's dithering, which would add random noise to the samples; the rest
  // asks for 16 kHz, one channel, signed 16-bit.
  EXPECT_EQ(
      prova_voce_vera::esegui("/usr/bin/sox", {"-D", (cartella / "a.wav").string(), "-r", "16000", "-c", "1", "-b",
                                               "16", "-e", "signed-integer", (cartella / "b.wav").string()}),
      0);
  std::vector<float> v(8000, 0.0f);
  auto voce = nucleo::pcm16InCampioni(prova::voce::pcmDaWav(cartella / "b.wav"));
  v.insert(v.end(), voce.begin(), voce.end());
  v.insert(v.end(), 32000, 0.0f);
  return v;
}

// Writes bare 16-bit samples without a header. The stream is a temporary that closes at the end of
// the statement, so the file is complete when this returns.
void scrivi(const fs::path& file, const std::vector<float>& campioni) {
  auto dati = nucleo::campioniInPCM16(campioni);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
}

// Joins a channel's visible segments with single spaces, in the order the meeting holds them; a
// channel with none gives an empty string.
std::string testoDel(const Riunione& r, Canale c) {
  std::string t;
  for (const auto& s : r.segmenti)
    if (s.canale == c && !s.nascostoDavvero()) t += (t.empty() ? "" : " ") + s.testo;
  return t;
}

}  // namespace

TEST(TrascrittoreVero, TwoSpokenChannelsAreTranscribedAndAnUnservedLanguageIsNotSent) {
  // Done before the service starts, so that a proxy set in the caller's shell cannot reach it or
  // the requests made to it.
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
  prova_rete::CicloReale ciclo;
  prova_basi::CartellaProvvisoria cartella;
  // Keeps the log in memory, because the last check looks for the Italian meeting's reason in it.
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  fondamenta::installaDestinazioneRegistro(registro);

  auto percorsi =
      nucleo::ServizioVoce::Percorsi::crea(fs::path(VELANTO_VOCE_PROGRAMMA).parent_path(), VELANTO_VOCE_PROVA);
  ASSERT_TRUE(percorsi.has_value());
  auto servizio = nucleo::ServizioVoce::crea(*percorsi);
  ASSERT_TRUE(servizio->installato()) << VELANTO_VOCE_PROVA;
  // The languages of the installed model's token table.
  std::set<std::string> servite;
  // Gathers the languages of each readable vocabolario.txt below the model folder; a table that
  // cannot be read adds nothing.
  for (const auto& voce : fs::recursive_directory_iterator(VELANTO_VOCE_PROVA))
    if (voce.path().filename() == "vocabolario.txt")
      if (auto tabella = nucleo::TabellaToken::leggi(voce.path()))
        servite.insert(tabella->lingue.begin(), tabella->lingue.end());
  // If the fixture also served Italian, the second meeting would be sent and its checks would no
  // longer test a refusal.
  ASSERT_EQ(servite, std::set<std::string>{"en"});

  auto archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  auto t = nucleo::TrascrittoreRiunione::crea(
      archivio, std::make_shared<nucleo::TrattiMLX>(servizio), nucleo::TrascrittoreRiunione::parametriDalVivo(),
      nucleo::TrascrittoreRiunione::parametriImportate(), {}, {}, nullptr, {}, nullptr,
      [servite] { return std::optional<std::set<std::string>>(servite); });

  std::vector<fondamenta::Uuid> id{fondamenta::Uuid::casuale(), fondamenta::Uuid::casuale()};
  for (int i = 0; i < 2; ++i) {
    // The two meetings get the same English audio and differ in their declared language, so the
    // language alone decides that the second is not sent.
    auto r = Riunione::registrata(id[i], "Revisione", {},
                                  i == 0 ? cervello::LinguaDettatura::en : cervello::LinguaDettatura::it, std::nullopt,
                                  {}, false, Riunione::Condivisione::privata, false, false);
    r.stato = Riunione::Stato::trascrizione;
    r.ritardo["altri"] = 0.25;
    // Completed before the audio is written, so the meeting is already in the archive when its PCM
    // files appear.
    auto fatto = fondamenta::avvia(fondamenta::principale(), [archivio, r]() { return archivio->crea(r); });
    ciclo.completa(fatto);
    scrivi(archivio->filePCM(r.id, Canale::io), parlato(*cartella, prova_voce_vera::kFrase));
    scrivi(archivio->filePCM(r.id, Canale::altri), parlato(*cartella, kAltraFrase));
  }

  // One task starts the service, transcribes the meetings in turn and shuts the service down. A
  // meeting that gives no result is left out, which the size check below turns into a failure.
  auto lavoro = fondamenta::avvia(fondamenta::principale(), [servizio, t, id]() -> Compito<std::vector<Riunione>> {
    auto avvio = servizio->avvia();
    co_await std::move(avvio);
    std::vector<Riunione> fatte;
    for (const auto& uno : id) {
      auto giro = t->trascrivi(uno);
      auto r = co_await std::move(giro);
      if (r) fatte.push_back(*r);
    }
    auto spegni = servizio->spegni();
    co_await std::move(spegni);
    co_return fatte;
  });
  ASSERT_TRUE(ciclo.attendi(lavoro, std::chrono::seconds(300)));
  auto fatte = ciclo.completa(lavoro);
  ASSERT_EQ(fatte.size(), 2u);

  const auto& inglese = fatte[0];
  EXPECT_EQ(inglese.stato, Riunione::Stato::riassunto);
  const auto io = testoDel(inglese, Canale::io);
  const auto altri = testoDel(inglese, Canale::altri);
  std::cout << "  io:    " << io << "\n  altri: " << altri << "\n";
  // Each phrase has eleven words, so three edits leave room for misheard synthetic speech, while
  // an empty transcript would need eleven.
  EXPECT_LE(nucleo::Confronto::erroriParole(prova_voce_vera::kFrase, io).modifiche, 3) << io;
  EXPECT_LE(nucleo::Confronto::erroriParole(kAltraFrase, altri).modifiche, 3) << altri;
  for (const auto& s : inglese.segmenti) {
    EXPECT_EQ(s.lingua, "en");
    // A position in the recording cannot be negative, so with the 0.25 s delay added no segment of
    // this channel may start earlier.
    if (s.canale == Canale::altri) {
      EXPECT_GE(s.da, 0.25) << "the channel's delay is added";
    }
  }
  // The audio is gone once the meeting has been transcribed.
  EXPECT_FALSE(fs::exists(archivio->filePCM(inglese.id, Canale::io)));

  const auto& italiana = fatte[1];
  // A meeting that is not sent still moves on to the same state as a transcribed one, but with no
  // segments and with a reason that is also logged.
  EXPECT_EQ(italiana.stato, Riunione::Stato::riassunto);
  EXPECT_TRUE(italiana.segmenti.empty()) << testoDel(italiana, Canale::io);
  ASSERT_TRUE(italiana.motivoNonTrascrivibile(Canale::io).has_value());
  EXPECT_TRUE(registro->contiene(*italiana.motivoNonTrascrivibile(Canale::io)));
  fondamenta::installaDestinazioneRegistro(nullptr);
}
