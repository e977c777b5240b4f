// The hub's personal snippets page over a snippet file in a temporary folder:
// add and replace by the phrase's key, edit, remove through the trash, import
// through the file picker (Latin-1 files included), failures in words, the file
// shown by a file manager on a bus of the test's own, else its folder opened,
// else said beside the button.
#include <sys/stat.h>

#include <QClipboard>
#include <QThread>

#include <cstdlib>
#include <mutex>

#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaSnippetHub.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "Velanto/ServizioDBusProva.hpp"
#include "tests/BusDiProva.hpp"
#include "tests/PdfSemplice.hpp"
#include "tests/Nucleo/Incolla/LavagnaMemoria.hpp"
#include "tests/Velanto/HubPagine/XdgOpenProva.hpp"

using namespace banco_hub;

namespace {

struct Snippet : ::testing::Test {
  Banco b{"offscreen"};
  QQuickWindow* w = nullptr;
  velanto::VistaSnippetHub* v = nullptr;
  void apri() {
    w = b.apri("hub");
    b.hub->impostaSezione("snippet");
    b.disegna(w);
    ASSERT_TRUE(mostrato(trova(w, "snippetHub")));
    auto* p = trova(w, "snippet");
    ASSERT_TRUE(p);
    v = qobject_cast<velanto::VistaSnippetHub*>(p->property("vista").value<QObject*>());
    ASSERT_TRUE(v);
  }
  std::vector<std::string> frasi() {
    std::vector<std::string> r;
    for (const auto& s : nucleo::Snippet::carica(b.dir / "snippet.json")) r.push_back(s.frase + "=" + s.testo);
    return r;
  }
  std::filesystem::path scrivi(const std::string& nome, const std::string& contenuto) {
    auto f = b.dir / nome;
    fondamenta::FileAtomico::scrivi(f, contenuto);
    return f;
  }
};

TEST_F(Snippet, AddReplaceEditAndRemove) {
  apri();
  EXPECT_TRUE(mostrato(trova(w, "snippet.nessuno")));
  EXPECT_EQ(testo(w, "snippet.salva"), "Aggiungi");
  EXPECT_FALSE(trova(w, "snippet.salva")->isEnabled());
  digita(b, w, "snippet.frase", "   ");
  digita(b, w, "snippet.testo", "Anna");
  EXPECT_FALSE(trova(w, "snippet.salva")->isEnabled());  // a phrase of spaces
  v->impostaFrase("  la mia firma ");
  v->impostaTesto("  Anna Rossi\nVia Roma 1");
  b.disegna(w);
  clic(b, w, "snippet.salva");
  EXPECT_EQ(frasi(), (std::vector<std::string>{"la mia firma=  Anna Rossi\nVia Roma 1"}));
  EXPECT_EQ(b.snippetCambiati, 1);
  EXPECT_EQ(v->frase(), "");
  EXPECT_EQ(testo(w, "snippet.frase.0"), "«la mia firma»");
  // Capitals, accents and punctuation do not count: the same snippet, replaced in place.
  v->impostaFrase("indirizzo");
  v->impostaTesto("Via Roma 1");
  v->aggiungi();
  digita(b, w, "snippet.frase", "La Mià, firma!");
  EXPECT_EQ(testo(w, "snippet.salva"), "Sostituisci");
  digita(b, w, "snippet.testo", "A. R.");
  clic(b, w, "snippet.salva");
  EXPECT_EQ(frasi(), (std::vector<std::string>{"La Mià, firma!=A. R.", "indirizzo=Via Roma 1"}));
  // The text it replaced was not the editor's: it went to the trash first.
  ASSERT_EQ(b.snippetNelCestino.size(), 1u);
  EXPECT_EQ(b.snippetNelCestino[0], (cervello::VoceSnippet{"la mia firma", "  Anna Rossi\nVia Roma 1"}));
  // Punctuation only: refused in words, the fields kept.
  v->impostaFrase("?!");
  v->impostaTesto("x");
  b.disegna(w);
  clic(b, w, "snippet.salva");
  EXPECT_EQ(testo(w, "snippet.errore"), "Non salvato: La frase deve avere almeno una lettera o una cifra.");
  EXPECT_EQ(v->frase(), "?!");
  // Edit loads a row.
  clic(b, w, "snippet.modifica.1");
  EXPECT_EQ(v->frase(), "indirizzo");
  EXPECT_EQ(v->titoloSalva(), "Sostituisci");
  // Removal: the trash first; refused, nothing changes.
  b.cestinoAccetta = false;
  clic(b, w, "snippet.togli.0");
  EXPECT_EQ(frasi().size(), 2u);
  b.cestinoAccetta = true;
  clic(b, w, "snippet.togli.0");
  ASSERT_EQ(b.snippetNelCestino.size(), 3u);
  EXPECT_EQ(b.snippetNelCestino[2].frase, "La Mià, firma!");
  EXPECT_EQ(frasi(), (std::vector<std::string>{"indirizzo=Via Roma 1"}));
  EXPECT_TRUE(testo(w, "snippet.errore").isEmpty());
}

// A session bus of the test's own in DBUS_SESSION_BUS_ADDRESS while it lives,
// with no service on it: the page asks nothing of the desktop the test runs on.
struct BusDellaProva {
  prova_bus::BusDiProva bus{false, [](const std::filesystem::path&) {}};
  std::optional<std::string> prima =
      std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::optional<std::string>(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
                                              : std::nullopt;
  BusDellaProva() { ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.indirizzo().c_str(), 1); }
  ~BusDellaProva() {
    if (prima) ::setenv("DBUS_SESSION_BUS_ADDRESS", prima->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
};

// The desktop's file manager on that bus, recording what it is asked to show. It
// answers on a thread of its own: the page's call waits on the test's one loop.
struct GestoreFileFinto {
  QThread filo;
  std::unique_ptr<QObject> ancora = std::make_unique<QObject>();
  std::unique_ptr<prova_dbus::ServizioProva> servizio;
  bool pubblicato = false;
  std::mutex m;
  std::vector<QVariantList> chiamate_;

  explicit GestoreFileFinto(const std::string& bus) {
    ancora->moveToThread(&filo);
    filo.start();
    QMetaObject::invokeMethod(
        ancora.get(),
        [&] {
          servizio = std::make_unique<prova_dbus::ServizioProva>(
              "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
              "<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
              "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method></interface>",
              QString::fromStdString(bus));
          servizio->metodo("ShowItems", [this](const QVariantList& a) {
            std::lock_guard l(m);
            chiamate_.push_back(a);
            return QVariantList{};
          });
          pubblicato = servizio->pubblica();
        },
        Qt::BlockingQueuedConnection);
  }
  ~GestoreFileFinto() {
    QMetaObject::invokeMethod(ancora.get(), [&] { servizio.reset(); }, Qt::BlockingQueuedConnection);
    filo.quit();
    filo.wait();
  }
  std::vector<QVariantList> chiamate() {
    std::lock_guard l(m);
    return chiamate_;
  }
};

// The addresses handed to xdg-open while it lives, none really opened.
struct ApritoreRegistrato {
  std::shared_ptr<std::vector<std::string>> aperti = std::make_shared<std::vector<std::string>>();
  ApritoreRegistrato() {
    piattaforma::Apertura::installaApritore([a = aperti](const std::string& u) {
      a->push_back(u);
      return true;
    });
  }
  ~ApritoreRegistrato() { piattaforma::Apertura::installaApritore(nullptr); }
};

// With a file manager on the bus, the file is shown selected in it, and nothing
// else opens; before the file exists, its folder is opened as it is. Both go as
// file: URIs, a space or an accented letter in the home folder percent-encoded.
// The snippet's text takes 32 KB: a copy beyond, and a key at the bound, are
// said at its caret, over none of the form's controls (its «Aggiungi» right
// under the text among them).
TEST_F(Snippet, TheTextSaysAtItsCaretWhatItDoesNotTakeOverNoneOfTheFormsControls) {
  apri();
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  digita(b, w, "snippet.frase", "firma");
  auto* campo = trova(w, "snippet.testo");
  ASSERT_TRUE(campo);
  const auto rettangolo = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
  const auto nessunoCoperto = [&]() -> std::string {
    auto* avviso = trova(w, "campo.avviso");
    if (!mostrato(avviso)) return "no word shown";
    const auto a = rettangolo(avviso);
    for (const char* nome : {"snippet.salva", "snippet.frase", "snippet.importa", "snippet.mostraFile"})
      if (auto* c = trova(w, nome); mostrato(c) && a.intersects(rettangolo(c))) return std::string("it covers ") + nome;
    return "";
  };
  struct Caso {
    const char* cosa;
    std::string prima;
    std::function<void()> fai;
    std::string detto;
  };
  const Caso casi[] = {
      {"a copy beyond", "",
       [&] {
         lavagna->copiaUtente({{"UTF8_STRING", std::string(40000, 'x')}});
         QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
         QGuiApplication::sendEvent(w, &v);
       },
       "Quello che hai copiato è più lungo di quanto accoglie questo campo (32 KB): non l'ho incollato."},
      {"a key at the bound", std::string(32 * 1024, 'y'),
       [&] {
         QKeyEvent k(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
         QGuiApplication::sendEvent(w, &k);
       },
       "Questo campo è pieno: accoglie 32 KB in tutto. Togli qualcosa per scrivere ancora."},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    v->impostaTesto(QString::fromStdString(c.prima));
    b.disegna(w);
    scorriFino(b, campo);
    campo->forceActiveFocus();
    campo->setProperty("cursorPosition", 0);
    c.fai();
    b.disegna(w);
    EXPECT_EQ(campo->property("text").toString().toStdString().size(), c.prima.size());
    EXPECT_EQ(testo(w, "campo.avviso.testo").toStdString(), c.detto);
    EXPECT_EQ(nessunoCoperto(), "");
  }
  QGuiApplication::clipboard()->blockSignals(false);
}

TEST_F(Snippet, TheFileIsShownSelectedByTheFileManager) {
  BusDellaProva bus;
  ASSERT_FALSE(bus.bus.indirizzo().empty());
  GestoreFileFinto gestore(bus.bus.indirizzo());
  ASSERT_TRUE(gestore.pubblicato);
  ApritoreRegistrato apritore;
  const auto base = b.dir.string();
  const struct {
    std::filesystem::path dati;
    std::string cartella;  // the folder's address
  } casi[] = {
      {b.dir / "casa" / "Velanto", "file://" + base + "/casa/Velanto"},
      {b.dir / "Mario Rossi" / "Società" / "Velanto", "file://" + base + "/Mario%20Rossi/Societ%C3%A0/Velanto"}};
  std::size_t mostrati = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cartella);
    const auto file = c.dati / "snippet.json";
    // The page's model as the app makes it, over this folder, on a page shown afresh.
    b.contesto->registraVista("snippet", [file](QObject* genitore) -> QObject* {
      return new velanto::VistaSnippetHub({.file = file, .mostra = velanto::PagineHub::mostraFileSnippet}, genitore);
    });
    if (w) b.hub->impostaSezione("home");
    ASSERT_NO_FATAL_FAILURE(apri());
    apritore.aperti->clear();
    clic(b, w, "snippet.mostraFile");
    ASSERT_TRUE(attendi([&] {
      b.disegna(w);
      return !apritore.aperti->empty();
    }));
    EXPECT_EQ(*apritore.aperti, std::vector<std::string>{c.cartella});
    EXPECT_EQ(gestore.chiamate().size(), mostrati);

    apritore.aperti->clear();
    nucleo::Snippet::aggiungi("firma", "Anna Rossi", file);
    clic(b, w, "snippet.mostraFile");
    ASSERT_TRUE(attendi([&] {
      b.disegna(w);
      return gestore.chiamate().size() > mostrati;
    }));
    const auto chiamate = gestore.chiamate();
    ASSERT_EQ(chiamate.size(), ++mostrati);
    ASSERT_EQ(chiamate.back().size(), 2);
    EXPECT_EQ(chiamate.back()[0].toStringList().join(" | ").toStdString(), c.cartella + "/snippet.json");
    EXPECT_EQ(chiamate.back()[1].toString(), "");
    b.disegna(w);
    EXPECT_TRUE(apritore.aperti->empty());
    EXPECT_FALSE(mostrato(trova(w, "snippet.fileNonMostrato")));
  }
}

// No file manager owns the name: the folder goes to xdg-open instead.
TEST_F(Snippet, WithNoFileManagerTheFolderIsOpened) {
  BusDellaProva bus;
  ASSERT_FALSE(bus.bus.indirizzo().empty());
  ApritoreRegistrato apritore;
  nucleo::Snippet::aggiungi("firma", "Anna Rossi", b.dir / "snippet.json");
  apri();
  clic(b, w, "snippet.mostraFile");
  ASSERT_TRUE(attendi([&] {
    b.disegna(w);
    return !apritore.aperti->empty();
  }));
  EXPECT_EQ(*apritore.aperti, std::vector<std::string>{"file://" + b.dir.string()});
  EXPECT_TRUE(v->fileNonMostrato().isEmpty());
  EXPECT_FALSE(mostrato(trova(w, "snippet.fileNonMostrato")));
}

// Neither a file manager nor xdg-open: said beside the button, with the
// folder's path to open by hand.
TEST_F(Snippet, WhenNothingShowsTheFileItsFolderIsShownBesideTheButton) {
  BusDellaProva bus;
  ASSERT_FALSE(bus.bus.indirizzo().empty());
  prova_xdg::XdgOpenCheEsce xdg(3);
  nucleo::Snippet::aggiungi("firma", "Anna Rossi", b.dir / "snippet.json");
  apri();
  EXPECT_FALSE(mostrato(trova(w, "snippet.fileNonMostrato")));
  clic(b, w, "snippet.mostraFile");
  ASSERT_TRUE(attendi(
      [&] {
        b.disegna(w);
        return mostrato(trova(w, "snippet.fileNonMostrato"));
      },
      30000));
  EXPECT_EQ(v->fileNonMostrato(), QString::fromStdString("file://" + b.dir.string()));
  EXPECT_EQ(testo(w, "snippet.fileNonMostrato.testo"), "Il gestore dei file non si apre: apri tu questa cartella");
  EXPECT_EQ(testo(w, "snippet.fileNonMostrato.indirizzo"), QString::fromStdString(b.dir.string()));
  clic(b, w, "snippet.fileNonMostrato.chiudi");
  EXPECT_FALSE(mostrato(trova(w, "snippet.fileNonMostrato")));
  EXPECT_TRUE(v->fileNonMostrato().isEmpty());
}

TEST_F(Snippet, ImportThroughThePicker) {
  nucleo::Snippet::aggiungi("firma", "vecchia", b.dir / "snippet.json");
  apri();
  // Cancelled: nothing.
  clic(b, w, "snippet.importa");
  EXPECT_EQ(b.scelta.chieste, 1);
  EXPECT_TRUE(testo(w, "snippet.importati").isEmpty());
  // 5 usable rows and 2 bad ones, in Latin-1.
  b.scelta.prossimo = scrivi("elenco.csv", "frase;testo\nfirma;nuova\nciao;Ciao a tutti\ncaff\xe8;Un caff\xe8\n;senza frase\n"
                                           "uno;1\ndue;2\n!!!;x\n");
  clic(b, w, "snippet.importa");
  EXPECT_EQ(testo(w, "snippet.importati"), "Importati 5 snippet; 2 righe saltate.");
  const auto f = frasi();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0], "firma=nuova");
  EXPECT_EQ(f[2], "caffè=Un caffè");
  EXPECT_EQ(b.snippetCambiati, 1);
  // Nothing usable.
  b.scelta.prossimo = scrivi("vuoto.csv", "");
  clic(b, w, "snippet.importa");
  EXPECT_EQ(testo(w, "snippet.importati"), "Nel file non ho trovato snippet da importare.");
  // The file cannot be written: both lines, the list unchanged.
  b.scelta.prossimo = scrivi("altri.tsv", "tre\t3\n");
  std::filesystem::remove(b.dir / "snippet.json");
  std::filesystem::create_directory(b.dir / "snippet.json");
  clic(b, w, "snippet.importa");
  EXPECT_TRUE(testo(w, "snippet.errore").startsWith("Non salvato: "));
  // Nothing was imported: no line says it was.
  EXPECT_EQ(testo(w, "snippet.importati"), "");
  EXPECT_FALSE(mostrato(trova(w, "snippet.importati")));
  EXPECT_EQ(v->elenco().size(), 5u);
  EXPECT_EQ(b.snippetCambiati, 1);
}

// What the picker hands back is imported only when it is a list: a meeting
// exported as PDF, a PDF whose page is not compressed, binary bytes under a
// list's name, a file gone since it was chosen, a text of which almost nothing
// is a snippet are each said, and the stored snippets stay as they were.
TEST_F(Snippet, AFileThatIsNotTextOrAlmostNothingOfWhichIsUsableIsRefusedInWords) {
  nucleo::Snippet::aggiungi("firma", "Anna Rossi", b.dir / "snippet.json");
  const auto prima = fondamenta::FileAtomico::leggi(b.dir / "snippet.json");
  apri();
  ASSERT_NO_FATAL_FAILURE(dialogoDiTesto(w, "snippet.dialogo"));
  const auto pdf = b.dir / "riunione.pdf";
  std::string html = "<h1>Bilancio del trimestre</h1>";
  for (int i = 0; i < 40; ++i)
    html += "<p>Marco, 0:" + std::to_string(10 + i) + ": il fatturato cresce; i costi, meno.</p>";
  velanto::ModelloRiunione::scriviPDF(html, "Bilancio", QString::fromStdString(pdf.string()));
  std::string quasiNulla = "firma;Anna\n";
  for (int i = 0; i < 10; ++i) quasiNulla += "Una riga di un verbale, non uno snippet " + std::to_string(i) + "\n";
  std::string binario = "[{\"frase\": \"";
  for (int i = 0; i < 3000; ++i) binario += static_cast<char>(1 + (i * 37) % 255);
  const std::string rifiutato = "File non importato, niente è cambiato: ";
  const std::vector<std::pair<std::filesystem::path, std::string>> casi{
      {pdf, rifiutato + "Il file scelto non è un file di testo."},
      {scrivi("snippet.pdf", prova_pdf::pdfNonCompresso({"Kubernetes", "Coolify"})),
       rifiutato + "Il file scelto non è un file di testo."},
      {scrivi("elenco.json", binario), rifiutato + "Il file scelto non è un file di testo."},
      {scrivi("verbale.txt", quasiNulla), rifiutato + "ho riconosciuto solo 1 snippet su 11 righe."},
      {b.dir / "sparito.csv", rifiutato + "Impossibile leggere il file «" + (b.dir / "sparito.csv").string() + "»: "},
  };
  for (const auto& [file, messaggio] : casi) {
    SCOPED_TRACE(file.filename().string());
    b.scelta.prossimo = file;
    clic(b, w, "snippet.importa");
    EXPECT_TRUE(mostrato(trova(w, "snippet.importati")));
    EXPECT_TRUE(testo(w, "snippet.importati").startsWith(QString::fromStdString(messaggio)))
        << testo(w, "snippet.importati").toStdString();
    EXPECT_EQ(fondamenta::FileAtomico::leggi(b.dir / "snippet.json"), prima);
    EXPECT_EQ(frasi(), std::vector<std::string>{"firma=Anna Rossi"});
    EXPECT_EQ(b.snippetCambiati, 0);
  }
}

TEST_F(Snippet, AnUnreadableFileIsSaidAndKept) {
  scrivi("snippet.json", "[{\"frase\": 1}");
  apri();
  EXPECT_TRUE(testo(w, "snippet.errore").startsWith("Il file degli snippet non si legge: "));
  EXPECT_EQ(fondamenta::FileAtomico::leggi(b.dir / "snippet.json"), "[{\"frase\": 1}");
}

TEST(SceltaFile, ReadsUtf8ElseLatin1AndSaysWhyAFileIsRefused) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("scelta-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  fondamenta::FileAtomico::scrivi(dir / "utf8.txt", "caffè");
  fondamenta::FileAtomico::scrivi(dir / "latino.txt", "caff\xe8");
  fondamenta::FileAtomico::scrivi(dir / "vuoto.txt", "");
  fondamenta::FileAtomico::scrivi(dir / "immagine.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  using Letto = velanto::SceltaFile::Letto;
  EXPECT_EQ(velanto::SceltaFile::leggi(dir / "utf8.txt"), (Letto{"caffè", ""}));
  EXPECT_EQ(velanto::SceltaFile::leggi(dir / "latino.txt"), (Letto{"caffè", ""}));
  EXPECT_EQ(velanto::SceltaFile::leggi(dir / "vuoto.txt"), (Letto{"", ""}));
  EXPECT_EQ(velanto::SceltaFile::leggi(dir / "immagine.txt"), (Letto{"", "Il file scelto non è un file di testo."}));
  EXPECT_EQ(velanto::SceltaFile::leggi(dir).rifiuto, "Il file scelto non è un file ordinario.");
  EXPECT_TRUE(velanto::SceltaFile::leggi(dir / "assente.txt").rifiuto.starts_with("Impossibile leggere il file «"));
  ::chmod((dir / "utf8.txt").c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_TRUE(velanto::SceltaFile::leggi(dir / "utf8.txt").rifiuto.starts_with("Impossibile leggere il file «"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
