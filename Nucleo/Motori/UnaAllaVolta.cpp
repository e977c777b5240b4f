#include "Nucleo/Motori/UnaAllaVolta.hpp"

#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace nucleo {

fondamenta::Compito<void> Fila::prendiTurno(Condiviso s) {
  auto attesa = fondamenta::sospendi<void>("Fila.turno", [s](fondamenta::Continuazione<void> c) {
    const bool subito = s->con([&](Stato& st) {
      if (!st.occupata) {
        st.occupata = true;
        return true;
      }
      st.inAttesa.push_back(c);
      return false;
    });
    if (subito) c.riprendi();
  });
  co_await std::move(attesa);
}

void Fila::lascia(fondamenta::Protetto<Stato>& s) {
  auto prossimo = s.con([](Stato& st) -> std::optional<fondamenta::Continuazione<void>> {
    if (st.inAttesa.empty()) {
      st.occupata = false;
      return std::nullopt;
    }
    auto c = std::move(st.inAttesa.front());
    st.inAttesa.pop_front();
    return c;
  });
  if (prossimo) prossimo->riprendi();  // the turn passes on: still taken
}

fondamenta::Compito<void> UnaVolta::esegui(std::function<fondamenta::Compito<void>()> preparazione) {
  auto s = s_;
  // Check and start under one lock: two callers can never both start a run.
  auto compito = s->con([&](Stato& st) -> std::optional<fondamenta::Maniglia<void>> {
    if (st.fatto) return std::nullopt;
    if (!st.compito) {
      // The run records its own outcome before it ends, so no caller can find
      // a failed run still in place.
      st.compito = fondamenta::avvia(
          fondamenta::sfondo(),
          [s, preparazione = std::move(preparazione)]() -> fondamenta::Compito<void> {
            std::exception_ptr errore;
            try {
              auto p = preparazione();
              co_await std::move(p);
            } catch (...) {
              errore = std::current_exception();
            }
            s->con([&](Stato& st) {
              st.fatto = !errore;
              st.compito.reset();
            });
            if (errore) std::rethrow_exception(errore);
          },
          "UnaVolta");
    }
    return st.compito;
  });
  if (!compito) co_return;
  auto attesa = compito->valore();
  co_await attesa;
}

}  // namespace nucleo
