// The PDF the meeting page exports, as other programs see it: its title and
// headings printed at their sizes (read back from the text's boxes), the body
// at its own, the meeting's title in the document's metadata, and a page that
// renders (kept as an artefact to look at).
#include <QProcess>
#include <QSettings>

#include <regex>

#include "Harness.hpp"
#include "Velanto/RiunionePagina/BancoPagina.hpp"
#include "Velanto/RiunionePagina/ProgrammiEsterni.hpp"

using namespace banco_pagina;

namespace {

TEST(EsportaPdf, TitleAndHeadingsPrintAtTheirSizesAndTheTitleIsInTheMetadata) {
  VELANTO_SOLO_NEL_HARNESS();
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  // The export remembers its format: the other tests start from the default.
  struct Ripristina {
    ~Ripristina() {
      QSettings().remove(QStringLiteral("formatoEsportazione"));
      QLocale::setDefault(QLocale::c());
    }
  } ripristina;
  Banco b("xcb");
  auto r = riunioneDiProva();
  b.crea(r);
  ASSERT_TRUE(b.mostra(r.id));
  const auto pdf = b.dir / "esportato.pdf";
  b.clic("pagina.scarica");
  ASSERT_TRUE(Banco::mostrato(b.trova("esporta.salva")));
  auto* formato = b.trova("esporta.formato");
  ASSERT_TRUE(formato);
  formato->setProperty("currentIndex", 1);
  QMetaObject::invokeMethod(formato, "activated", Q_ARG(int, 1));
  b.disegna();
  b.scrivi("esporta.percorso", QString::fromStdString(pdf.string()));
  b.clic("esporta.trascrizione");
  b.clic("esporta.salva");
  ASSERT_TRUE(fs::exists(pdf));
  const QString file = QString::fromStdString(pdf.string());

  auto info = uscita("pdfinfo", {file});
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Title:           Bilancio: terzo trimestre\n"), std::string::npos) << *info;

  auto bbox = uscita("pdftotext", {"-bbox", file, "-"});
  ASSERT_TRUE(bbox);
  const auto h = altezzeParole(*bbox);
  auto altezza = [&](const std::string& parola) {
    auto it = h.find(parola);
    EXPECT_NE(it, h.end()) << parola << " non è nel PDF";
    return it == h.end() ? 0.0 : it->second;
  };
  // 11 pt body, 14 pt section headings, 20 pt title: a box is a little taller than its size.
  const double corpo = altezza("Buongiorno"), sezione = altezza("Trascrizione"), titolo = altezza("trimestre");
  EXPECT_GT(corpo, 10.0);
  EXPECT_LT(corpo, 16.0);
  EXPECT_GT(sezione, 13.0);
  EXPECT_GT(sezione, corpo);
  EXPECT_GT(titolo, 19.0);
  EXPECT_GT(titolo, sezione);
  auto fonti = uscita("pdffonts", {file});
  ASSERT_TRUE(fonti);
  EXPECT_NE(fonti->find("yes"), std::string::npos) << "no embedded font: " << *fonti;

  // The first page as an image, to look at.
  const auto cartella = fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "artefatti" /
                        "riunione-pagina";
  fs::create_directories(cartella);
  ASSERT_TRUE(uscita("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", file,
                                     QString::fromStdString((cartella / "esportato-pdf").string())}));
  EXPECT_TRUE(fs::exists(cartella / "esportato-pdf.png"));
}

}  // namespace
