// The diagram page rendered off screen under the harness's display: PDF and PNG
// of the whole page height, the default height for a short page, the page's own
// scripts kept off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <cstdlib>
#include <optional>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Registrazione/PaginaSchema.hpp"
#include "tests/Harness.hpp"

namespace ps = piattaforma::PaginaSchema;

// Chromium inside the web engine frees some of its own objects through a base of
// another size (its code, not instrumented, is not ours to fix).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

// Chromium and fontconfig keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore\nleak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libglib\n";
}

namespace {

class EsecutoreQtProva : public fondamenta::Esecutore {
 public:
  void accoda(std::function<void()> f) override {
    QMetaObject::invokeMethod(qApp, [f = std::move(f)] {
      fondamenta::SuEsecutore su(&istanza());
      f();
    }, Qt::QueuedConnection);
  }
  std::string_view etichetta() const override { return "prova.qt"; }
  static EsecutoreQtProva& istanza() {
    static EsecutoreQtProva e;
    return e;
  }
};

QApplication& app() {
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  static QApplication* a = [] {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* x = new QApplication(argc, argv);
    fondamenta::installaPrincipale(&EsecutoreQtProva::istanza());
    return x;
  }();
  return *a;
}

// Runs the export on the Qt loop to its end, 60 s at most.
std::vector<std::uint8_t> esporta(std::function<fondamenta::Compito<std::vector<std::uint8_t>>()> f) {
  app();
  std::optional<std::vector<std::uint8_t>> r;
  std::exception_ptr e;
  QEventLoop ciclo;
  fondamenta::avvia(fondamenta::principale(), [&]() -> fondamenta::Compito<void> {
    try {
      auto c = f();
      r = co_await std::move(c);
    } catch (...) {
      e = std::current_exception();
    }
    ciclo.quit();
  });
  QTimer::singleShot(60000, &ciclo, &QEventLoop::quit);
  ciclo.exec();
  if (e) std::rethrow_exception(e);
  if (!r) ADD_FAILURE() << "esportazione non finita";
  return r.value_or(std::vector<std::uint8_t>{});
}

QImage immagine(const std::vector<std::uint8_t>& b) {
  return QImage::fromData(reinterpret_cast<const uchar*>(b.data()), int(b.size()), "PNG");
}

const std::string kAlta =
    "<html><body style='margin:0'><div style='height:3000px;background:#1040a0'>schema</div></body></html>";

}  // namespace

TEST(PaginaSchema, APageThreeThousandHighIsRenderedWholeAsPngAndPdf) {
  VELANTO_SOLO_NEL_HARNESS();
  auto png = esporta([] { return ps::png(kAlta); });
  auto im = immagine(png);
  ASSERT_FALSE(im.isNull());
  EXPECT_EQ(im.width(), 1040);
  EXPECT_EQ(im.height(), 3000);
  EXPECT_EQ(QColor(im.pixel(500, 100)).name().toStdString(), "#1040a0");
  EXPECT_EQ(QColor(im.pixel(500, 700)).name().toStdString(), "#1040a0");
  EXPECT_EQ(QColor(im.pixel(500, 1500)).name().toStdString(), "#1040a0");
  EXPECT_EQ(QColor(im.pixel(500, 2900)).name().toStdString(), "#1040a0");  // the bottom is drawn, not cut

  auto pdf = esporta([] { return ps::pdf(kAlta); });
  std::string testo(pdf.begin(), pdf.end());
  ASSERT_EQ(testo.rfind("%PDF", 0), 0u);
  EXPECT_NE(testo.find("/Count 1"), std::string::npos);  // one page: nothing scrolled away
  EXPECT_NE(testo.find("/MediaBox [0 0 780 2250]"), std::string::npos);
}

TEST(PaginaSchema, AShortPageTakesTheDefaultHeight) {
  VELANTO_SOLO_NEL_HARNESS();
  auto im = immagine(esporta([] { return ps::png("<p>breve</p>"); }));
  EXPECT_EQ(im.width(), 1040);
  EXPECT_EQ(im.height(), 200);
}

TEST(PaginaSchema, ThePagesOwnScriptsDoNotRun) {
  VELANTO_SOLO_NEL_HARNESS();
  auto im = immagine(esporta([] {
    return ps::png(
        "<html><body style='margin:0'><div style='height:300px'></div>"
        "<script>document.body.style.height='5000px'</script></body></html>");
  }));
  EXPECT_EQ(im.height(), 300);
}
