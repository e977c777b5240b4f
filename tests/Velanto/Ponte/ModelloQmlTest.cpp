// The generic bridge from a core observable object to QML properties.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <nlohmann/json.hpp>

#include "Velanto/Ponte/ModelloQml.hpp"

namespace {

// Qt allows one application object per process, so each test calls this and the first call builds
// it. QCoreApplication keeps a reference to argc and uses argv for its whole life, which is why
// both are static too.
QCoreApplication& app() {
  static int argc = 1;
  static char nome[] = "test_ponte";
  static char* argv[] = {nome, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

// A core object that normalises what it is given: the name is trimmed, the count
// kept between 0 and 10, and the label is read-only.
struct Oggetto : fondamenta::OggettoOsservabile {
  fondamenta::Osservabile<std::string> nome;
  fondamenta::Osservabile<int> conteggio;
  fondamenta::Osservabile<std::string> etichetta{"fissa"};
  Oggetto() {
    registraCampo({"nome", [this] { return nlohmann::json(nome.valore()); },
                   [this](const nlohmann::json& j) {
                     auto s = j.get<std::string>();
                     // For "  Anna  " this drops the two leading spaces and the next line cuts
                     // from index 4. With only spaces, npos erases the whole string, then npos + 1
                     // wraps to 0 and the second erase has nothing left to remove.
                     s.erase(0, s.find_first_not_of(' '));
                     s.erase(s.find_last_not_of(' ') + 1);
                     nome.imposta(s);
                   }});
    // The callback captures this, so an Oggetto must stay at the address where it was built. The
    // name passed here has to match the registered one.
    legame = nome.osserva([this](const std::string&) { notificaCambio("nome"); });
    registraCampo({"conteggio", [this] { return nlohmann::json(conteggio.valore()); },
                   [this](const nlohmann::json& j) { conteggio.imposta(std::clamp(j.get<int>(), 0, 10)); }});
    legame2 = conteggio.osserva([this](const int&) { notificaCambio("conteggio"); });
    registraCampo("etichetta", etichetta, false);
  }
  // Declared after the observables, so destroyed before them.
  fondamenta::Sottoscrizione legame, legame2;
};

}  // namespace

TEST(ModelloQml, CoreChangesReachThePropertiesAndQmlWritesGoThroughTheCore) {
  app();
  Oggetto o;
  std::unique_ptr<velanto::ModelloQml> m(velanto::ModelloQml::crea(o));
  EXPECT_EQ(m->value("etichetta").toString(), "fissa");
  o.conteggio.imposta(4);
  EXPECT_EQ(m->value("conteggio").toInt(), 4) << "immediate";
  // A write from QML (updateValue) takes the core's normalised value.
  m->setProperty("nome", QStringLiteral("  Anna  "));
  EXPECT_EQ(o.nome.valore(), "Anna");
  EXPECT_EQ(m->value("nome").toString(), "Anna");
  m->setProperty("conteggio", 99);
  EXPECT_EQ(o.conteggio.valore(), 10);
  EXPECT_EQ(m->value("conteggio").toInt(), 10);
  m->setProperty("etichetta", QStringLiteral("altra"));
  EXPECT_EQ(o.etichetta.valore(), "fissa") << "read-only fields refuse writes";
  EXPECT_EQ(m->value("etichetta").toString(), "fissa");
}

TEST(ModelloQml, DeferredUpdatesLandOnTheNextTurnWithTheLatestValue) {
  app();
  auto o = std::make_shared<Oggetto>();
  std::unique_ptr<velanto::ModelloQml> m(velanto::ModelloQml::creaDifferito(*o, o));
  o->conteggio.imposta(1);
  o->conteggio.imposta(2);
  o->conteggio.imposta(3);
  // No event loop turn has run since the three changes, so the model still holds its starting
  // value.
  EXPECT_EQ(m->value("conteggio").toInt(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->value("conteggio").toInt(), 3);
  // The object goes away with an update pending: nothing is read from it.
  o->conteggio.imposta(5);
  o.reset();
  QCoreApplication::processEvents();
  // A 5 here would mean the pending update had still read the object after the test let go of it.
  EXPECT_EQ(m->value("conteggio").toInt(), 3);
}

TEST(ModelloQml, JsonAndVariantRoundTrip) {
  app();
  // The mix covers nesting, non-ASCII text, a fraction that an integer conversion would lose, and
  // a boolean that must not come back as a number.
  const nlohmann::json j = {{"caso", "errore"}, {"testo", "à è"}, {"n", 2.5}, {"lista", {1, 2}}, {"vero", true}};
  EXPECT_EQ(velanto::ModelloQml::daVariant(velanto::ModelloQml::inVariant(j)), j);
  EXPECT_FALSE(velanto::ModelloQml::inVariant(nullptr).isValid());
  EXPECT_TRUE(velanto::ModelloQml::daVariant(QVariant()).is_null());
}
