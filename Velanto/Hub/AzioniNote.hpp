#pragma once
// What the quick-notes window and the hub's notes page ask of the one notes store:
// a search whose answer comes back on the main thread, and a removal that puts the
// note into the trash first. Answers reach a view only while it lives.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Nucleo/Taccuino/NotaRapida.hpp"

namespace nucleo {
class Taccuino;
}

namespace velanto::note {

// Keeps the note in the trash; false when it could not (the note then stays).
using Cestino = std::function<bool(const nucleo::NotaRapida&)>;

// The store's notes for `query`, newest modification first, given to `fatto` on
// the main thread unless `vista` is gone by then.
void cerca(QObject* vista, const std::shared_ptr<nucleo::Taccuino>& taccuino, std::string query,
           std::function<void(std::vector<nucleo::NotaRapida>)> fatto);

// The note into the trash, then out of the store, then `fatto` on the main thread
// (unless `vista` is gone). False, with nothing removed, when the trash refused it.
// A failed write of the store is left to its next one: the trash already holds the note.
bool togli(QObject* vista, const std::shared_ptr<nucleo::Taccuino>& taccuino, const Cestino& cestino,
           const nucleo::NotaRapida& nota, std::function<void()> fatto);

}  // namespace velanto::note
