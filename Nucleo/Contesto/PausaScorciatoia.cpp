// The accessibility side of a shortcut sent to the application in front.
#include <unistd.h>

#include "Nucleo/Contesto/Contesto.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

namespace {
// Windows remembered at most: a long run meets many, each answer is asked again.
constexpr std::size_t kDavantiNoti = 256;
}  // namespace

bool Contesto::conosciDavanti(const AppAttiva& davanti) {
  if (davanti.pid < 1) return false;
  // Our own windows hold no web page to type into.
  const bool qt = davanti.pid != ::getpid() && app_.conQtWebEngine && app_.conQtWebEngine(davanti.pid);
  if (davanti.finestra) {
    std::lock_guard l(mDavanti_);
    if (davanti_.size() >= kDavantiNoti) davanti_.clear();
    davanti_[davanti.finestra] = Davanti{davanti.pid, qt};
  }
  return qt;
}

fondamenta::Compito<std::shared_ptr<piattaforma::AscoltoSospeso>> Contesto::pausaPerScorciatoia() {
  auto io = shared_from_this();
  std::optional<Davanti> noto;
  if (app_.finestraDavanti)
    if (const auto finestra = app_.finestraDavanti()) {
      std::lock_guard l(mDavanti_);
      if (auto i = davanti_.find(*finestra); i != davanti_.end()) noto = i->second;
    }
  if (noto && !noto->qtWebEngine) co_return nullptr;
  auto sonda = suUnaCoda<std::shared_ptr<piattaforma::AscoltoSospeso>>(
      [io, noto]() -> std::shared_ptr<piattaforma::AscoltoSospeso> {
        if (noto) return io->ax_->sospendiAscolto(noto->pid);
        // A window no snapshot saw (a paste from the history): looked up now.
        const auto davanti = io->primoPiano();
        if (!davanti || !io->conosciDavanti(*davanti)) return nullptr;
        return io->ax_->sospendiAscolto(davanti->pid);
      });
  co_return co_await std::move(sonda);
}

}  // namespace nucleo
