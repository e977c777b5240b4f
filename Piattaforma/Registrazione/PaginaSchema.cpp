#include "Piattaforma/Registrazione/PaginaSchema.hpp"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"

namespace piattaforma::PaginaSchema {

namespace {

// Follows no link: only its own HTML is ever shown.
class PaginaNascosta : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl&, NavigationType tipo, bool) override {
    return tipo != NavigationTypeLinkClicked && tipo != NavigationTypeFormSubmitted;
  }
};

// The off-screen view: placed far from every screen, never shown on one.
struct Pagina {
  std::unique_ptr<QWebEngineView> vista;
  QWebEnginePage* pagina = nullptr;
  double altezza = altezzaPredefinita;
};

std::vector<std::uint8_t> byteDi(const QByteArray& b) { return {b.begin(), b.end()}; }

fondamenta::Compito<std::unique_ptr<Pagina>> carica(std::string html, double altezza = altezzaPredefinita) {
  auto p = std::make_unique<Pagina>();
  p->vista = std::make_unique<QWebEngineView>();
  auto* profilo = profiloNonPersistente(p->vista.get());
  p->pagina = nuovaPagina(profilo, p->vista.get());
  p->vista->setPage(p->pagina);
  p->vista->setAttribute(Qt::WA_DontShowOnScreen);
  p->vista->setGeometry(-20000, -20000, int(larghezza), int(altezza));
  p->vista->show();

  QWebEnginePage* pagina = p->pagina;
  const QString testo = QString::fromStdString(html);
  auto caricata = fondamenta::sospendi<bool>("PaginaSchema.carica", [pagina, testo](auto c) {
    auto fatto = std::make_shared<bool>(false);
    QObject::connect(pagina, &QWebEnginePage::loadFinished, pagina, [c, fatto](bool ok) {
      if (*fatto) return;  // only the first end of the load counts
      *fatto = true;
      c.riprendi(ok);
    });
    pagina->setHtml(testo, QUrl());
  });
  const bool ok = co_await std::move(caricata);
  if (!ok) throw ErroreCaricamento("la pagina non si carica");

  // The program's own script runs in its own world, with the page's scripts off.
  auto misura = fondamenta::sospendi<double>("PaginaSchema.altezza", [pagina](auto c) {
    pagina->runJavaScript(QStringLiteral("document.documentElement.scrollHeight"), QWebEngineScript::ApplicationWorld,
                          [c](const QVariant& v) {
                            bool numero = false;
                            double h = v.toDouble(&numero);
                            c.riprendi(numero && v.isValid() ? h : altezzaPredefinita);
                          });
  });
  p->altezza = co_await std::move(misura);
  p->vista->setGeometry(-20000, -20000, int(larghezza), int(p->altezza));
  auto attesa = fondamenta::dormi(std::chrono::milliseconds(100));
  co_await std::move(attesa);
  fondamenta::verificaAnnullamento();
  co_return p;
}

}  // namespace

QWebEngineProfile* profiloNonPersistente(QObject* genitore) {
  auto* profilo = new QWebEngineProfile(genitore);  // no storage name: off the record
  profilo->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profilo->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  return profilo;
}

QWebEnginePage* nuovaPagina(QWebEngineProfile* profilo, QObject* genitore) {
  auto* pagina = new PaginaNascosta(profilo, genitore);
  auto* s = pagina->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  return pagina;
}

fondamenta::Compito<std::vector<std::uint8_t>> pdf(std::string html) {
  auto c = carica(std::move(html));
  auto p = co_await std::move(c);
  // One page of the whole height: CSS pixels are 3/4 of a point.
  const QPageLayout impaginazione(QPageSize(QSizeF(larghezza * 0.75, p->altezza * 0.75), QPageSize::Point),
                                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
  QWebEnginePage* pagina = p->pagina;
  auto stampa = fondamenta::sospendi<QByteArray>("PaginaSchema.pdf", [pagina, impaginazione](auto c) {
    pagina->printToPdf([c](const QByteArray& dati) { c.riprendi(dati); }, impaginazione);
  });
  auto dati = co_await std::move(stampa);
  if (dati.isEmpty()) throw ErroreCaricamento("PDF non prodotto");
  co_return byteDi(dati);
}

fondamenta::Compito<std::vector<std::uint8_t>> png(std::string html) {
  auto c = carica(html);
  auto p = co_await std::move(c);
  // The engine draws a hidden view at the size it was loaded at, not again after
  // a resize: once measured, the page is loaded anew at its full height.
  if (int(p->altezza) != int(altezzaPredefinita)) {
    const double altezza = p->altezza;
    p.reset();
    auto ancora = carica(std::move(html), altezza);
    p = co_await std::move(ancora);
  }
  // The engine draws on its own schedule: the picture is taken once two grabs
  // 0.3 s apart agree (3 s at most).
  const QRect rettangolo(0, 0, int(larghezza), int(p->altezza));
  QImage immagine = p->vista->grab(rettangolo).toImage();
  for (int i = 0; i < 10; ++i) {
    auto pausa = fondamenta::dormi(std::chrono::milliseconds(300));
    co_await std::move(pausa);
    fondamenta::verificaAnnullamento();
    QImage nuova = p->vista->grab(rettangolo).toImage();
    const bool ferma = nuova == immagine;
    immagine = std::move(nuova);
    if (ferma) break;
  }
  if (immagine.isNull()) throw Errore();
  QByteArray dati;
  QBuffer buffer(&dati);
  buffer.open(QIODevice::WriteOnly);
  if (!immagine.save(&buffer, "PNG") || dati.isEmpty()) throw Errore();
  co_return byteDi(dati);
}

}  // namespace piattaforma::PaginaSchema
