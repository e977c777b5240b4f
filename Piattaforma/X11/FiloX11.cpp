#include "Piattaforma/X11/FiloX11.hpp"

#include <chrono>
#include <cstdlib>

#include "Fondamenta/Registro.hpp"

namespace piattaforma::x11 {

FiloX11::FiloX11(std::string nome, xcb_connection_t* c, std::string perdita)
    : c_(c), perdita_(std::move(perdita)), filo_(std::move(nome)) {}

FiloX11::~FiloX11() {
  // The thread first: then nothing reads the connection any more.
  filo_.ferma();
  filo_.attendi();
  xcb_disconnect(c_);
}

bool FiloX11::avvia(std::function<void(const xcb_generic_event_t&)> evento) {
  evento_ = std::move(evento);
  // Events may also arrive with the reply of a request, buffered by xcb: look after each job.
  return filo_.avvia(
      [this] {
        filo_.osserva(
            xcb_get_file_descriptor(c_), [this] { leggi(); }, fondamenta::FiloConCiclo::Richiamo::ancheDopoILavori);
      },
      std::chrono::seconds(5));
}

void FiloX11::leggi() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
    evento_(*e);
    std::free(e);
  }
  if (xcb_connection_has_error(c_) && !perso_) {
    perso_ = true;
    fondamenta::Registro("x11").errore("connessione al display X persa: {}", perdita_);
  }
}

}  // namespace piattaforma::x11
