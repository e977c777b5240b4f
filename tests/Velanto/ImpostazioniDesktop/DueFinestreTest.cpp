// The glossary's and the snippets' pages open at once in the main window and in
// the settings window, over the same files, in the application's own composition:
// a list of thousands changes by entry with rows made only for what is in view and
// one reading of the file for every open page; two editors on one entry lose
// nothing without a word; a damaged file keeps what was typed, counts nothing as
// imported, and its red line is in view at the window's opening size and gone at
// the next good reading; a removal takes the row's own entry, whole, as the file
// holds it.
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Cervello/Glossario/VoceAppresaJson.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Velanto/Hub/ElencoRighe.hpp"
#include "Velanto/Hub/VistaGlossarioPersonale.hpp"
#include "Velanto/Hub/VistaSnippetHub.hpp"
#include "tests/Velanto/ImpostazioniDesktop/SchedeApp.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using cervello::ElementoCestino;
using V = std::vector<std::string>;

// How often the process opened a file, as the kernel tells it: every reading
// opens it, an atomic write opens a file of its own beside it.
class Aperture {
 public:
  explicit Aperture(const fs::path& file) : nome_(file.filename()) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_OPEN);
  }
  ~Aperture() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool pronte() const { return fd_ >= 0; }
  // The openings since the last call.
  int conta() {
    int n = 0;
    alignas(inotify_event) char dati[8192];
    for (ssize_t letti; (letti = ::read(fd_, dati, sizeof dati)) > 0;)
      for (char* p = dati; p < dati + letti;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if ((e->mask & IN_OPEN) && e->len > 0 && nome_ == e->name) ++n;
        p += sizeof(inotify_event) + e->len;
      }
    return n;
  }

 private:
  std::string nome_;
  int fd_ = -1;
};

struct DueFinestre : prova_schede::SchedeApp {
  // Shown and inside its window, at the size it has.
  static bool inVista(QQuickWindow* f, const char* nome) {
    auto* i = trova(f, nome);
    if (!i || !i->isVisible() || i->opacity() <= 0 || i->width() <= 0 || i->height() <= 0) return false;
    const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    return QRectF(0, 0, f->width(), f->height()).contains(r);
  }
  static QString testo(QQuickWindow* f, const char* nome) {
    auto* i = trova(f, nome);
    return i ? i->property("text").toString() : QString("(assente: ") + nome + ")";
  }
  // How many rows of that name the window holds.
  static int fatte(QQuickItem* i, const QString& prefisso) {
    int n = i->objectName().startsWith(prefisso) ? 1 : 0;
    for (auto* c : i->childItems()) n += fatte(c, prefisso);
    return n;
  }
  static int fatte(QQuickWindow* f, const char* prefisso) { return fatte(f->contentItem(), prefisso); }
  static void inFondo(QQuickWindow* f, const char* pagina) {
    auto* lista = trova(f, pagina)->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(lista && lista->inherits("QQuickListView")) << pagina;
    QMetaObject::invokeMethod(lista, "positionViewAtEnd");
  }
  std::vector<cervello::VoceGlossario> personali() {
    return nucleo::GlossarioPersonale::carica(stato->fileGlossarioPersonale());
  }
  static V termini(const std::vector<cervello::VoceGlossario>& voci) {
    V r;
    for (const auto& v : voci) r.push_back(v.termine);
    return r;
  }
  static cervello::VoceGlossario voce(std::string termine, V varianti = {}) {
    return {std::move(termine), std::move(varianti), "personale", "manuale", false, std::nullopt};
  }
  // The trash's items of one kind, as they were put away, by title: items put
  // away at the same instant of the virtual clock have no order of their own.
  template <class T>
  std::vector<T> cestinati(ElementoCestino::Tipo tipo) {
    std::vector<std::pair<std::string, T>> r;
    for (const auto& e : stato->cestino()->elenco())
      if (auto v = e.valore<T>(); v && e.tipo == tipo) r.emplace_back(e.titolo, *v);
    std::stable_sort(r.begin(), r.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<T> valori;
    for (auto& [titolo, v] : r) valori.push_back(std::move(v));
    return valori;
  }
  // What a list's model told its views.
  struct Spie {
    QAbstractItemModelTester verifica;
    QSignalSpy azzerate, inserite, tolte;
    explicit Spie(velanto::ElencoRighe& m)
        : verifica(&m, QAbstractItemModelTester::FailureReportingMode::Fatal),
          azzerate(&m, &QAbstractItemModel::modelReset),
          inserite(&m, &QAbstractItemModel::rowsInserted),
          tolte(&m, &QAbstractItemModel::rowsRemoved) {}
    void svuota() {
      azzerate.clear();
      inserite.clear();
      tolte.clear();
    }
  };
};

// 6,000 terms in both windows: each page makes rows only for what is in view, an
// add in the hub, a removal in the settings and a restore from the trash each
// change one row of both pages' models, never the whole list, and each reads the
// file once for all the pages open (the page that changes it reads it before its
// change, the dictation's reading after it serves every page).
TEST_F(DueFinestre, SixThousandTermsChangeByEntryInBothWindowsWithOneReadingOfTheFile) {
  const auto file = stato->fileGlossarioPersonale();
  std::vector<cervello::VoceGlossario> molti;
  for (int i = 0; i < 6000; ++i)
    molti.push_back(voce("Termine " + std::to_string(i), {"termine " + std::to_string(i)}));
  nucleo::GlossarioPersonale::salva(molti, file);
  Aperture aperture(file);
  ASSERT_TRUE(aperture.pronte());
  scheda("glossario");
  auto* h = hub("glossario");
  auto* nelHub = vista<velanto::VistaGlossarioPersonale>(h, "glossario");
  auto* nelleImpostazioni = vista<velanto::VistaGlossarioPersonale>(w, "glossario");
  ASSERT_TRUE(nelHub && nelleImpostazioni);
  ASSERT_EQ(nelHub->personali().size(), 6000u);
  ASSERT_EQ(nelleImpostazioni->personali().size(), 6000u);
  for (auto* f : {h, w}) {
    EXPECT_EQ(testo(f, "glossario.termine.0"), "Termine 0");
    EXPECT_LT(fatte(f, "glossario.termine."), 60) << "rows made for terms out of view";
  }
  Spie hubSpie(nelHub->elenco()), impostazioniSpie(nelleImpostazioni->elenco());
  aperture.conta();

  // Each change: the file as it should be, one row in or out of both models, the
  // file opened twice whatever the pages open.
  const struct {
    const char* caso;
    std::function<void()> fai;
    std::size_t termini;
    std::string ultimo;
    int inserite, tolte;
  } casi[] = {
      {"the hub adds a term",
       [&] {
         trova(h, "glossario.termine")->setProperty("text", "Nuovo");
         clic(h, "glossario.aggiungi");
       },
       6001, "Nuovo", 1, 0},
      {"the settings remove the first", [&] { clic(w, "glossario.togli.0"); }, 6000, "Nuovo", 0, 1},
      {"the trash restores it",
       [&] {
         const auto& elenco = stato->cestino()->elenco();
         ASSERT_EQ(elenco.size(), 1u);
         // What the trash page's "Ripristina" does, with both glossary pages in view.
         amb.completa(fondamenta::avvia(fondamenta::principale(),
                                        [c = stato->cestino(), e = elenco.front()]() { return c->ripristina(e); }));
       },
       6001, "Termine 0", 1, 0},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.caso);
    hubSpie.svuota();
    impostazioniSpie.svuota();
    c.fai();
    assestaEntrambe(h);
    EXPECT_EQ(aperture.conta(), 2) << "the file read once before the change and once for every page";
    const auto nelFile = personali();
    ASSERT_EQ(nelFile.size(), c.termini);
    EXPECT_EQ(nelFile.back().termine, c.ultimo);
    for (auto* spie : {&hubSpie, &impostazioniSpie}) {
      EXPECT_EQ(spie->azzerate.count(), 0);
      EXPECT_EQ(spie->inserite.count(), c.inserite);
      EXPECT_EQ(spie->tolte.count(), c.tolte);
    }
    EXPECT_EQ(termini(nelHub->personali()), termini(nelFile));
    EXPECT_EQ(termini(nelleImpostazioni->personali()), termini(nelFile));
  }
  // The last term is a row of both pages once scrolled to, and still only the rows in view are made.
  for (auto* f : {h, w}) {
    inFondo(f, "glossario");
    assesta(f);
    EXPECT_EQ(testo(f, "glossario.termine.6000"), "Termine 0");
    EXPECT_LT(fatte(f, "glossario.termine."), 60);
  }
}

// The snippets' list is made the same way: 3,000 snippets, rows for what is in
// view, a snippet added in one window is one row more in both, and the file is
// read once before the change and once for both pages.
TEST_F(DueFinestre, ThreeThousandSnippetsChangeByEntryInBothWindows) {
  std::vector<cervello::VoceSnippet> molti;
  for (int i = 0; i < 3000; ++i)
    molti.push_back({"frase " + std::to_string(i), "Il testo numero " + std::to_string(i)});
  nucleo::Snippet::salva(molti, stato->fileSnippet());
  scheda("snippet");
  auto* h = hub("snippet");
  auto* nelHub = vista<velanto::VistaSnippetHub>(h, "snippet");
  auto* nelleImpostazioni = vista<velanto::VistaSnippetHub>(w, "snippet");
  ASSERT_TRUE(nelHub && nelleImpostazioni);
  ASSERT_EQ(nelleImpostazioni->elenco().size(), 3000u);
  for (auto* f : {h, w}) EXPECT_LT(fatte(f, "snippet.frase."), 40) << "rows made for snippets out of view";
  Spie spie(*qobject_cast<velanto::ElencoRighe*>(nelleImpostazioni->righe()));
  Aperture aperture(stato->fileSnippet());
  ASSERT_TRUE(aperture.pronte());
  nelHub->impostaFrase("saluti");
  nelHub->impostaTesto("Ciao a tutti");
  assesta(h);
  clic(h, "snippet.salva");
  assestaEntrambe(h);
  EXPECT_EQ(aperture.conta(), 2) << "the file read once before the change and once for every page";
  EXPECT_EQ(nelleImpostazioni->elenco().size(), 3001u);
  EXPECT_EQ(spie.azzerate.count(), 0);
  EXPECT_EQ(spie.inserite.count(), 1);
  inFondo(w, "snippet");
  assesta(w);
  EXPECT_EQ(testo(w, "snippet.frase.3000"), "«saluti»");
}

// "Modifica" on one snippet in both windows: the hub replaces its text, then the
// settings, whose editor still holds the old text, say so at their save and
// write nothing; the next save goes ahead and the hub's text is in the trash. A
// snippet removed in the other window is said too, and saved again only at the
// next press.
TEST_F(DueFinestre, TwoEditorsOnOneSnippetLoseNothingInSilence) {
  const auto file = stato->fileSnippet();
  nucleo::Snippet::salva({{"firma", "Mario Rossi"}, {"indirizzo", "Via Roma 1"}}, file);
  scheda("snippet");
  auto* h = hub("snippet");
  auto* nelHub = vista<velanto::VistaSnippetHub>(h, "snippet");
  auto* nelleImpostazioni = vista<velanto::VistaSnippetHub>(w, "snippet");
  ASSERT_TRUE(nelHub && nelleImpostazioni);
  auto testi = [&] {
    V r;
    for (const auto& v : nucleo::Snippet::carica(file)) r.push_back(v.frase + "=" + v.testo);
    return r;
  };
  auto cestino = [&] {
    V r;
    for (const auto& v : cestinati<cervello::VoceSnippet>(ElementoCestino::Tipo::snippet))
      r.push_back(v.frase + "=" + v.testo);
    return r;
  };
  const QString cambiato =
      "Nel frattempo questo snippet è cambiato in un'altra finestra. Se premi di nuovo "
      "«Sostituisci», il testo di ora va nel cestino.";
  clic(w, "snippet.modifica.0");
  clic(h, "snippet.modifica.0");
  nelHub->impostaTesto("Mario Rossi, PhD");
  assesta(h);
  clic(h, "snippet.salva");
  assestaEntrambe(h);
  ASSERT_EQ(testi(), (V{"firma=Mario Rossi, PhD", "indirizzo=Via Roma 1"}));
  EXPECT_TRUE(cestino().empty()) << "the hub replaced the text its editor had loaded";

  nelleImpostazioni->impostaTesto("M. Rossi");
  assesta(w);
  clic(w, "snippet.salva");
  EXPECT_EQ(testi(), (V{"firma=Mario Rossi, PhD", "indirizzo=Via Roma 1"})) << "the hub's text written over";
  EXPECT_EQ(testo(w, "snippet.avviso"), cambiato);
  EXPECT_TRUE(inVista(w, "snippet.avviso"));
  EXPECT_EQ(nelleImpostazioni->testo(), "M. Rossi");
  clic(w, "snippet.salva");
  assestaEntrambe(h);
  EXPECT_EQ(testi(), (V{"firma=M. Rossi", "indirizzo=Via Roma 1"}));
  EXPECT_EQ(cestino(), V{"firma=Mario Rossi, PhD"});
  EXPECT_EQ(testo(w, "snippet.avviso"), "");
  EXPECT_EQ(nelleImpostazioni->frase(), "");

  // Removed in the hub while the settings edit it.
  clic(w, "snippet.modifica.1");
  clic(h, "snippet.togli.1");
  assestaEntrambe(h);
  ASSERT_EQ(testi(), V{"firma=M. Rossi"});
  nelleImpostazioni->impostaTesto("Via Roma 2");
  assesta(w);
  clic(w, "snippet.salva");
  EXPECT_EQ(testi(), V{"firma=M. Rossi"});
  EXPECT_EQ(testo(w, "snippet.avviso"),
            "Nel frattempo questo snippet è stato tolto in un'altra finestra. Premi di nuovo «Aggiungi» per salvarlo.");
  clic(w, "snippet.salva");
  EXPECT_EQ(testi(), (V{"firma=M. Rossi", "indirizzo=Via Roma 2"}));
}

// "Modifica" on one learnt word in both windows: the settings' editor, whose pair
// the hub has rewritten, says so and stays open; its next save replaces the
// hub's pair, which goes to the trash. A pair removed in the other window leaves
// the editor open with its word, and nothing is written.
TEST_F(DueFinestre, TwoEditorsOnOneLearntWordLoseNothingInSilence) {
  const auto file = stato->fileAppreso();
  dueImparate();
  scheda("glossario");
  auto* h = hub("glossario");
  auto coppie = [&] {
    V r;
    for (const auto& v : cervello::GlossarioAppreso::imparate(nucleo::GlossarioAppreso::carica(file).voci))
      r.push_back(v.da + " → " + v.bersaglio());
    return r;
  };
  auto aperto = [&](QQuickWindow* f) {
    return trova(f, "imparate.editor.salva") && trova(f, "imparate.editor.salva")->isVisible();
  };
  ASSERT_EQ(coppie(), (V{"jon → Johnny", "Qlify → Coolify"}));

  clic(w, "imparate.modifica.0");
  clic(h, "imparate.modifica.0");
  ASSERT_TRUE(aperto(w) && aperto(h));
  trova(h, "imparate.editor.a")->setProperty("text", "Jonathan");
  assesta(h);
  clic(h, "imparate.editor.salva");
  assestaEntrambe(h);
  EXPECT_FALSE(aperto(h));
  ASSERT_EQ(coppie(), (V{"jon → Jonathan", "Qlify → Coolify"}));

  trova(w, "imparate.editor.a")->setProperty("text", "Giovanni");
  assesta(w);
  clic(w, "imparate.editor.salva");
  EXPECT_TRUE(aperto(w)) << "the editor closed as if it had saved";
  EXPECT_EQ(coppie(), (V{"jon → Jonathan", "Qlify → Coolify"}));
  EXPECT_EQ(testo(w, "imparate.editor.avviso"),
            "Nel frattempo questa coppia è cambiata in un'altra finestra. Se salvi di nuovo, quella di ora va nel "
            "cestino.");
  EXPECT_TRUE(inVista(w, "imparate.editor.avviso"));
  EXPECT_EQ(testo(w, "imparate.editor.a"), "Giovanni");
  clic(w, "imparate.editor.salva");
  assestaEntrambe(h);
  EXPECT_FALSE(aperto(w));
  EXPECT_EQ(coppie(), (V{"jon → Giovanni", "Qlify → Coolify"}));
  const auto tolte = cestinati<cervello::GlossarioAppreso::Voce>(ElementoCestino::Tipo::correzione);
  ASSERT_EQ(tolte.size(), 1u);
  EXPECT_EQ(tolte[0].da, "jon");
  EXPECT_EQ(tolte[0].bersaglio(), "Jonathan");

  // Removed in the hub while the settings edit it.
  clic(w, "imparate.modifica.1");
  clic(h, "imparate.togli.1");
  assestaEntrambe(h);
  ASSERT_EQ(coppie(), V{"jon → Giovanni"});
  trova(w, "imparate.editor.a")->setProperty("text", "Coolify Cloud");
  assesta(w);
  for (int volta = 0; volta < 2; ++volta) {
    SCOPED_TRACE(volta);
    clic(w, "imparate.editor.salva");
    EXPECT_TRUE(aperto(w));
    EXPECT_EQ(testo(w, "imparate.editor.avviso"),
              "Nel frattempo questa coppia è stata tolta in un'altra finestra: non c'è più niente da modificare.");
    EXPECT_EQ(coppie(), V{"jon → Giovanni"});
  }
  clic(w, "imparate.editor.annulla");
  EXPECT_FALSE(aperto(w));
}

// The glossary file cut in half while both pages are open: an add keeps what was
// typed and an import says nothing of terms imported, the red line in view at
// each window's opening size; once the file is whole again and the other window
// has saved, the line is gone and the list reads the file.
TEST_F(DueFinestre, ADamagedGlossaryFileIsSaidInViewKeepsTheTypedTermAndImportsNothing) {
  const auto file = stato->fileGlossarioPersonale();
  nucleo::GlossarioPersonale::salva({voce("Alfa"), voce("Beta"), voce("Gamma")}, file);
  const auto intero = fondamenta::FileAtomico::leggi(file);
  const auto elenco = *cartella / "due.txt";
  fondamenta::FileAtomico::scrivi(elenco, "Kappa\nLambda\n");
  scheda("glossario");
  auto* h = hub("glossario");
  const auto rotto = intero.substr(0, intero.size() / 2);
  fondamenta::FileAtomico::scrivi(file, rotto);
  for (auto* f : {h, w}) {
    SCOPED_TRACE(f == h ? "hub" : "impostazioni");
    trova(f, "glossario.termine")->setProperty("text", "Delta");
    clic(f, "glossario.aggiungi");
    EXPECT_EQ(testo(f, "glossario.termine"), "Delta") << "the typed term emptied though nothing was saved";
    EXPECT_TRUE(testo(f, "glossario.errore").startsWith("Il glossario personale non si legge: "))
        << testo(f, "glossario.errore").toStdString();
    EXPECT_TRUE(inVista(f, "glossario.errore")) << "the red line out of the window";
    EXPECT_EQ(fondamenta::FileAtomico::leggi(file), rotto);
  }
  auto* dialogo = h->findChild<QObject*>("glossario.dialogo");
  ASSERT_NE(dialogo, nullptr);
  dialogo->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(elenco.string())));
  QMetaObject::invokeMethod(dialogo, "accepted");
  assesta(h);
  EXPECT_EQ(testo(h, "glossario.importati"), "") << "nothing was imported";
  EXPECT_FALSE(trova(h, "glossario.importati")->isVisible());
  EXPECT_EQ(fondamenta::FileAtomico::leggi(file), rotto);

  // Whole again; the settings save a term: the hub's line goes at that reading.
  fondamenta::FileAtomico::scrivi(file, intero);
  trova(w, "glossario.termine")->setProperty("text", "Omega");
  clic(w, "glossario.aggiungi");
  assestaEntrambe(h);
  EXPECT_EQ(termini(personali()), (V{"Alfa", "Beta", "Gamma", "Omega"}));
  for (auto* f : {h, w}) {
    SCOPED_TRACE(f == h ? "hub" : "impostazioni");
    EXPECT_EQ(testo(f, "glossario.errore"), "");
    EXPECT_FALSE(trova(f, "glossario.errore")->isVisible());
    EXPECT_FALSE(trova(f, "glossario.importati")->isVisible());
    EXPECT_EQ(righe(f, "glossario.termine."), (V{"Alfa", "Beta", "Gamma", "Omega"}));
  }
  EXPECT_EQ(testo(h, "glossario.termine"), "Delta");
}

// The snippets' file cut in half: the fields stay, an import says nothing of
// snippets imported, the red line is in view; whole again and saved in the other
// window, the line is gone.
TEST_F(DueFinestre, ADamagedSnippetsFileIsSaidInViewAndImportsNothing) {
  const auto file = stato->fileSnippet();
  nucleo::Snippet::salva({{"firma", "Mario Rossi"}, {"indirizzo", "Via Roma 1"}}, file);
  const auto intero = fondamenta::FileAtomico::leggi(file);
  scheda("snippet");
  auto* h = hub("snippet");
  auto* nelHub = vista<velanto::VistaSnippetHub>(h, "snippet");
  auto* nelleImpostazioni = vista<velanto::VistaSnippetHub>(w, "snippet");
  ASSERT_TRUE(nelHub && nelleImpostazioni);
  const auto rotto = intero.substr(0, intero.size() / 2);
  fondamenta::FileAtomico::scrivi(file, rotto);
  nelHub->impostaFrase("saluti");
  nelHub->impostaTesto("Ciao a tutti");
  assesta(h);
  clic(h, "snippet.salva");
  EXPECT_EQ(nelHub->frase(), "saluti");
  EXPECT_EQ(nelHub->testo(), "Ciao a tutti");
  EXPECT_TRUE(testo(h, "snippet.errore").startsWith("Non salvato: ")) << testo(h, "snippet.errore").toStdString();
  EXPECT_TRUE(inVista(h, "snippet.errore")) << "the red line out of the window";
  const auto elenco = *cartella / "due.csv";
  fondamenta::FileAtomico::scrivi(elenco, "ciao;Ciao\nbuonasera;Buonasera\n");
  nelHub->importaLetto(velanto::SceltaFile::leggi(elenco));
  assesta(h);
  EXPECT_EQ(testo(h, "snippet.importati"), "") << "nothing was imported";
  EXPECT_FALSE(trova(h, "snippet.importati")->isVisible());
  EXPECT_EQ(fondamenta::FileAtomico::leggi(file), rotto);

  fondamenta::FileAtomico::scrivi(file, intero);
  nelleImpostazioni->impostaFrase("grazie");
  nelleImpostazioni->impostaTesto("Grazie mille");
  assesta(w);
  clic(w, "snippet.salva");
  assestaEntrambe(h);
  EXPECT_EQ(testo(h, "snippet.errore"), "");
  EXPECT_FALSE(trova(h, "snippet.errore")->isVisible());
  EXPECT_EQ(righe(h, "snippet.frase."), (V{"«firma»", "«indirizzo»", "«grazie»"}));
}

// A removal takes the row's own term as the file holds it: after the file was
// reordered behind both pages, and after the other window added variants to it,
// the trash holds the whole entry with them.
TEST_F(DueFinestre, ARemovalTakesTheRowsOwnTermWholeAsTheFileHoldsIt) {
  const auto file = stato->fileGlossarioPersonale();
  nucleo::GlossarioPersonale::salva({voce("Alfa"), voce("Beta"), voce("Gamma")}, file);
  scheda("glossario");
  auto* h = hub("glossario");
  ASSERT_EQ(righe(h, "glossario.termine."), (V{"Alfa", "Beta", "Gamma"}));

  // Reordered by another program: the hub's first row still shows Alfa.
  nucleo::GlossarioPersonale::salva({voce("Gamma"), voce("Alfa"), voce("Beta")}, file);
  clic(h, "glossario.togli.0");
  assestaEntrambe(h);
  EXPECT_EQ(termini(personali()), (V{"Gamma", "Beta"}));
  EXPECT_EQ(cestinati<cervello::VoceGlossario>(ElementoCestino::Tipo::voceGlossario),
            std::vector<cervello::VoceGlossario>{voce("Alfa")});

  // The hub adds variants to Beta; the settings remove Beta: the entry with them.
  trova(h, "glossario.termine")->setProperty("text", "beta");
  trova(h, "glossario.varianti")->setProperty("text", "betta, bheta");
  clic(h, "glossario.aggiungi");
  assestaEntrambe(h);
  ASSERT_EQ(personali().back(), voce("Beta", {"betta", "bheta"}));
  togli(w, "glossario", "Beta");
  assestaEntrambe(h);
  EXPECT_EQ(termini(personali()), V{"Gamma"});
  EXPECT_EQ(cestinati<cervello::VoceGlossario>(ElementoCestino::Tipo::voceGlossario),
            (std::vector<cervello::VoceGlossario>{voce("Alfa"), voce("Beta", {"betta", "bheta"})}));

  // Variants and the suggestion added by another program behind both pages: the
  // entry the file holds, not the one the row was made from.
  auto gamma = voce("Gamma", {"gama", "ganma"});
  gamma.nelPrompt = true;
  nucleo::GlossarioPersonale::salva({gamma, voce("Delta")}, file);
  clic(w, "glossario.togli.0");
  assestaEntrambe(h);
  EXPECT_EQ(termini(personali()), V{"Delta"});
  EXPECT_EQ(cestinati<cervello::VoceGlossario>(ElementoCestino::Tipo::voceGlossario),
            (std::vector<cervello::VoceGlossario>{voce("Alfa"), voce("Beta", {"betta", "bheta"}), gamma}));
}

}  // namespace
