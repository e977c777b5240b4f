#include "Fondamenta/Osservabile.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace fondamenta;

TEST(Osservabile, NotificaSoloUnCambioVero) {
  Osservabile<std::string> o("a");
  std::vector<std::string> visti;
  auto s = o.osserva([&](const std::string& v) { visti.push_back(v); });
  EXPECT_FALSE(o.imposta("a"));
  EXPECT_TRUE(o.imposta("b"));
  EXPECT_FALSE(o.imposta("b"));
  EXPECT_TRUE(o.imposta("a"));
  EXPECT_EQ(visti, (std::vector<std::string>{"b", "a"}));
  s.annulla();
  o.imposta("c");
  EXPECT_EQ(visti.size(), 2u);
  EXPECT_EQ(o.valore(), "c");
}

TEST(Osservabile, SottoscrizioniSicureInOgniOrdine) {
  std::optional<Sottoscrizione> tardiva;
  int chiamate = 0;
  {
    Osservabile<int> o;
    tardiva = o.osserva([&](int) { ++chiamate; });
    // A callback dropping itself and the next one while being called.
    std::optional<Sottoscrizione> prima, seconda;
    prima = o.osserva([&](int) {
      ++chiamate;
      prima.reset();
      seconda.reset();
    });
    seconda = o.osserva([&](int) { ADD_FAILURE() << "dropped before its turn"; });
    o.imposta(1);
    o.imposta(2);
    EXPECT_EQ(chiamate, 3);
  }
  tardiva.reset();  // outlives its source: harmless
}

namespace {
class Scheda : public OggettoOsservabile {
 public:
  Scheda() {
    registraCampo("titolo", titolo);
    registraCampo("conteggio", conteggio, false);
    registraCampo(CampoOsservabile{"doppio", [this] { return nlohmann::json(conteggio.valore() * 2); }, {}});
  }
  Osservabile<std::string> titolo{"senza titolo"};
  Osservabile<std::int64_t> conteggio{0};
};
}  // namespace

TEST(OggettoOsservabile, TabellaDeiCampiPerIlPonte) {
  Scheda s;
  std::vector<std::string> cambiati;
  auto sub = s.cambiato.collega([&](const std::string& n) { cambiati.push_back(n); });

  ASSERT_EQ(s.campi().size(), 3u);
  EXPECT_EQ(s.leggiCampo("titolo"), "senza titolo");
  s.scriviCampo("titolo", "Riunione");
  s.scriviCampo("titolo", "Riunione");
  s.conteggio.imposta(4);
  EXPECT_EQ(s.titolo.valore(), "Riunione");
  EXPECT_EQ(s.leggiCampo("doppio"), 8);
  EXPECT_EQ(cambiati, (std::vector<std::string>{"titolo", "conteggio"}));

  EXPECT_THROW(s.scriviCampo("titolo", 3), Errore);
  EXPECT_THROW(s.scriviCampo("conteggio", 3), Errore);
  EXPECT_THROW(s.leggiCampo("ignoto"), Errore);
  EXPECT_EQ(s.titolo.valore(), "Riunione");
}
