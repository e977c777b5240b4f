// The real application under a real window manager: the recorder panel comes
// up when a recording starts, on top, without taking the keyboard from the
// window the user types in, and goes when the recording stops.
#include <gtest/gtest.h>

#include "Harness.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/RiunioniPannelliDesktop/Gestore.hpp"

namespace {

using namespace prova_app;

class PannelloApp : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    gestore_ = std::make_unique<prova_gestore::Gestore>(std::string(VELANTO_ARTEFATTI));
    ASSERT_TRUE(gestore_->pronto()) << "openbox did not start";
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty());
  }
  void TearDown() override {
    if (app_) app_->ferma();
    app_.reset();
    prova_.reset();
    gestore_.reset();
  }
  std::string pannello() {
    return prova_gestore::uscita({"xdotool", "search", "--onlyvisible", "--name", "Registrazione della riunione"});
  }

  std::unique_ptr<prova_gestore::Gestore> gestore_;
  std::unique_ptr<AppVera> app_;
  std::unique_ptr<prova_gestore::FinestraProva> prova_;
};

}  // namespace

TEST_F(PannelloApp, ThePanelComesUpWhenRecordingStartsWithoutTakingTheKeyboard) {
  ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << app_->coda();
  prova_ = std::make_unique<prova_gestore::FinestraProva>("Finestra della chiamata");
  ASSERT_TRUE(prova_->mappata());
  prova_gestore::uscita({"xdotool", "windowactivate", "--sync", prova_->id()});
  ASSERT_TRUE(finoA([&] { return prova_gestore::attiva() == prova_->id(); }, 5s)) << prova_gestore::attiva();

  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione avviata", 0, 5s)) << app_->coda();
  ASSERT_TRUE(finoA([&] { return !pannello().empty(); }, 5s)) << "no recorder panel" << app_->coda();
  // Given the manager time to hand the focus out, the keyboard is still the call's.
  finoA([] { return false; }, 500ms);
  EXPECT_EQ(prova_gestore::attiva(), prova_->id());
  const auto stati = prova_gestore::uscita({"xprop", "-id", pannello(), "_NET_WM_STATE"});
  EXPECT_NE(stati.find("_NET_WM_STATE_ABOVE"), std::string::npos) << stati;

  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione fermata", 0, 10s)) << app_->coda();
  EXPECT_TRUE(finoA([&] { return pannello().empty(); }, 3s)) << "the panel stays after the stop";
  EXPECT_EQ(prova_gestore::attiva(), prova_->id());
}
