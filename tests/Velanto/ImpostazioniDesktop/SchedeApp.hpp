#pragma once
// The settings window and the hub in the application's own composition, on a
// real X server: the app state over its tests' substitutes (virtual clock,
// scripted recorder and speech engine, the real paste machinery over a clipboard
// in memory, the real trash), the hub built over it and the settings window given
// what the application gives it. Two windows over the same files, as the user has
// them, for the tests of the pages both windows show.
#include "Harness.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/HubApp.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"
#include "tests/Velanto/StatoApp/BancoStato.hpp"

namespace prova_schede {

using namespace std::chrono_literals;
using prova_impostazioni::FinestraProva;
using cervello::ElementoCestino;

struct SchedeApp : prova_stato::BancoStato {
  std::shared_ptr<QQmlEngine> qml;  // the app's one engine
  std::unique_ptr<velanto::FinestreApp> finestre;
  std::unique_ptr<velanto::FinestraImpostazioni> impostazioni;
  QQuickWindow* w = nullptr;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    prova_impostazioni::applicazione();
    avvia();
    qml = velanto::motoreCondiviso();
    finestre = std::make_unique<velanto::FinestreApp>(*qml, difetti, stato, [this] { impostazioni->mostra(); });
    impostazioni = std::make_unique<velanto::FinestraImpostazioni>(finestre->dipendenzeImpostazioni([] {}));
    w = impostazioni->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }
  void TearDown() override {
    impostazioni.reset();
    finestre.reset();
    assesta(nullptr);
  }

  // The app state's work on the virtual clock and the windows' on Qt's loop.
  void assesta(QQuickWindow* f) {
    for (int i = 0; i < 3; ++i) {
      amb.eseguiFinoAQuiete();
      prova_qt::svuota();
    }
    if (f) ASSERT_TRUE(prova_qt::assesta(f));
  }
  static QQuickItem* trova(QQuickWindow* f, const char* nome) {
    return FinestraProva::cerca(f->contentItem()->parentItem() ? f->contentItem()->parentItem() : f->contentItem(),
                                nome);
  }
  // A real click at the item's centre, scrolled into view first.
  void clic(QQuickWindow* f, const char* nome) {
    auto* i = trova(f, nome);
    ASSERT_TRUE(i && i->isVisible()) << nome;
    FinestraProva::scorriFino(i);
    QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier, i->mapToScene({i->width() / 2, i->height() / 2}).toPoint());
    assesta(f);
  }
  void scrivi(QQuickWindow* f, const char* campo, const std::string& testo) {
    clic(f, campo);
    for (char c : testo) QTest::keyClick(f, c);
    assesta(f);
  }
  void scheda(const char* nome) { clic(w, (std::string("impostazioni.scheda.") + nome).c_str()); }
  QQuickWindow* hub(const char* sezione) {
    auto* h = finestre->registro().apri("hub");
    EXPECT_TRUE(prova_qt::esposta(h));
    finestre->hub().impostaSezione(sezione);
    assesta(h);
    return h;
  }
  // The texts a page shows in its rows, "<prefix>0", "<prefix>1"…, in order.
  static std::vector<std::string> righe(QQuickWindow* f, const std::string& prefisso) {
    std::vector<std::string> r;
    for (int i = 0;; ++i) {
      auto* riga = trova(f, (prefisso + std::to_string(i)).c_str());
      if (!riga) return r;
      r.push_back(riga->property("text").toString().toStdString());
    }
  }
  // The row that shows `testo` ("<prefix><n>"); -1 when none does.
  static int riga(QQuickWindow* f, const std::string& prefisso, const std::string& testo) {
    const auto r = righe(f, prefisso);
    const auto it = std::find(r.begin(), r.end(), testo);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
  }
  // "Togli" on the row that shows `testo`.
  void togli(QQuickWindow* f, const std::string& pagina, const std::string& testo) {
    const int n = riga(f, pagina + ".termine.", testo);
    ASSERT_GE(n, 0) << testo;
    clic(f, (pagina + ".togli." + std::to_string(n)).c_str());
  }
  template <class V>
  static V* vista(QQuickWindow* f, const char* pagina) {
    auto* p = trova(f, pagina);
    return p ? qobject_cast<V*>(p->property("vista").value<QObject*>()) : nullptr;
  }
  // Both windows drawn after a change made in either.
  void assestaEntrambe(QQuickWindow* h) {
    assesta(w);
    assesta(h);
  }
  // The trash's titles of one kind, in alphabetical order: items put away at the
  // same instant of the virtual clock have no order of their own.
  std::vector<std::string> nelCestino(ElementoCestino::Tipo tipo) const {
    std::vector<std::string> r;
    for (const auto& e : stato->cestino()->elenco())
      if (e.tipo == tipo) r.push_back(e.titolo);
    std::sort(r.begin(), r.end());
    return r;
  }
  // "Ripristina" of the trash item of that title, on the hub's trash page.
  void ripristina(const std::string& titolo) {
    const auto& elenco = stato->cestino()->elenco();
    const auto e = std::find_if(elenco.begin(), elenco.end(), [&](const auto& x) { return x.titolo == titolo; });
    ASSERT_NE(e, elenco.end()) << titolo;
    const auto nome = "cestino.ripristina." + e->id.testo();
    auto* h = hub("cestino");
    clic(h, nome.c_str());
    EXPECT_FALSE(stato->cestino()->errore()) << *stato->cestino()->errore();
  }

  // Two learnt words in the learnt file: "jon → Johnny" (seen three times, the
  // newer), then "Qlify → Coolify".
  void dueImparate() {
    const auto quando = std::chrono::sys_days{std::chrono::year{2026} / 2 / 3} + 10h;
    cervello::GlossarioAppreso appreso;
    appreso.voci.push_back({"jon", "John", std::string("Johnny"), 3, quando, quando, quando + 1h, std::nullopt});
    appreso.voci.push_back({"Qlify", "Coolify", std::nullopt, 1, quando, quando, quando, std::nullopt});
    nucleo::GlossarioAppreso::salva(appreso, stato->fileAppreso());
  }

  // The text the last dictation delivered, as the history keeps it.
  std::string detto(const std::string& sentito) {
    motore->testo = sentito;
    detta();
    return stato->ultime().empty() ? std::string()
                                   : std::string(fondamenta::testo::rifila(stato->ultime().front().finale));
  }
};

}  // namespace prova_schede
