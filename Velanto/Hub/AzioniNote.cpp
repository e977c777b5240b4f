#include "Velanto/Hub/AzioniNote.hpp"

#include <QPointer>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"

namespace velanto::note {

void cerca(QObject* vista, const std::shared_ptr<nucleo::Taccuino>& taccuino, std::string query,
           std::function<void(std::vector<nucleo::NotaRapida>)> fatto) {
  if (!taccuino) {
    fatto({});
    return;
  }
  fondamenta::avvia(
      fondamenta::principale(),
      [v = QPointer<QObject>(vista), t = taccuino, q = std::move(query),
       f = std::move(fatto)]() -> fondamenta::Compito<void> {
        auto c = t->cerca(q);
        auto note = co_await std::move(c);
        co_await fondamenta::passaA(fondamenta::principale());
        if (v) f(std::move(note));
      },
      "note.cerca");
}

bool togli(QObject* vista, const std::shared_ptr<nucleo::Taccuino>& taccuino, const Cestino& cestino,
           const nucleo::NotaRapida& nota, std::function<void()> fatto) {
  if (!taccuino || !cestino || !cestino(nota)) return false;
  fondamenta::avvia(
      fondamenta::principale(),
      [v = QPointer<QObject>(vista), t = taccuino, id = nota.id, f = std::move(fatto)]() -> fondamenta::Compito<void> {
        try {
          auto c = t->togli(id);
          co_await std::move(c);
        } catch (...) {
        }
        co_await fondamenta::passaA(fondamenta::principale());
        if (v && f) f();
      },
      "note.togli");
  return true;
}

}  // namespace velanto::note
