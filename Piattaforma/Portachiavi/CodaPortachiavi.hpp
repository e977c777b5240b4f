#pragma once
// The keychain's own queue. A call into the desktop's keyring waits on D-Bus: a
// keyring that does not answer holds it up to the layer's bound, and one that
// asks the user something in a window of its own holds it as long as the user
// takes. Such calls run here, one at a time, never on the main thread nor on the
// shared pool; the caller awaits them and resumes on its own executor.
#include <functional>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace piattaforma {

// One thread for the process, never ended ("velanto.portachiavi"); under the
// test loop, a view of it like the other queues.
fondamenta::Esecutore& codaPortachiavi();
// The same queue, for work that goes ahead of every job still waiting there (not
// of the one under way): a slow keyring answers a long queue in tens of seconds.
fondamenta::Esecutore& codaPortachiaviPrima();

// Runs `lavoro` (calls into portachiavi()) on the keychain's queue; `prima`: ahead
// of the jobs waiting there.
template <class T>
fondamenta::Compito<T> sulPortachiavi(std::function<T()> lavoro, bool prima = false) {
  co_await fondamenta::passaA(prima ? codaPortachiaviPrima() : codaPortachiavi());
  co_return lavoro();
}

}  // namespace piattaforma
