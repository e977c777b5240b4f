/*
 * Lets the pill's QML views act on the core and read its animation frames. Button calls go through
 * `chiama` to the closures held by the model, while hover goes to the driver itself. The driver is
 * held weakly and locked for each use, so once it is gone actions do nothing and the values that
 * depend on it come back empty or zero. Frames are computed at the moment of the call from the
 * wall clock, so a view must call again to see movement.
 */
#include "Velanto/Pillola/PontePillola.hpp"

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Onda/Barre.hpp"
#include "Nucleo/PannelloPillola/TestiPillola.hpp"
#include "Velanto/Ponte/ModelloQml.hpp"

namespace velanto {

PontePillola::PontePillola(std::weak_ptr<nucleo::PillolaOnda> pillola, QObject* genitore)
    : QObject(genitore), pillola_(std::move(pillola)) {
  // The driver is also passed as the life token, so updates still queued when it goes are dropped.
  // If it is already gone, `modello_` stays null.
  if (auto p = pillola_.lock()) modello_ = ModelloQml::creaDifferito(p->modello(), p, this);
}

QObject* PontePillola::modello() const { return modello_; }

template <class F>
void PontePillola::chiama(F&& f) {
  // `p` holds the driver until the closure returns, even if the closure drops the last other
  // reference to it.
  if (auto p = pillola_.lock()) std::forward<F>(f)(p->modello());
}

void PontePillola::fine() {
  chiama([](auto& m) {
    // An action may have no closure set, so each is tested before it is called.
    if (m.suFine()) m.suFine()();
  });
}
void PontePillola::annulla() {
  chiama([](auto& m) {
    if (m.suAnnulla()) m.suAnnulla()();
  });
}
void PontePillola::tocco() {
  chiama([](auto& m) {
    if (m.suTocco()) m.suTocco()();
  });
}
void PontePillola::riposo() {
  chiama([](auto& m) {
    if (m.suRiposo()) m.suRiposo()();
  });
}
void PontePillola::proposta(const QString& lunghezza) {
  const auto l = cervello::da<cervello::LunghezzaPrompt>(lunghezza.toStdString());
  // A text that names no known length is ignored.
  if (!l) return;
  chiama([&](auto& m) {
    if (m.suProposta()) m.suProposta()(*l);
  });
}
void PontePillola::chiudiProposta() {
  chiama([](auto& m) {
    if (m.suChiudiProposta()) m.suChiudiProposta()();
  });
}
void PontePillola::copiaRecupero() {
  chiama([](auto& m) {
    if (m.suCopiaRecupero()) m.suCopiaRecupero()();
  });
}
void PontePillola::chiudiRecupero() {
  chiama([](auto& m) {
    if (m.suChiudiRecupero()) m.suChiudiRecupero()();
  });
}
void PontePillola::annullaImparato() {
  chiama([](auto& m) {
    if (m.suAnnullaImparato()) m.suAnnullaImparato()();
  });
}

void PontePillola::passaggio(bool sopra) {
  if (auto p = pillola_.lock()) p->alPassaggio(sopra);
}

double PontePillola::secondiOra() const {
  const auto ora = fondamenta::orologioParete().adesso().time_since_epoch();
  return nucleo::secondiDaRiferimento(std::chrono::duration<double>(ora).count());
}

QVariantList PontePillola::onda() const {
  QVariantList r;
  auto p = pillola_.lock();
  if (!p) return r;
  float livelli[24];
  // `n` is how many levels were written, at most 24; the rest of the array is uninitialised and
  // must not be read.
  const int n = p->livelli()->ultimiIn(livelli, 24);
  const auto f = nucleo::fotogrammaOnda(std::vector<float>(livelli, livelli + n), secondiOra());
  r.reserve(nucleo::kNumeroBarre);
  for (const auto& b : f) r.append(static_cast<double>(b.altezza));
  return r;
}

QVariantList PontePillola::scintillio() const {
  QVariantList r;
  // Heights and opacities come from one frame, so they match: with 15 bars, bar 3 has its height
  // at index 3 and its opacity at 18. No driver is needed.
  const auto f = nucleo::fotogrammaScintillio(secondiOra());
  r.reserve(2 * nucleo::kNumeroBarre);
  for (const auto& b : f) r.append(static_cast<double>(b.altezza));
  for (const auto& b : f) r.append(static_cast<double>(b.opacita));
  return r;
}

double PontePillola::restoBarra() const {
  auto p = pillola_.lock();
  return p ? p->modello().restoBarra(fondamenta::orologioParete().adesso()) : 0;
}

QString PontePillola::anteprima(const QString& testo) const {
  return QString::fromStdString(nucleo::anteprima(testo.toStdString()));
}

bool PontePillola::messaggioLungo(const QString& testo) const { return nucleo::messaggioLungo(testo.toStdString()); }

}  // namespace velanto
