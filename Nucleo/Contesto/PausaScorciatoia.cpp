// The accessibility side of a shortcut sent to the application in front.
#include <unistd.h>

#include "Nucleo/Contesto/Contesto.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

fondamenta::Compito<std::shared_ptr<piattaforma::AscoltoSospeso>> Contesto::pausaPerScorciatoia() {
  auto io = shared_from_this();
  auto sonda =
      suUnaCoda<std::shared_ptr<piattaforma::AscoltoSospeso>>([io]() -> std::shared_ptr<piattaforma::AscoltoSospeso> {
        const auto davanti = io->primoPiano();
        // Our own windows hold no web page to type into.
        if (!davanti || davanti->pid < 1 || davanti->pid == ::getpid()) return nullptr;
        if (!io->app_.conQtWebEngine || !io->app_.conQtWebEngine(davanti->pid)) return nullptr;
        return io->ax_->sospendiAscolto(davanti->pid);
      });
  co_return co_await std::move(sonda);
}

}  // namespace nucleo
