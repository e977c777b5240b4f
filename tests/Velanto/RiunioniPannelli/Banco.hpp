#pragma once
// Shared by the meeting panels' view tests: the Qt application, one engine with
// the module, a meeting in progress as fixture data, a recording source for the
// recorder panel and a recording model for the translation window.
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Difetti.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/Riunioni/FonteRiquadro.hpp"
#include "Velanto/Riunioni/ModelloTraduzione.hpp"

namespace banco_riunioni {

// QML warnings fail the test that caused them.
inline std::vector<std::string>& avvisi() {
  // A local static of an inline function is one object for the whole program, so the message
  // handler and the test files see the same list.
  static std::vector<std::string> v;
  return v;
}
// Once installed, this handler takes the place of Qt's own output: a message that is neither a
// warning or worse nor tied to a QML file is dropped without being printed.
inline void raccogliAvvisi(QtMsgType tipo, const QMessageLogContext&, const QString& msg) {
  if (tipo != QtDebugMsg && tipo != QtInfoMsg && (msg.contains("qrc:") || msg.contains(".qml")))
    avvisi().push_back(msg.toStdString());
}

// The application and the motion switch are set on each call; only the engine is kept. The
// application comes first because a QQmlEngine needs one to exist.
inline QQmlEngine& motore() {
  prova_app::applicazione("offscreen");
  velanto::Motion::istanza()->impostaAbilitato(false);
  // Goes before the application does (environments end in reverse order).
  struct Fine : ::testing::Environment {
    // Googletest owns the registered environment and deletes it, while the engine must go earlier,
    // in TearDown. After that the pointer is null, so motore() must not be called from there on.
    std::unique_ptr<QQmlEngine> m;
    void TearDown() override { m.reset(); }
  };
  static Fine* fine = [] {
    // Installed before the engine is made, so warnings raised while preparaMotore() runs are
    // collected too.
    qInstallMessageHandler(raccogliAvvisi);
    auto* f = new Fine;
    // When the first call comes from a fixture, the SetUp phase of the environments is already
    // over, so the engine is made here and not in a SetUp of Fine.
    f->m = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*f->m);
    ::testing::AddGlobalTestEnvironment(f);
    return f;
  }();
  return *fine->m;
}

// A meeting with two lines of the others (a numbered voice and an unnumbered
// one), a line of mine, a note and a pause.
inline cervello::Riunione riunioneProva() {
  cervello::Riunione r;
  r.id = fondamenta::Uuid::casuale();
  r.titolo = "Revisione del budget";
  // Segments refer to these voices by position: voce 0 is the one numbered 3, shown as "Persona
  // 3", and voce 1 is the one without a number, shown as "Marta". Reordering them changes the
  // labels the tests expect.
  r.voci = std::vector<cervello::VoceRiunione>{{cervello::Canale::altri, false, 3, std::nullopt},
                                               {cervello::Canale::altri, false, std::nullopt, "Marta"}};
  auto seg = [](cervello::Canale c, double da, std::string t, std::optional<int> voce, std::string lingua) {
    cervello::SegmentoRiunione s;
    s.canale = c;
    s.da = da;
    // Each line lasts two seconds, so the three run 1 to 3, 10 to 12 and 20 to 22.
    s.a = da + 2;
    s.testo = std::move(t);
    s.voce = voce;
    s.lingua = std::move(lingua);
    return s;
  };
  r.segmenti = {seg(cervello::Canale::altri, 1, "Let us start with the budget.", 0, "en"),
                seg(cervello::Canale::io, 10, "Va bene, cominciamo.", std::nullopt, "it"),
                seg(cervello::Canale::altri, 20, "The numbers are ready.", 1, "en")};
  r.segmenti[0].traduzioni = std::map<std::string, std::string>{{"it", "Cominciamo dal budget."}};
  // The note at 15 falls between the second and third line, and the pause starts at 30, after them
  // all. In time order the rows are line, line, note, line, pause, and tests address them by these
  // positions, 0 to 4.
  r.appunti = std::vector<cervello::Appunto>{{fondamenta::Uuid::casuale(), 15, "chiedere i preventivi"}};
  r.pause = std::vector<cervello::Pausa>{{30, 75}};
  r.traduzione = cervello::ImpostazioniTraduzione{{"it", "en"}, "it", true};
  return r;
}

class FonteProva : public velanto::FonteRiquadro {
 public:
  bool pausa = false;
  bool schermo = false;
  double secondi = 0;
  std::optional<cervello::Riunione> riunione;
  std::vector<Provvisoria> grigie;
  std::optional<std::string> lingua;  // the meeting is not transcribed here
  // Nine silent levels for each channel; the meter test expects nine bars in return.
  std::vector<float> io = std::vector<float>(9, 0.0f), altri = std::vector<float>(9, 0.0f);
  std::vector<std::string> chiamate;

  // The callback may still be empty when no view has attached itself, hence the check.
  void cambia() {
    if (cambiato) cambiato();
  }
  bool inPausa() const override { return pausa; }
  double durataRegistrata() const override { return secondi; }
  std::optional<cervello::Riunione> riunioneInCorso() const override { return riunione; }
  std::vector<Provvisoria> provvisorieDaMostrare() const override { return grigie; }
  std::optional<std::string> avvisoLingua() const override { return lingua; }
  bool schermoInCorso() const override { return schermo; }
  std::vector<float> livelli(cervello::Canale c) const override { return c == cervello::Canale::io ? io : altri; }
  void impostaRiquadroChiuso(bool c) override { chiamate.push_back(std::string("riquadroChiuso ") + (c ? "1" : "0")); }
  void alternaPausa() override { chiamate.push_back("alternaPausa"); }
  void apriTraduzioneInCorso() override { chiamate.push_back("apriTraduzioneInCorso"); }
  void alternaSchermo() override { chiamate.push_back("alternaSchermo"); }
  void ferma() override { chiamate.push_back("ferma"); }
  void scartaRegistrazione() override { chiamate.push_back("scartaRegistrazione"); }
  void aggiungiAppunto(std::string t) override { chiamate.push_back("aggiungiAppunto " + t); }
  // The meeting's id is left out of the recorded text: it is random in each run, so no test could
  // compare it with a fixed string.
  void nominaVoce(fondamenta::Uuid, int voce, std::string nome) override {
    chiamate.push_back("nominaVoce " + std::to_string(voce) + " " + nome);
  }
  void nominaCanale(fondamenta::Uuid, cervello::Canale c, std::string nome) override {
    chiamate.push_back("nominaCanale " + std::string(cervello::nome(c)) + " " + nome);
  }
};

class ModelloProva : public velanto::ModelloTraduzione {
 public:
  bool traduttore = true;
  std::vector<cervello::Riunione> elenco;
  std::optional<fondamenta::Uuid> inCorso;
  std::optional<std::string> erroreT;
  std::map<fondamenta::Uuid, std::string> link;
  std::map<fondamenta::Uuid, int> visti;
  std::vector<Frase> grigie;
  std::vector<std::string> chiamate;

  void cambia() {
    if (cambiato) cambiato();
  }
  bool disponibile() const override { return traduttore; }
  // Returns a copy of the first meeting with that id, or nothing if the list has none.
  std::optional<cervello::Riunione> riunione(const fondamenta::Uuid& id) const override {
    for (const auto& r : elenco)
      if (r.id == id) return r;
    return std::nullopt;
  }
  std::optional<fondamenta::Uuid> registrando() const override { return inCorso; }
  std::optional<std::string> erroreTraduzione() const override { return erroreT; }
  std::optional<std::string> linkDalVivo(const fondamenta::Uuid& id) const override {
    auto it = link.find(id);
    return it == link.end() ? std::nullopt : std::optional(it->second);
  }
  // A meeting with no entry counts as having no viewers, so tests fill visti only where the number
  // matters.
  int spettatori(const fondamenta::Uuid& id) const override {
    auto it = visti.find(id);
    return it == visti.end() ? 0 : it->second;
  }
  // The id is ignored: the same grey phrases are given for each meeting.
  std::vector<Frase> provvisorieDaMostrare(const fondamenta::Uuid&) const override { return grigie; }
  void creaLinkDalVivo(const fondamenta::Uuid&) override { chiamate.push_back("creaLinkDalVivo"); }
  void copiaLinkDalVivo(const fondamenta::Uuid&) override { chiamate.push_back("copiaLinkDalVivo"); }
  void spegniLinkDalVivo(const fondamenta::Uuid&) override { chiamate.push_back("spegniLinkDalVivo"); }
  void spegniTraduzione(const fondamenta::Uuid&) override { chiamate.push_back("spegniTraduzione"); }
  void apriTraduzione(const fondamenta::Uuid&) override { chiamate.push_back("apriTraduzione"); }
  void impostaLinguaCanale(const fondamenta::Uuid&, std::optional<std::string> l) override {
    // No language is written as "-", which keeps a cleared choice apart from a chosen one such as
    // "impostaLinguaCanale en".
    chiamate.push_back("impostaLinguaCanale " + l.value_or("-"));
  }
  void impostaTraduzione(const fondamenta::Uuid&, std::vector<std::string> colonne) override {
    // The columns follow in the order given: {"it", "en"} becomes "impostaTraduzione it en", and
    // an empty list leaves the bare word.
    std::string s = "impostaTraduzione";
    for (const auto& c : colonne) s += " " + c;
    chiamate.push_back(s);
  }
};

// The visible item of that name in a window, else any.
// Searched in the visual tree too: a list's rows are not QObject children.
inline void raccogli(QQuickItem* i, const QString& nome, QList<QQuickItem*>& trovati) {
  // The list may already hold items found as QObject children, so an item reached by both ways is
  // added once.
  if (i->objectName() == nome && !trovati.contains(i)) trovati.push_back(i);
  for (auto* f : i->childItems()) raccogli(f, nome, trovati);
}
inline QQuickItem* trova(QQuickWindow* w, const QString& nome) {
  if (!w) return nullptr;
  auto tutti = w->findChildren<QQuickItem*>(nome);
  raccogli(w->contentItem(), nome, tutti);
  // isVisible() also counts hidden ancestors. Falling back to a hidden item lets a test read its
  // properties or assert that it is not shown; null means that no item has the name.
  for (auto* i : tutti)
    if (i->isVisible()) return i;
  return tutti.isEmpty() ? nullptr : tutti.front();
}

using prova_app::mostrato;

// A null item reads as an empty string, just like an item whose text is empty.
inline QString testo(QQuickItem* i) { return i ? i->property("text").toString() : QString(); }

// A real click at the item's centre: hidden or covered controls do not get it.
inline void clic(QQuickWindow* w, const QString& nome, Qt::MouseButton tasto = Qt::LeftButton) {
  // ASSERT_TRUE leaves only this helper, so after a failed click the calling test still runs on.
  // For an item 200 by 40 the click lands at its own point (100, 20), turned into window
  // coordinates.
  auto* i = trova(w, nome);
  ASSERT_TRUE(mostrato(i)) << nome.toStdString();
  const auto centro = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
  QTest::mouseClick(w, tasto, Qt::NoModifier, centro);
  QCoreApplication::processEvents();
}

// Lays the window out and paints it once.
inline void disegna(QQuickWindow* w) {
  // Pending events are handled before the grab, so the picture includes changes already queued,
  // and again after it for whatever the painting itself has queued.
  QCoreApplication::processEvents();
  w->grabWindow();
  QCoreApplication::processEvents();
}

}  // namespace banco_riunioni
