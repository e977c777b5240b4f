/*
 * Shows one meeting's questions and answers and sends new questions to the meetings controller.
 * Nothing but the typed text and the audio flag is kept here: the rest is looked up in the
 * controller by meeting id at each reading, and its change notices are turned into the signals
 * that make the page read again. A question leaves through invia and comes back as a new entry, or
 * as a failure that refills the field.
 */
#include "Velanto/RiunioniFinestra/VistaChiedi.hpp"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace velanto {

namespace {
constexpr QLatin1StringView kSchemaOra("velanto-ora");

// Shared by the send check, the sending and the refill, so a field of blanks counts as empty in
// all three.
QString spuntaDomanda(const QString& t) { return t.trimmed(); }
}  // namespace

VistaChiedi::VistaChiedi(std::shared_ptr<nucleo::RiunioniApp> riunioni, fondamenta::Uuid riunione, Azioni azioni,
                         QObject* genitore)
    : QObject(genitore), r_(std::move(riunioni)), id_(riunione), azioni_(std::move(azioni)) {
  QPointer<VistaChiedi> io(this);
  ascolto_ = r_->cambiato.collega([io](const std::string& campo) {
    // The subscription may fire once the view is gone, hence the guarded pointer; other fields do
    // not affect this tab.
    if (!io || (campo != "elenco" && campo != "inDomanda" && campo != "domandeFallite")) return;
    if (campo == "domandeFallite") io->riprendiFallita();
    emit io->riunioneCambiata();
    // puoChiedere is notified by this signal but also depends on the meeting and the pending
    // question, so it goes out even when the text is the same.
    emit io->domandaCambiata();
  });
  riprendiFallita();
}

void VistaChiedi::riprendiFallita() {
  const auto f = r_->domandeFallite().find(id_);
  // A failed question must not overwrite something the user has begun to type.
  if (f != r_->domandeFallite().end() && spuntaDomanda(domanda_).isEmpty())
    impostaDomanda(QString::fromStdString(f->second.domanda));
}

QString VistaChiedi::errore() const {
  const auto f = r_->domandeFallite().find(id_);
  return f == r_->domandeFallite().end() ? QString() : QString::fromStdString(f->second.errore);
}

const cervello::Riunione* VistaChiedi::riunione() const {
  // The result points into the controller's list: use it at once and do not keep it across a
  // change or a suspension.
  for (const auto& r : r_->elenco())
    if (r.id == id_) return &r;
  return nullptr;
}

QString VistaChiedi::rispostaConLink(const QString& risposta) {
  static const QRegularExpression citazione(QStringLiteral("\\[(\\d{1,2}(?::\\d{2}){1,2})\\]"));
  QString fuori;
  qsizetype da = 0;
  auto it = citazione.globalMatch(risposta);
  while (it.hasNext()) {
    const auto m = it.next();
    fuori += risposta.mid(da, m.capturedStart() - da);
    long long secondi = 0;
    for (const auto& parte : m.captured(1).split(u':')) {
      bool ok = false;
      const auto n = parte.toLongLong(&ok);
      // Base-60 steps serve both lengths: "12:34" gives 12*60+34 = 754, and "1:02:03" gives 62,
      // then 62*60+3 = 3723.
      secondi = secondi * 60 + (ok ? n : 0);
    }
    // "[12:34]" becomes "[12:34](velanto-ora:754)"; the capture leaves out the brackets, so the
    // link text has none of its own.
    fuori += QStringLiteral("[%1](%2:%3)").arg(m.captured(1), kSchemaOra).arg(secondi);
    da = m.capturedEnd();
  }
  fuori += risposta.mid(da);
  // Line breaks survive as hard breaks.
  fuori.replace(QStringLiteral("\n"), QStringLiteral("  \n"));
  return fuori;
}

QVariantList VistaChiedi::voci() const {
  QVariantList l;
  const auto* r = riunione();
  if (!r || !r->domande) return l;
  for (const auto& d : *r->domande)
    l.push_back(QVariantMap{{"id", QString::fromStdString(d.id.testo())},
                            {"domanda", QString::fromStdString(d.domanda)},
                            {"risposta", rispostaConLink(QString::fromStdString(d.risposta))}});
  return l;
}

bool VistaChiedi::senzaDomande() const {
  const auto* r = riunione();
  return !r || !r->domande || r->domande->empty();
}

bool VistaChiedi::inAttesa() const { return r_->inDomanda().contains(id_); }

void VistaChiedi::impostaDomanda(const QString& t) {
  if (t == domanda_) return;
  domanda_ = t;
  emit domandaCambiata();
}

bool VistaChiedi::puoChiedere() const {
  const auto* r = riunione();
  // A meeting without transcript segments has nothing to ask about, and a missing conAI counts as
  // no client.
  return !inAttesa() && !spuntaDomanda(domanda_).isEmpty() && r && !r->segmenti.empty() && azioni_.conAI &&
         azioni_.conAI();
}

void VistaChiedi::invia() {
  const auto testo = spuntaDomanda(domanda_).toStdString();
  if (testo.empty() || inAttesa()) return;
  // Emptied before the work starts, so that riprendiFallita finds room to put the question back if
  // it fails.
  impostaDomanda({});
  fondamenta::avvia(
      fondamenta::principale(),
      [r = r_, id = id_, testo]() -> fondamenta::Compito<void> { co_await r->chiedi(id, testo); }, "chiedi.invia");
}

void VistaChiedi::togli(const QString& idDomanda) {
  const auto d = fondamenta::Uuid::da(idDomanda.toStdString());
  if (!d) return;
  fondamenta::avvia(
      fondamenta::principale(),
      [r = r_, id = id_, d = *d]() -> fondamenta::Compito<void> { co_await r->togliDomanda(id, d); }, "chiedi.togli");
}

bool VistaChiedi::apriOra(const QString& indirizzo) {
  const QUrl u(indirizzo);
  if (u.scheme() != kSchemaOra) {
    if (azioni_.apriFuori) azioni_.apriFuori(indirizzo.toStdString());
    return false;
  }
  bool ok = false;
  const double secondi = indirizzo.mid(kSchemaOra.size() + 1).toDouble(&ok);
  // Starts half a second early, so 754 plays from 753.5; a citation of 0 gives -0.5, which the
  // player clamps.
  if (ok && conAudio_) emit suonaDa(secondi - 0.5);
  return true;
}

}  // namespace velanto
