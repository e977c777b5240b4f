/*
 * Loads the history rows in the background and keeps the selection and its detail in step with
 * them. Page opening, search edits, store changes and the detail's own callback all go through
 * carica, which hands its rows to applica on the main thread. The selection is kept as a row id,
 * not a position, so it survives a reload that moves the row.
 */
#include "Velanto/Hub/PaginaStorico.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace velanto {

// Members are built in declaration order, so c_ takes its copy before `c` is moved into the detail
// view.
PaginaStorico::PaginaStorico(CollaboratoriStorico c, QObject* genitore)
    : QObject(genitore), c_(c), dettaglio_(std::move(c), [this] { carica(); }) {
  if (c_.osservaStorico) storicoCambiato_ = c_.osservaStorico([this] { carica(); });
}

PaginaStorico::~PaginaStorico() {
  *vivo_ = false;
  if (lettura_) lettura_.annulla();
}

void PaginaStorico::appari() { carica(); }

void PaginaStorico::impostaCerca(const QString& testo) {
  if (testo == cerca_) return;
  cerca_ = testo;
  emit cercaCambiata();
  carica();
}

void PaginaStorico::carica() {
  auto storico = c_.storico ? c_.storico() : nullptr;
  if (!storico) {
    aggiornaDettaglio();
    return;
  }
  // Each load carries its own number. If load 2 starts while 1 is reading, giro_ is 2 and load 1
  // returns without touching the list or the loading flag.
  const auto giro = ++giro_;
  if (lettura_) lettura_.annulla();
  if (!caricando_) {
    caricando_ = true;
    emit caricandoCambiata();
  }
  // The coroutine may resume after the page is gone, so it checks this flag before it reads any
  // member.
  std::weak_ptr<bool> vivo = vivo_;
  lettura_ = fondamenta::avvia(
      fondamenta::principale(),
      [storico, testo = cerca_.toStdString(), giro, vivo, this]() -> fondamenta::Compito<> {
        // The store blocks on its own queue: wait for it off the main thread.
        std::vector<nucleo::VoceStorico> righe;
        co_await fondamenta::passaA(fondamenta::sfondo());
        try {
          righe = testo.empty() ? storico->ultime(limite) : storico->cerca(testo, limite);
        } catch (const std::exception&) {
          righe.clear();  // the next load tries again
        }
        co_await fondamenta::passaA(fondamenta::principale());
        auto l = vivo.lock();
        if (!l || !*l || giro != giro_) co_return;  // gone, or a newer load won
        applica(std::move(righe));
      },
      "storico.carica");
}

void PaginaStorico::applica(std::vector<nucleo::VoceStorico> righe) {
  elenco_.sostituisci(std::move(righe));
  // A selection still in the list is kept; otherwise the first row is taken, or none when the list
  // is empty.
  if (!scelta_ || elenco_.riga(*scelta_) < 0)
    scelta_ = elenco_.conta() ? std::optional<qint64>(elenco_.righe().front().id.value_or(-1)) : std::nullopt;
  caricando_ = false;
  emit caricandoCambiata();
  aggiornaDettaglio();
}

void PaginaStorico::scegli(int riga) {
  scelta_ = riga >= 0 && riga < elenco_.conta()
                ? std::optional<qint64>(elenco_.righe()[static_cast<std::size_t>(riga)].id.value_or(-1))
                : std::nullopt;
  aggiornaDettaglio();
}

int PaginaStorico::indiceScelto() const { return scelta_ ? elenco_.riga(*scelta_) : -1; }

QString PaginaStorico::testoVuoto() const {
  if (indiceScelto() >= 0) return {};
  return QString::fromStdString(fondamenta::tr(elenco_.conta() ? "Scegli una dettatura" : "Ancora nessuna dettatura"));
}

// Runs after reloads even when the same id stays selected, since its row or index may have
// changed.
void PaginaStorico::aggiornaDettaglio() {
  const int i = indiceScelto();
  dettaglio_.mostra(i >= 0 ? std::optional(elenco_.righe()[static_cast<std::size_t>(i)]) : std::nullopt);
  emit sceltaCambiata();
}

}  // namespace velanto
