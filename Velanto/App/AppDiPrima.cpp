#include "Velanto/App/AppDiPrima.hpp"

#include <unistd.h>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace velanto {

AppDiPrima::AppDiPrima(std::shared_ptr<piattaforma::Scrivania> scrivania) : scrivania_(std::move(scrivania)) {}

std::shared_ptr<AppDiPrima> AppDiPrima::crea(std::shared_ptr<piattaforma::Scrivania> scrivania) {
  fondamenta::assicuraPrincipale("AppDiPrima::crea");
  std::shared_ptr<AppDiPrima> io(new AppDiPrima(std::move(scrivania)));
  if (!io->scrivania_) return io;
  if (auto davanti = io->scrivania_->inPrimoPiano(); davanti && davanti->pid && !io->nostra(*davanti))
    io->ultima_ = davanti;
  io->scrivania_->osservaAttivazioni([debole = std::weak_ptr(io)](const piattaforma::AppAttiva& app) {
    if (auto t = debole.lock()) t->annotaAttivazione(app);
  });
  return io;
}

bool AppDiPrima::nostra(const piattaforma::AppAttiva& app) const {
  return app.pid == static_cast<std::int32_t>(getpid());
}

// Activations of this application and of windows without a process leave the
// remembered one as it is.
void AppDiPrima::annotaAttivazione(const piattaforma::AppAttiva& app) {
  if (!app.pid || nostra(app)) return;
  ultima_ = app;
}

bool AppDiPrima::inPrimoPiano(const piattaforma::AppAttiva& app) {
  if (!scrivania_ || !app.pid) return false;
  auto davanti = scrivania_->inPrimoPiano();
  return davanti && davanti->pid == app.pid;
}

fondamenta::Compito<std::optional<std::string>> AppDiPrima::riattiva() {
  fondamenta::assicuraPrincipale("AppDiPrima::riattiva");
  auto io = shared_from_this();
  // This one application, even if another comes to the front meanwhile.
  auto app = ultima_;
  if (!app || !scrivania_->esiste(*app)) co_return std::nullopt;
  scrivania_->attiva(*app);
  const auto scadenza = fondamenta::orologio().adesso() + attesaMassima;
  for (;;) {
    if (inPrimoPiano(*app)) {
      // Woken early by cancellation, the pause counts as done.
      const auto pausa = quiete;
      co_await fondamenta::dormi(pausa);
      if (inPrimoPiano(*app)) co_return app->bundleID;
      co_return std::nullopt;
    }
    const auto adesso = fondamenta::orologio().adesso();
    if (adesso >= scadenza || fondamenta::annullato()) co_return std::nullopt;
    const auto prossimo = adesso + passo;
    co_await fondamenta::dormiFinoA(prossimo);
  }
}

}  // namespace velanto
