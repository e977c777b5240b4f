#pragma once
// An X connection served on a thread of its own: its events are handed one by one
// to the owner there, and requests that touch it run there too. The connection is
// closed after the thread has ended.
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/FiloConCiclo.hpp"

namespace piattaforma::x11 {

class FiloX11 {
 public:
  // Takes the connection. `perdita` is logged once if the display goes away.
  FiloX11(std::string nome, xcb_connection_t* c, std::string perdita);
  ~FiloX11();
  FiloX11(const FiloX11&) = delete;
  FiloX11& operator=(const FiloX11&) = delete;

  // Starts the thread; `evento` gets every event on it. False when the system refused the thread.
  bool avvia(std::function<void(const xcb_generic_event_t&)> evento);
  // Runs `f` on the thread and waits for its result.
  template <class F>
  auto esegui(F f) {
    return filo_.esegui(std::move(f));
  }
  xcb_connection_t* connessione() const { return c_; }

 private:
  void leggi();

  xcb_connection_t* c_;
  std::string perdita_;
  bool perso_ = false;  // thread only
  std::function<void(const xcb_generic_event_t&)> evento_;
  fondamenta::FiloConCiclo filo_;
};

// A callback set and called on the main executor only; calls queued from another
// thread reach it only while this object lives.
template <class... A>
class AlPrincipale {
 public:
  void imposta(std::function<void(A...)> f) { s_->f = std::move(f); }
  // Any thread.
  void consegna(A... a) const {
    fondamenta::principale().accoda([d = std::weak_ptr(s_), ... a = std::move(a)] {
      if (auto s = d.lock(); s && s->f) s->f(a...);
    });
  }

 private:
  struct Stato {
    std::function<void(A...)> f;
  };
  std::shared_ptr<Stato> s_ = std::make_shared<Stato>();
};

}  // namespace piattaforma::x11
