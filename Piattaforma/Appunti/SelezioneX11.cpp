// The selection's common ground: the connection and its thread, atoms, owners
// and server times, the program's takings, and the events both sides wait on.
#include "Piattaforma/Appunti/SelezioneX11.hpp"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"

namespace piattaforma::appunti_x11 {

using fondamenta::Durata;
using fondamenta::Istante;
using x11::Risposta;

namespace {

// The waits for events look at least this often, so that stale transfers are swept.
constexpr Durata kSpazzata = 1s;
// Data above this goes out by INCR, in pieces as large (within what one request
// of the server takes): a large clipboard goes in few round trips.
constexpr std::size_t kSogliaIncr = 256 * 1024;

}  // namespace


SelezioneX11::SelezioneX11(xcb_connection_t* c, xcb_screen_t* schermo, const char* nome)
    : c_(c), radice_(schermo->root), visuale_(schermo->root_visual) {
  maschera_ = xcb_get_setup(c_)->resource_id_mask;
  finestra_ = xcb_generate_id(c_);
  std::uint32_t eventi = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, finestra_, radice_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    visuale_, XCB_CW_EVENT_MASK, &eventi);
  clipboard_ = atomo(nome);
  targets_ = atomo("TARGETS");
  timestamp_ = atomo("TIMESTAMP");
  multiple_ = atomo("MULTIPLE");
  incr_ = atomo("INCR");
  proprieta_ = atomo("VELANTO_APPUNTI");
  tempo_ = atomo("VELANTO_TEMPO");
  const xcb_query_extension_reply_t* xf = xcb_get_extension_data(c_, &xcb_xfixes_id);
  if (xf && xf->present) {
    Risposta<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
    if (v) {
      eventoXfixes_ = xf->first_event + XCB_XFIXES_SELECTION_NOTIFY;
      xcb_xfixes_select_selection_input(c_, finestra_, clipboard_,
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
  }
  std::uint32_t massimo = xcb_get_maximum_request_length(c_) * 4u;
  sogliaIncr_ = std::min<std::size_t>(kSogliaIncr, massimo > 1024 ? massimo - 1024 : 1024);
  sogliaGestore_ = std::max(sogliaIncr_, massimo > 1024 ? std::size_t{massimo} - 1024 : std::size_t{1024});
  xcb_flush(c_);
  filo_ = std::make_unique<fondamenta::FiloConCiclo>("velanto.appunti");
  // Events may also arrive with a job's reply, buffered by xcb: look after each batch.
  const bool avviato = filo_->avvia(
      [this] {
        filo_->osserva(
            xcb_get_file_descriptor(c_), [this] { trattaPendenti(); },
            fondamenta::FiloConCiclo::Richiamo::ancheDopoILavori);
      },
      std::chrono::seconds(5));
  if (!avviato) {
    filo_.reset();
    xcb_disconnect(c_);
    throw fondamenta::Errore(
        fondamenta::tr("Gli appunti non sono disponibili: il sistema non ha avviato il loro filo."));
  }
}

SelezioneX11::~SelezioneX11() {
  filo_.reset();
  // Its watch uses the connection too.
  guardia_.reset();
  // Every request sent is carried out before we go: the server may drop what a
  // closed connection left unread (a keeper's last answer, sent as it ends).
  if (!xcb_connection_has_error(c_)) std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  xcb_disconnect(c_);
}

bool SelezioneX11::meta(const std::string& n) {
  return n == "TARGETS" || n == "MULTIPLE" || n == "TIMESTAMP" || n == "SAVE_TARGETS" || n == "DELETE" ||
         n == "INSERT_SELECTION" || n == "INSERT_PROPERTY";
}

xcb_atom_t SelezioneX11::atomo(const std::string& nome) {
  if (auto i = atomi_.find(nome); i != atomi_.end()) return i->second;
  Risposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(nome.size()), nome.data()), nullptr));
  if (!r) return XCB_NONE;
  atomi_[nome] = r->atom;
  nomi_[r->atom] = nome;
  return r->atom;
}

std::string SelezioneX11::nomeAtomo(xcb_atom_t a) {
  if (a == XCB_NONE) return {};
  if (auto i = nomi_.find(a); i != nomi_.end()) return i->second;
  Risposta<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr));
  if (!r) return {};
  std::string n(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
  nomi_[a] = n;
  atomi_[n] = a;
  return n;
}

xcb_window_t SelezioneX11::proprietarioAttuale() {
  Risposta<xcb_get_selection_owner_reply_t> r(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
  trattaPendenti();
  xcb_window_t w = r ? r->owner : XCB_NONE;
  // Without XFixes, a change of owner window is the only sign of a new owner.
  if (eventoXfixes_ == 0 && w != ultimoVisto_) ++conteggio_;
  ultimoVisto_ = w;
  if (w != finestra_ && posseduto_) perso();
  return w;
}

xcb_window_t SelezioneX11::chiPossiede() {
  Risposta<xcb_get_selection_owner_reply_t> r(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
  return r ? r->owner : XCB_NONE;
}

xcb_timestamp_t SelezioneX11::ottieniTempo() {
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, finestra_, tempo_, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c_);
  auto ev = attendiEvento(
      [&](xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        return p->window == finestra_ && p->atom == tempo_;
      },
      fondamenta::orologio().adesso() + kSilenzio);
  if (!ev) return XCB_CURRENT_TIME;
  return reinterpret_cast<xcb_property_notify_event_t*>(ev.get())->time;
}


std::int64_t SelezioneX11::scrivi(const std::vector<std::vector<TipoDati>>& elementi, bool nostro) {
  Posseduto p = Posseduto::daElementi(elementi);
  p.nostro = nostro;
  if (elementi.empty()) {
    posseduto_.reset();
    letturePosseduto_.clear();
    xcb_set_selection_owner(c_, XCB_NONE, clipboard_, ottieniTempo());
    proprietarioAttuale();
    return conteggio_;
  }
  return prendi(std::move(p));
}

xcb_timestamp_t SelezioneX11::tempoNuovo() {
  const auto primo = ottieniTempo();
  if (primo == XCB_CURRENT_TIME) return primo;
  // The server's clock counts milliseconds: the next one is after every
  // request stamped before ours.
  for (;;) {
    const auto t = ottieniTempo();
    if (t == XCB_CURRENT_TIME) return primo;
    if (t != primo) return t;
  }
}

std::optional<xcb_timestamp_t> SelezioneX11::dataValida() const {
  if (!datataAl_ || (ultimoCambio_ && !nonPrima(*datataAl_, *ultimoCambio_))) return std::nullopt;
  return datataAl_;
}

std::int64_t SelezioneX11::prendi(Posseduto p) {
  const auto data = dataValida();
  p.tempo = data ? *data : ottieniTempo();
  posseduto_ = std::move(p);
  letturePosseduto_.clear();
  if (primaDiPrendere) primaDiPrendere(posseduto_->tempo);
  xcb_set_selection_owner(c_, finestra_, clipboard_, posseduto_->tempo);
  if (data && chiPossiede() != finestra_) {
    // A change we had not heard of yet came after that time: taken as of now.
    posseduto_->tempo = ottieniTempo();
    if (primaDiPrendere) primaDiPrendere(posseduto_->tempo);
    xcb_set_selection_owner(c_, finestra_, clipboard_, posseduto_->tempo);
  }
  if (proprietarioAttuale() != finestra_ && chiPossiede() != finestra_)
    fondamenta::Registro("appunti").errore("appunti: il server X non ha dato la selezione CLIPBOARD");
  return conteggio_;
}

bool SelezioneX11::possiedi(Posseduto p, xcb_timestamp_t dopo, xcb_window_t atteso) {
  // Nobody else's request is carried out meanwhile: the owner seen is the one
  // replaced, and every notice before is in by the time's answer.
  xcb_grab_server(c_);
  const auto tempo = tempoNuovo();
  bool libero = false;
  if (tempo != XCB_CURRENT_TIME) {
    if (dopo == XCB_CURRENT_TIME) {
      libero = true;
    } else if (ultimoCambio_) {
      libero = nonPrima(dopo, *ultimoCambio_);
    } else if (atteso != XCB_NONE && chiPossiede() == atteso) {
      libero = true;
    } else {
      // Nothing told us the last change: the server's own rule decides, as of `dopo`.
      xcb_set_selection_owner(c_, finestra_, clipboard_, dopo);
      libero = chiPossiede() == finestra_;
    }
  }
  bool preso = false;
  if (libero) {
    // Every notice before the time's answer is in: the date, when one is set,
    // is checked against the last change itself.
    const auto data = dataValida();
    p.tempo = data ? *data : tempo;
    posseduto_ = std::move(p);
    letturePosseduto_.clear();
    if (primaDiPrendere) primaDiPrendere(posseduto_->tempo);
    xcb_set_selection_owner(c_, finestra_, clipboard_, posseduto_->tempo);
    preso = chiPossiede() == finestra_;
    if (!preso) posseduto_.reset();
  }
  xcb_ungrab_server(c_);
  xcb_flush(c_);
  // Given, even when taken from us again at once (the program taking it for
  // its next paste): what follows is told by that taking's notice.
  if (preso) proprietarioAttuale();
  return preso;
}

void SelezioneX11::perso() {
  posseduto_.reset();
  letturePosseduto_.clear();
  if (quandoPerso) quandoPerso();
}

Risposta<xcb_generic_event_t> SelezioneX11::attendiEvento(const std::function<bool(xcb_generic_event_t*)>& vuole,
                                                          Istante scadenza, const std::function<bool()>& basta) {
  for (;;) {
    // After each wait, the deadline's included: the event may have come with it.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      Risposta<xcb_generic_event_t> ev(e);
      if (vuole(e)) return ev;
      tratta(e);
    }
    if (xcb_connection_has_error(c_) || (basta && basta())) return nullptr;
    spazza();
    vegliaTasto();
    const auto ora = fondamenta::orologio().adesso();
    if (ora >= scadenza) return nullptr;
    auto sveglia = std::min(scadenza, ora + kSpazzata);
    // A user's key held is never held past its window for long, whatever waits here.
    if (tastoTrattenuto()) sveglia = std::min(sveglia, std::max(ora, finestraIncolla_->fino) + kSpazzata);
    filo_->attendiDescrittore(xcb_get_file_descriptor(c_), sveglia);
  }
}

void SelezioneX11::trattaPendenti() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
    Risposta<xcb_generic_event_t> ev(e);
    tratta(e);
  }
  if (xcb_connection_has_error(c_) && !rotta_) {
    rotta_ = true;
    fondamenta::Registro("appunti").errore("appunti: connessione al server X persa");
  }
  spazza();
  vegliaTasto();
}

void SelezioneX11::finestraFinita(xcb_window_t w) {
  std::erase_if(invii_, [&](const Invio& i) {
    if (i.richiedente != w) return false;
    if (i.gestore && consegna_) consegna_->tagliata = true;
    return true;
  });
  // Its id may be another window's from now on: nothing of ours stays on it.
  maschere_.erase(w);
  osservate_.erase(w);
}

xcb_void_cookie_t SelezioneX11::maschera(xcb_window_t w, std::uint32_t eventi, bool controllata) {
  return controllata ? xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, &eventi)
                     : xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &eventi);
}

void SelezioneX11::aggiornaMaschera(xcb_window_t w, bool controllata) {
  if (w == finestra_ || w == XCB_NONE) return;
  std::uint32_t eventi = 0;
  if (std::any_of(invii_.begin(), invii_.end(), [&](const Invio& i) { return i.richiedente == w; }))
    eventi |= XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (osservate_.contains(w)) eventi |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  auto i = maschere_.find(w);
  const std::uint32_t prima = i == maschere_.end() ? 0 : i->second;
  if (eventi == prima && !controllata) return;
  if (eventi == 0) maschere_.erase(w);
  else maschere_[w] = eventi;
  maschera(w, eventi, controllata);
}

xcb_void_cookie_t SelezioneX11::osserva(xcb_window_t w, bool controllata) {
  ++osservate_[w];
  const std::uint32_t eventi = (maschere_[w] |= XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  return maschera(w, eventi, controllata);
}

void SelezioneX11::nonOsservare(xcb_window_t w) {
  auto i = osservate_.find(w);
  if (i == osservate_.end()) return;
  if (--i->second <= 0) osservate_.erase(i);
  aggiornaMaschera(w);
  xcb_flush(c_);
}

void SelezioneX11::tratta(xcb_generic_event_t* e) {
  std::uint8_t tipo = e->response_type & 0x7f;
  if (eventoXfixes_ && tipo == eventoXfixes_) {
    ++conteggio_;
    auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
    if (n->selection == clipboard_) ultimoCambio_ = n->selection_timestamp;
    if (consegna_ && n->selection == clipboard_) notiziaConsegna(*n);
    if (quandoCambia && n->selection == clipboard_) quandoCambia(*n);
    return;
  }
  switch (tipo) {
    case 0: {  // an error: a requestor that went away while we wrote to it
      auto* err = reinterpret_cast<xcb_generic_error_t*>(e);
      if (err->error_code == XCB_WINDOW) finestraFinita(err->resource_id);
      break;
    }
    case XCB_SELECTION_REQUEST: servi(reinterpret_cast<xcb_selection_request_event_t*>(e)); break;
    case XCB_SELECTION_CLEAR: {
      auto* s = reinterpret_cast<xcb_selection_clear_event_t*>(e);
      if (s->selection == clipboard_ && posseduto_ && s->time >= posseduto_->tempo) perso();
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (p->state == XCB_PROPERTY_DELETE) prossimoPezzo(p->window, p->atom);
      else if (p->window == finestra_ && p->atom == atomo("VELANTO_LETTO")) lettiAltrove();
      break;
    }
    case XCB_GE_GENERIC: tasto(*reinterpret_cast<xcb_ge_generic_event_t*>(e)); break;
    // Sent to every client: the keyboard's maps are asked anew when next needed.
    case XCB_MAPPING_NOTIFY: mappeCambiate(); break;
    // Only a paste key our grabs hold comes here, pressed and let go of.
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: tastoTenuto(*reinterpret_cast<xcb_key_press_event_t*>(e)); break;
    case XCB_DESTROY_NOTIFY: {
      auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
      if (consegna_ && d->window == consegna_->finestra) consegna_->tagliata = true;
      finestraFinita(d->window);
      if (quandoDistrutta) quandoDistrutta(d->window);
      break;
    }
    default: break;
  }
}

}  // namespace piattaforma::appunti_x11
