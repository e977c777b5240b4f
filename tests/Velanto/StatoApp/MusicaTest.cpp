// The app state's muting while dictating: built at start on the data folder's
// record (what a crash left muted comes back), the output muted while the key is
// held and put back when it is released, the settings followed, and everything
// put back at shutdown.
#include "BancoStato.hpp"
#include "Fondamenta/FileAtomico.hpp"

namespace prova_stato {
namespace {

using piattaforma::ProprietaUscita;

struct MusicaApp : BancoStato {
  MusicaApp() {
    usciteMusica->predefinita = "casse";
    usciteMusica->uscite["casse"].muto = {{0, 0.0f}};
    usciteMusica->suonano = std::vector<piattaforma::ProcessoCheSuona>{{4242, "lettore", false}};
  }
  float muto() { return usciteMusica->valore("casse", ProprietaUscita::muto, 0); }
  std::filesystem::path record() { return dati / "musica-muta.json"; }
};

TEST_F(MusicaApp, TheOutputIsMutedWhileTheKeyIsHeldAndPutBackAfter) {
  auto& s = avvia();
  ASSERT_TRUE(s.musica());
  premi();
  amb.avanza(1s);
  EXPECT_EQ(muto(), 1.0f);
  EXPECT_TRUE(std::filesystem::exists(record()));
  rilascia();
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(MusicaApp, TheSettingsAreFollowed) {
  difetti.imposta(fondamenta::Chiave<bool>{"pausaMusicaAltrove", false}, true);
  auto& s = avvia();
  EXPECT_TRUE(s.musica()->silenzia());
  EXPECT_TRUE(s.musica()->pausaAltrove());
  EXPECT_FALSE(s.musica()->app());
  s.impostazioni().assegna("silenziaMusica", false);
  s.impostazioni().assegna("silenziaApp", true);
  s.impostazioni().assegna("suoniDettatura", false);
  EXPECT_FALSE(s.musica()->silenzia());
  EXPECT_TRUE(s.musica()->app());
  EXPECT_FALSE(s.musica()->suoni());
  detta();
  EXPECT_TRUE(usciteMusica->scritture.empty());
}

TEST_F(MusicaApp, WhatACrashLeftMutedComesBackAtStart) {
  usciteMusica->uscite["casse"].muto[0] = 1.0f;
  fondamenta::FileAtomico::Opzioni o;
  o.creaCartella = true;
  fondamenta::FileAtomico::scrivi(
      record(), nucleo::codificaSilenziamenti({{"casse", ProprietaUscita::muto, 1.0f, {{0, 0.0f}}, {}}}), o);
  avvia();
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(MusicaApp, ShutdownPutsTheOutputBack) {
  auto& s = avvia();
  premi();
  amb.avanza(1s);
  ASSERT_EQ(muto(), 1.0f);
  completa(s.chiudi());
  EXPECT_EQ(muto(), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

}  // namespace
}  // namespace prova_stato
