#include "Piattaforma/Appunti/SelezioneX11.hpp"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstring>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Piattaforma/Appunti/TestoComposto.hpp"
#include "Piattaforma/Appunti/TestoX11.hpp"

namespace piattaforma::appunti_x11 {

using fondamenta::Durata;
using fondamenta::Istante;
using fondamenta::testo::minuscolo;
using x11::Risposta;

namespace {

// An owner that says nothing for this long is given up for the current read, and
// later reads of the same owner fail at once.
constexpr Durata kSilenzio = 500ms;
// A requestor that stops taking INCR pieces for this long is dropped, at the
// next sweep: the waits for events look at least this often.
constexpr Durata kAbbandonoIncr = 5s;
constexpr Durata kSpazzata = 1s;
// What one requestor may ask of us at once, whatever it asks: INCR transfers
// (to one X client, however many windows it opens, and in all) and the pairs of
// one MULTIPLE. Past them a pair is refused, so every other requestor is still
// answered at once: a client with no transfer under way gets one even when the
// others have filled the bound in all, up to a bound of its own.
constexpr std::size_t kInviiPerCliente = 8;
constexpr std::size_t kInviiInTutto = 32;
constexpr std::size_t kInviiAncheInPiu = 8;
constexpr std::size_t kCoppieMultiple = 64;
// A clipboard manager keeping what the program owns at its end: how long it may
// go without asking for anything or taking a piece, and how long in all.
constexpr Durata kConsegna = 2s;
constexpr Durata kConsegnaMassima = 60s;
// Data above this goes out by INCR, in pieces as large (within what one request
// of the server takes): a large clipboard goes in few round trips.
constexpr std::size_t kSogliaIncr = 256 * 1024;

// X server times wrap around: `a` is not before `b` within half the range.
bool nonPrima(xcb_timestamp_t a, xcb_timestamp_t b) { return static_cast<std::int32_t>(a - b) >= 0; }

}  // namespace

bool Posseduto::ha(const std::string& t) const {
  return std::find(promessi.begin(), promessi.end(), t) != promessi.end() ||
         std::any_of(fissi.begin(), fissi.end(), [&](const DatoPosseduto& d) { return d.tipo == t; });
}

std::vector<std::string> Posseduto::tipi() const {
  std::vector<std::string> r = promessi;
  for (const auto& d : fissi)
    if (std::find(r.begin(), r.end(), d.tipo) == r.end()) r.push_back(d.tipo);
  return r;
}

std::optional<std::string> Posseduto::risolvi(const std::string& t) const {
  for (const auto& d : fissi)
    if (d.tipo == t && !d.di.empty()) return d.di;
  if (ha(t)) return t;
  if (t == kTestoMime && ha(kTesto)) return std::string(kTesto);
  if (t == kTesto && ha(kTestoMime)) return std::string(kTestoMime);
  return std::nullopt;
}

bool Posseduto::promesso(const std::string& t) const {
  return std::find(promessi.begin(), promessi.end(), t) != promessi.end();
}

const DatoPosseduto* Posseduto::fisso(const std::string& t) const {
  for (const auto& d : fissi)
    if (d.tipo == t) return &d;
  return nullptr;
}

DatiCondivisi Posseduto::dati(const std::string& richiesto, const std::string& reale, const Richiedente* chi) const {
  if (promesso(reale)) {
    auto d = chi ? fornitore->fornisci(reale, *chi) : fornitore->valore(reale);
    if (richiesto != reale && !latino(reale) && !composto(reale)) {
      if (latino(richiesto)) d = inLatino1(d);
      else if (composto(richiesto)) d = inTestoComposto(d);
    }
    return std::make_shared<const std::string>(std::move(d));
  }
  const auto& d = fisso(reale)->dati;
  // UTF-8 text asked for under a name of another encoding gets that encoding.
  if (richiesto == reale || latino(reale) || composto(reale) || (!latino(richiesto) && !composto(richiesto)))
    return d;
  const auto chiave = latino(richiesto) ? "STRING" : "COMPOUND_TEXT";
  auto& c = convertiti_[chiave];
  if (!c) c = std::make_shared<const std::string>(latino(richiesto) ? inLatino1(*d) : inTestoComposto(*d));
  return c;
}

std::vector<TipoDati> Posseduto::tuttiIDati() const {
  std::vector<TipoDati> r;
  for (const auto& t : tipi()) {
    if (promesso(t)) r.push_back({t, fornitore->valore(t), {}});
    else
      for (const auto& d : fissi)
        if (d.tipo == t) r.push_back({d.tipo, *d.dati, d.di});
  }
  return r;
}

Posseduto Posseduto::daElementi(const std::vector<std::vector<TipoDati>>& elementi) {
  std::vector<TipoDati> tutti;
  for (const auto& e : elementi) tutti.insert(tutti.end(), e.begin(), e.end());
  return daTipi(std::move(tutti));
}

Posseduto Posseduto::daTipi(std::vector<TipoDati> tipi) {
  Posseduto p;
  for (auto& td : tipi)
    if (!p.ha(td.tipo))
      p.fissi.push_back({std::move(td.tipo), std::make_shared<const std::string>(std::move(td.dati)), std::move(td.di)});
  return p;
}

SelezioneX11::SelezioneX11(xcb_connection_t* c, xcb_screen_t* schermo) : c_(c), radice_(schermo->root) {
  maschera_ = xcb_get_setup(c_)->resource_id_mask;
  finestra_ = xcb_generate_id(c_);
  std::uint32_t eventi = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, finestra_, radice_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    schermo->root_visual, XCB_CW_EVENT_MASK, &eventi);
  clipboard_ = atomo("CLIPBOARD");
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

ElencoTipi SelezioneX11::tipi() {
  ElencoTipi r;
  auto proprietario = proprietarioAttuale();
  if (proprietario == XCB_NONE) return r;
  if (proprietario == finestra_) {
    if (posseduto_) r.elementi.push_back(posseduto_->tipi());
    return r;
  }
  r.dalle = ottieniTempo();
  if (r.dalle != XCB_CURRENT_TIME) foto_ = std::make_pair(r.dalle, conteggio_);
  auto l = leggiDaAltri(targets_, 1 << 20, std::nullopt, XCB_NONE, r.dalle);
  if (l.esito != LetturaAppunti::Esito::letto) {
    r.completo = l.esito == LetturaAppunti::Esito::assente;
    return r;
  }
  std::vector<std::string> nomi;
  for (std::size_t i = 0; i + 4 <= l.dati.size(); i += 4) {
    xcb_atom_t a;
    std::memcpy(&a, l.dati.data() + i, 4);
    auto n = nomeAtomo(a);
    if (n.empty() || meta(n) || std::find(nomi.begin(), nomi.end(), n) != nomi.end()) continue;
    nomi.push_back(n);
  }
  if (!nomi.empty()) r.elementi.push_back(std::move(nomi));
  return r;
}

LetturaAppunti SelezioneX11::leggi(const std::string& tipo, std::size_t massimo, std::optional<Istante> entro,
                                   xcb_timestamp_t dalle, xcb_window_t per) {
  auto proprietario = proprietarioAttuale();
  if (proprietario == XCB_NONE) return {};
  if (proprietario == finestra_) return letturaPropria(tipo, massimo, per);
  return leggiDaAltri(atomo(tipo), massimo, entro, XCB_NONE, dalle);
}

std::vector<LetturaAppunti> SelezioneX11::leggiTutti(const std::vector<std::string>& tipi, std::size_t massimo,
                                                     std::optional<Istante> entro, xcb_timestamp_t dalle) {
  std::vector<LetturaAppunti> r(tipi.size());
  auto proprietario = proprietarioAttuale();
  if (proprietario == XCB_NONE) return r;
  if (proprietario == finestra_) {
    for (std::size_t i = 0; i < tipi.size(); ++i) r[i] = letturaPropria(tipi[i], massimo, XCB_NONE);
    return r;
  }
  std::vector<xcb_atom_t> targets;
  for (const auto& t : tipi) targets.push_back(atomo(t));
  return leggiDaAltri(targets, massimo, entro, XCB_NONE, dalle);
}

LetturaAppunti SelezioneX11::leggiPrimaria(const std::string& tipo, std::size_t massimo, Istante entro) {
  Risposta<xcb_get_selection_owner_reply_t> r(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, XCB_ATOM_PRIMARY), nullptr));
  if (!r || r->owner == XCB_NONE) return {};
  return leggiDaAltri(atomo(tipo), massimo, entro, XCB_ATOM_PRIMARY);
}

std::int64_t SelezioneX11::scrivi(const std::vector<std::vector<TipoDati>>& elementi, bool nostro) {
  Posseduto p = Posseduto::daElementi(elementi);
  p.nostro = nostro;
  if (elementi.empty()) {
    posseduto_.reset();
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

std::int64_t SelezioneX11::prendi(Posseduto p) {
  p.tempo = ottieniTempo();
  posseduto_ = std::move(p);
  if (primaDiPrendere) primaDiPrendere(posseduto_->tempo);
  xcb_set_selection_owner(c_, finestra_, clipboard_, posseduto_->tempo);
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
    p.tempo = tempo;
    posseduto_ = std::move(p);
    if (primaDiPrendere) primaDiPrendere(tempo);
    xcb_set_selection_owner(c_, finestra_, clipboard_, tempo);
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
  if (quandoPerso) quandoPerso();
}

// The freedesktop convention: the manager asks what we own (Xfce's every type in
// one MULTIPLE, each large one by INCR), may take the clipboard before it has
// all of it, and answers our SAVE_TARGETS once it holds it. Only its answer
// with every transfer it began carried to its end is a hand-over; short of it
// (a refusal, a transfer cut, silence) what we own stays ours, taken back from
// a manager that took the clipboard for that save.
SelezioneX11::Consegnato SelezioneX11::consegnaAlGestore() {
  Consegnato r;
  const xcb_atom_t gestore = atomo("CLIPBOARD_MANAGER");
  Risposta<xcb_get_selection_owner_reply_t> chi(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, gestore), nullptr));
  if (!chi || chi->owner == XCB_NONE || !posseduto_) return r;
  r.cliente = cliente(chi->owner);
  const Posseduto copia = *posseduto_;
  const auto inizio = fondamenta::orologio().adesso();
  consegna_ = Consegna{r.cliente, inizio};
  // No list in the property: the manager keeps every type.
  xcb_delete_property(c_, finestra_, proprieta_);
  xcb_convert_selection(c_, finestra_, gestore, atomo("SAVE_TARGETS"), proprieta_, XCB_CURRENT_TIME);
  xcb_flush(c_);
  auto scadenza = [&] { return std::min(consegna_->progresso + kConsegna, inizio + kConsegnaMassima); };
  Risposta<xcb_generic_event_t> risposta;
  while (!risposta && fondamenta::orologio().adesso() < scadenza()) {
    risposta = attendiEvento(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
          auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(e);
          return s->requestor == finestra_ && s->selection == gestore;
        },
        scadenza());
  }
  bool detto = risposta && reinterpret_cast<xcb_selection_notify_event_t*>(risposta.get())->property != XCB_NONE;
  // What it began and has not taken yet still goes to it, unless it stalls.
  while (detto && !consegna_->tagliata && inviiDelGestore() > 0 && fondamenta::orologio().adesso() < scadenza())
    attendiEvento([](xcb_generic_event_t*) { return false; }, scadenza());
  r.preso = detto && !consegna_->tagliata && inviiDelGestore() == 0;
  consegna_.reset();
  for (auto& i : invii_) i.gestore = false;
  if (!r.preso && !posseduto_) {
    // Taken by the manager for a save it did not finish: ours again, unless
    // somebody else copied since.
    const auto ora = chiPossiede();
    if (ora != XCB_NONE && cliente(ora) == r.cliente && ultimoCambio_) possiedi(copia, *ultimoCambio_, ora);
  }
  return r;
}

LetturaAppunti SelezioneX11::letturaPropria(const std::string& tipo, std::size_t massimo, xcb_window_t per) {
  LetturaAppunti r;
  if (!posseduto_) return r;
  auto reale = posseduto_->risolvi(tipo);
  if (!reale) return r;
  const Richiedente chi{per, per & ~maschera_};
  auto dati = posseduto_->dati(tipo, *reale, per != XCB_NONE ? &chi : nullptr);
  if (dati->size() > massimo) return {LetturaAppunti::Esito::oltreTetto, {}};
  return {LetturaAppunti::Esito::letto, *dati};
}

Risposta<xcb_generic_event_t> SelezioneX11::attendiEvento(const std::function<bool(xcb_generic_event_t*)>& vuole,
                                                          Istante scadenza) {
  for (;;) {
    // After each wait, the deadline's included: the event may have come with it.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      Risposta<xcb_generic_event_t> ev(e);
      if (vuole(e)) return ev;
      tratta(e);
    }
    if (xcb_connection_has_error(c_)) return nullptr;
    spazza();
    const auto ora = fondamenta::orologio().adesso();
    if (ora >= scadenza) return nullptr;
    filo_->attendiDescrittore(xcb_get_file_descriptor(c_), std::min(scadenza, ora + kSpazzata));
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
}

void SelezioneX11::spazza() {
  if (invii_.empty()) return;
  auto ora = fondamenta::orologio().adesso();
  std::vector<xcb_window_t> lasciate;
  std::erase_if(invii_, [&](const Invio& i) {
    if (ora - i.ultimo <= kAbbandonoIncr) return false;
    lasciate.push_back(i.richiedente);
    if (i.gestore && consegna_) consegna_->tagliata = true;
    return true;
  });
  for (auto w : lasciate) aggiornaMaschera(w);
  if (!lasciate.empty()) xcb_flush(c_);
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

std::size_t SelezioneX11::inviiDelGestore() const {
  return static_cast<std::size_t>(std::count_if(invii_.begin(), invii_.end(), [](const Invio& i) { return i.gestore; }));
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
      break;
    }
    case XCB_GE_GENERIC: tasto(*reinterpret_cast<xcb_ge_generic_event_t*>(e)); break;
    case XCB_DESTROY_NOTIFY: {
      auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
      finestraFinita(d->window);
      if (quandoDistrutta) quandoDistrutta(d->window);
      break;
    }
    default: break;
  }
}

void SelezioneX11::servi(xcb_selection_request_event_t* ev) {
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = ev->time;
  n.requestor = ev->requestor;
  n.selection = ev->selection;
  n.target = ev->target;
  n.property = XCB_NONE;
  // Obsolete requestors leave the property out: the target names it.
  xcb_atom_t prop = ev->property != XCB_NONE ? ev->property : ev->target;
  // A request dated before our taking was made of an earlier owner (ICCCM):
  // never answered with what we hold now.
  const bool daNoi = ev->selection == clipboard_ && ev->owner == finestra_ && posseduto_;
  bool nostra = daNoi && (ev->time == XCB_CURRENT_TIME || nonPrima(ev->time, posseduto_->tempo));
  const Posseduto* servito = daNoi ? &*posseduto_ : nullptr;
  // The paste's target reading late gets the paste's item, whatever it dates
  // its request by: a request made before our taking was made of the paste.
  if (daNoi && bersaglio && (ev->requestor & ~maschera_) == bersaglio->cliente) {
    if (fondamenta::orologio().adesso() < bersaglio->fino) {
      servito = &bersaglio->dati;
      nostra = true;
    } else {
      bersaglio.reset();
      ascoltaIncollaUtente(false);
    }
  }
  if (nostra && ev->target == multiple_) {
    if (serviMolti(*servito, ev->requestor, prop)) n.property = prop;
  } else if (nostra && serviUno(*servito, ev->requestor, ev->target, prop)) {
    n.property = prop;
  }
  xcb_send_event(c_, 0, ev->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
  xcb_flush(c_);
}

bool SelezioneX11::serviUno(const Posseduto& posseduto, xcb_window_t richiedente, xcb_atom_t target, xcb_atom_t prop) {
  if (target == targets_) {
    std::vector<xcb_atom_t> elenco{targets_, timestamp_, multiple_};
    auto tipi = posseduto.tipi();
    if (posseduto.ha(kTesto) && !posseduto.ha(kTestoMime)) tipi.push_back(kTestoMime);
    if (posseduto.ha(kTestoMime) && !posseduto.ha(kTesto)) tipi.push_back(kTesto);
    for (const auto& t : tipi)
      if (auto a = atomo(t); a != XCB_NONE) elenco.push_back(a);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, richiedente, prop, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(elenco.size()), elenco.data());
    return true;
  }
  if (target == timestamp_) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, richiedente, prop, XCB_ATOM_INTEGER, 32, 1, &posseduto.tempo);
    return true;
  }
  const auto richiesto = nomeAtomo(target);
  auto reale = posseduto.risolvi(richiesto);
  if (!reale) return false;
  // Held for the call: the provider may be replaced by a write meanwhile.
  const auto fornitore = posseduto.fornitore;
  // A clipboard manager keeping what we own asks every type at once: its save
  // is bounded by the pairs of its MULTIPLE alone, and takes nobody's room.
  const auto suo = cliente(richiedente);
  const bool delGestore = consegna_ && suo == consegna_->cliente;
  if (delGestore) consegna_->progresso = fondamenta::orologio().adesso();
  // Large data go by INCR, within the bounds on transfers at once: checked
  // before the data are made, as a promise counts each request as a read.
  std::erase_if(invii_, [&](const Invio& i) { return i.richiedente == richiedente && i.proprieta == prop; });
  std::size_t suoi = 0, tutti = 0;
  for (const auto& i : invii_) {
    if (cliente(i.richiedente) == suo) ++suoi;
    if (!i.gestore) ++tutti;
  }
  const bool pieno = delGestore ? suoi >= kCoppieMultiple
                                : suoi >= kInviiPerCliente || (suoi > 0 && tutti >= kInviiInTutto) ||
                                      tutti >= kInviiInTutto + kInviiAncheInPiu;
  if (pieno && !posseduto.promesso(*reale) && posseduto.fisso(*reale)->dati->size() > sogliaIncr_) {
    if (delGestore) consegna_->tagliata = true;
    return false;
  }
  const Richiedente chi{richiedente, richiedente & ~maschera_};
  auto dati = posseduto.dati(richiesto, *reale, &chi);
  // TEXT is "the owner's choice" of encoding: the reply's type says which.
  xcb_atom_t tipo = target;
  if (minuscolo(richiesto) == "text" && minuscolo(*reale) != "text")
    tipo = atomo(latino(*reale) || composto(*reale) ? *reale : std::string(kTesto));
  if (dati->size() > sogliaIncr_) {
    if (pieno) {
      if (delGestore) consegna_->tagliata = true;
      return false;
    }
    invii_.push_back(Invio{richiedente, prop, tipo, std::move(dati), 0, fondamenta::orologio().adesso(), delGestore});
    aggiornaMaschera(richiedente);
    auto dimensione = static_cast<std::uint32_t>(invii_.back().dati->size());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, richiedente, prop, incr_, 32, 1, &dimensione);
  } else {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, richiedente, prop, tipo, 8,
                        static_cast<std::uint32_t>(dati->size()), dati->data());
  }
  return true;
}

// MULTIPLE (ICCCM 2.6.2): the requestor's property holds pairs of a target and
// the property to answer it in; each pair not served gets None as its property,
// and the list is written back. A clipboard manager asks this way at SAVE_TARGETS.
bool SelezioneX11::serviMolti(const Posseduto& posseduto, xcb_window_t richiedente, xcb_atom_t prop) {
  Risposta<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, richiedente, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16), nullptr));
  if (!r || r->format != 32) return false;
  const auto tipoCoppie = r->type;
  auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  std::vector<xcb_atom_t> coppie(v, v + xcb_get_property_value_length(r.get()) / 4);
  for (std::size_t i = 0; i + 1 < coppie.size(); i += 2) {
    // A MULTIPLE inside MULTIPLE, a pair with no property, or one past the
    // bound, is not served.
    if (i / 2 >= kCoppieMultiple || coppie[i] == multiple_ || coppie[i + 1] == XCB_NONE ||
        !serviUno(posseduto, richiedente, coppie[i], coppie[i + 1]))
      coppie[i + 1] = XCB_NONE;
  }
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, richiedente, prop, tipoCoppie, 32,
                      static_cast<std::uint32_t>(coppie.size()), coppie.data());
  return true;
}

namespace {

// The keys of `simboli` on this keyboard (any level), and those of a modifier's row.
std::vector<xcb_keycode_t> tastiDi(xcb_connection_t* c, std::initializer_list<xcb_keysym_t> simboli) {
  std::vector<xcb_keycode_t> r;
  const auto* setup = xcb_get_setup(c);
  const auto primo = setup->min_keycode;
  const int quanti = setup->max_keycode - primo + 1;
  Risposta<xcb_get_keyboard_mapping_reply_t> m(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, primo, static_cast<std::uint8_t>(quanti)), nullptr));
  if (!m) return r;
  const auto* s = xcb_get_keyboard_mapping_keysyms(m.get());
  const int per = m->keysyms_per_keycode;
  for (int k = 0; k < quanti; ++k)
    for (int l = 0; l < per; ++l)
      if (std::find(simboli.begin(), simboli.end(), s[k * per + l]) != simboli.end()) {
        r.push_back(static_cast<xcb_keycode_t>(primo + k));
        break;
      }
  return r;
}

std::vector<xcb_keycode_t> tastiModificatore(xcb_connection_t* c, int riga) {
  std::vector<xcb_keycode_t> r;
  Risposta<xcb_get_modifier_mapping_reply_t> m(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (!m) return r;
  const auto* k = xcb_get_modifier_mapping_keycodes(m.get());
  const int per = m->keycodes_per_modifier;
  for (int i = 0; i < per; ++i)
    if (k[riga * per + i] != 0) r.push_back(k[riga * per + i]);
  return r;
}

}  // namespace

void SelezioneX11::ascoltaIncollaUtente(bool si) {
  if (si == ascolto_) return;
  if (si && xinput_ == 0) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c_, &xcb_input_id);
    Risposta<xcb_input_xi_query_version_reply_t> v(
        xi && xi->present ? xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr)
                          : nullptr);
    xinput_ = v && v->major_version >= 2 ? xi->major_opcode : -1;
  }
  if (xinput_ < 0) return;
  if (si) {
    // The layout may have changed since: looked up each time.
    tastiV_ = tastiDi(c_, {0x76, 0x56});          // v, V
    tastiIns_ = tastiDi(c_, {0xff63, 0xff9e});    // Insert, KP_Insert
    tastiCtrl_ = tastiModificatore(c_, XCB_MAP_INDEX_CONTROL);
    tastiMaiusc_ = tastiModificatore(c_, XCB_MAP_INDEX_SHIFT);
    tenuti_.clear();
  }
  struct {
    xcb_input_event_mask_t testa;
    std::uint32_t maschera;
  } m{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
      si ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE} : 0u};
  xcb_input_xi_select_events(c_, radice_, 1, &m.testa);
  xcb_flush(c_);
  ascolto_ = si;
}

void SelezioneX11::tasto(const xcb_ge_generic_event_t& e) {
  if (!ascolto_ || xinput_ <= 0 || e.extension != xinput_) return;
  if (e.event_type != XCB_INPUT_RAW_KEY_PRESS && e.event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
  const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(e);
  if (raw.detail > 255) return;
  const auto k = static_cast<xcb_keycode_t>(raw.detail);
  auto tra = [k](const std::vector<xcb_keycode_t>& v) { return std::find(v.begin(), v.end(), k) != v.end(); };
  if (e.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
    std::erase(tenuti_, k);
    return;
  }
  if (tra(tastiCtrl_) || tra(tastiMaiusc_)) {
    if (!tra(tenuti_)) tenuti_.push_back(k);
    return;
  }
  auto tenuto = [&](const std::vector<xcb_keycode_t>& v) {
    return std::any_of(tenuti_.begin(), tenuti_.end(), [&](xcb_keycode_t t) { return std::find(v.begin(), v.end(), t) != v.end(); });
  };
  const bool incolla = (tra(tastiV_) && tenuto(tastiCtrl_)) || (tra(tastiIns_) && tenuto(tastiMaiusc_));
  if (incolla && quandoIncollaUtente) quandoIncollaUtente();
}

void SelezioneX11::prossimoPezzo(xcb_window_t w, xcb_atom_t prop) {
  auto i = std::find_if(invii_.begin(), invii_.end(),
                        [&](const Invio& x) { return x.richiedente == w && x.proprieta == prop; });
  if (i == invii_.end()) return;
  std::size_t n = std::min(sogliaIncr_, i->dati->size() - i->inviati);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, prop, i->tipo, 8, static_cast<std::uint32_t>(n),
                      i->dati->data() + i->inviati);
  i->inviati += n;
  i->ultimo = fondamenta::orologio().adesso();
  if (i->gestore && consegna_) consegna_->progresso = i->ultimo;
  // The empty piece after the last one ends the transfer; the others to the
  // same window go on.
  if (n == 0) {
    invii_.erase(i);
    aggiornaMaschera(w);
  }
  xcb_flush(c_);
}

LetturaAppunti SelezioneX11::leggiDaAltri(xcb_atom_t target, std::size_t massimo, std::optional<Istante> entro,
                                          xcb_atom_t selezione, xcb_timestamp_t dalle) {
  return std::move(leggiDaAltri(std::vector<xcb_atom_t>{target}, massimo, entro, selezione, dalle).front());
}

// Reads targets from another owner, all asked at once, each into a property of
// ours, INCR transfers included and interleaved: the owner goes on within
// kSilenzio (a piece of any of them), the whole by `entro` (later by the pace of
// what came), and what came in all stays within `massimo` (past it the last of
// those still coming, in the targets' order, is given up as too large).
std::vector<LetturaAppunti> SelezioneX11::leggiDaAltri(const std::vector<xcb_atom_t>& targets, std::size_t massimo,
                                                       std::optional<Istante> entro, xcb_atom_t selezione,
                                                       xcb_timestamp_t dalle) {
  using E = LetturaAppunti::Esito;
  std::vector<LetturaAppunti> r(targets.size());
  auto tutte = [&](E esito) {
    for (auto& l : r) l = {esito, {}};
    return r;
  };
  // Owners of other selections are not followed: none is remembered as mute.
  const bool appunti = selezione == XCB_NONE;
  if (appunti) selezione = clipboard_;
  xcb_window_t proprietario = ultimoVisto_;
  if (appunti && muto_ && muto_->first == proprietario && muto_->second == conteggio_) return tutte(E::nonRisponde);
  // Read on no more: the user copied something else since.
  if (proroga && proroga->superata) return tutte(E::nonRisponde);
  // Part of a photograph whose owner has changed since: asked now, another
  // owner would answer (the program itself, which took the clipboard meanwhile).
  const bool diFoto = appunti && dalle != XCB_CURRENT_TIME && foto_ && foto_->first == dalle;
  if (diFoto && foto_->second != conteggio_) return tutte(E::nonRisponde);
  const auto inizio = conteggio_;
  enum class Fase { chiesta, incr, finita };
  struct Lettura {
    xcb_atom_t target, prop;
    Fase fase = Fase::chiesta;
  };
  std::vector<Lettura> letture;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i] == XCB_NONE) {
      letture.push_back({XCB_NONE, XCB_NONE, Fase::finita});
      continue;
    }
    letture.push_back({targets[i], i == 0 ? proprieta_ : atomo("VELANTO_APPUNTI_" + std::to_string(i))});
  }
  std::size_t letti = 0;
  auto fine = [&] { return (proroga ? proroga->programma : *entro) + oltreIlPasso(letti); };
  auto ultimo = fondamenta::orologio().adesso();
  auto prossima = [&] {
    if (proroga) return proroga->detto ? proroga->fino : std::min(proroga->fino, fine());
    const auto silenzio = ultimo + kSilenzio;
    return entro ? std::min(silenzio, fine()) : silenzio;
  };
  // Past the program's bound a keeper's read goes on, until the owner's window goes.
  bool sparito = false;
  struct Osservata {
    SelezioneX11* sel;
    xcb_window_t w;
    ~Osservata() {
      if (w != XCB_NONE) sel->nonOsservare(w);
    }
  } osservata{this, proroga && proprietario != XCB_NONE && proprietario != finestra_ ? proprietario : xcb_window_t{XCB_NONE}};
  if (osservata.w != XCB_NONE) osserva(osservata.w);
  auto attendi = [&](const std::function<bool(xcb_generic_event_t*)>& vuole) {
    auto oSparito = [&](xcb_generic_event_t* e) {
      if (proroga && (e->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
          reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == proprietario)
        return sparito = true;
      // Somebody other than the program took the clipboard: the copy read is
      // no longer the user's last.
      if (proroga && eventoXfixes_ && (e->response_type & 0x7f) == eventoXfixes_) {
        auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
        if (n->selection == clipboard_ && n->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
            n->owner != XCB_NONE && n->owner != proprietario && n->owner != proroga->finestra) {
          tratta(e);
          return sparito = proroga->superata = true;
        }
      }
      return vuole(e);
    };
    for (;;) {
      auto ev = attendiEvento(oSparito, prossima());
      if (sparito) return Risposta<xcb_generic_event_t>{};
      if (ev || !proroga || proroga->detto || fondamenta::orologio().adesso() >= proroga->fino) return ev;
      proroga->detto = true;
      if (proroga->inRitardo) proroga->inRitardo();
    }
  };
  auto chiudi = [&](std::size_t i, LetturaAppunti esito) {
    if (letture[i].fase == Fase::incr) letti -= std::min(letti, r[i].dati.size());
    letture[i].fase = Fase::finita;
    if (esito.esito == E::letto) letti += esito.dati.size();
    xcb_delete_property(c_, finestra_, letture[i].prop);
    r[i] = std::move(esito);
  };
  for (const auto& l : letture)
    if (l.fase != Fase::finita) {
      xcb_delete_property(c_, finestra_, l.prop);
      xcb_convert_selection(c_, finestra_, selezione, l.target, l.prop, dalle);
    }
  xcb_flush(c_);
  auto aperte = [&] {
    return std::any_of(letture.begin(), letture.end(), [](const Lettura& l) { return l.fase != Fase::finita; });
  };
  auto quale = [&](xcb_atom_t prop, Fase fase) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < letture.size(); ++i)
      if (letture[i].prop == prop && letture[i].fase == fase) return i;
    return std::nullopt;
  };
  while (aperte()) {
    auto ev = attendi([&](xcb_generic_event_t* e) {
      const auto t = e->response_type & 0x7f;
      if (t == XCB_SELECTION_NOTIFY) {
        auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(e);
        if (s->requestor != finestra_ || s->selection != selezione) return false;
        for (const auto& l : letture)
          if (l.fase == Fase::chiesta && l.target == s->target) return true;
        return false;
      }
      if (t != XCB_PROPERTY_NOTIFY) return false;
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
      return p->window == finestra_ && p->state == XCB_PROPERTY_NEW_VALUE && quale(p->atom, Fase::incr);
    });
    if (!ev) {
      // Only the same owner, still owning, is taken for mute; one that is only
      // slow is not.
      const bool tardi = (entro || proroga) && fondamenta::orologio().adesso() >= fine();
      if (appunti && conteggio_ == inizio && !tardi) muto_ = std::make_pair(proprietario, conteggio_);
      for (std::size_t i = 0; i < letture.size(); ++i)
        if (letture[i].fase != Fase::finita) chiudi(i, {E::nonRisponde, {}});
      break;
    }
    ultimo = fondamenta::orologio().adesso();
    if ((ev->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
      auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(ev.get());
      std::size_t i = 0;
      while (letture[i].fase != Fase::chiesta || letture[i].target != s->target) ++i;
      const auto prop = letture[i].prop;
      // Refused by whoever owned it when the request came: not given, when that
      // was somebody after the photographed owner.
      if (s->property == XCB_NONE) {
        chiudi(i, diFoto && foto_->second != conteggio_ ? LetturaAppunti{E::nonRisponde, {}} : LetturaAppunti{});
        continue;
      }
      Risposta<xcb_get_property_reply_t> testa(xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, finestra_, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
      if (!testa || testa->type == XCB_NONE) {
        chiudi(i, {});
        continue;
      }
      if (testa->type != incr_) {
        if (testa->bytes_after > massimo) {
          chiudi(i, {E::oltreTetto, {}});
          continue;
        }
        Risposta<xcb_get_property_reply_t> tutto(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, finestra_, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, (testa->bytes_after + 3) / 4),
            nullptr));
        if (!tutto) {
          chiudi(i, {E::nonRisponde, {}});
          continue;
        }
        auto* p = static_cast<const char*>(xcb_get_property_value(tutto.get()));
        letture[i].fase = Fase::finita;
        letti += static_cast<std::size_t>(xcb_get_property_value_length(tutto.get()));
        r[i] = {E::letto, std::string(p, p + xcb_get_property_value_length(tutto.get()))};
        continue;
      }
      // INCR: the announced size is a lower bound; every deletion asks for the next piece.
      Risposta<xcb_get_property_reply_t> annuncio(xcb_get_property_reply(
          c_, xcb_get_property(c_, 1, finestra_, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
      std::uint32_t annunciati = 0;
      if (annuncio && xcb_get_property_value_length(annuncio.get()) >= 4)
        std::memcpy(&annunciati, xcb_get_property_value(annuncio.get()), 4);
      xcb_flush(c_);
      if (annunciati > massimo) {
        letture[i].fase = Fase::finita;
        r[i] = {E::oltreTetto, {}};
        continue;
      }
      letture[i].fase = Fase::incr;
      r[i].dati.reserve(annunciati);
      continue;
    }
    auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev.get());
    const auto i = *quale(pn->atom, Fase::incr);
    Risposta<xcb_get_property_reply_t> pezzo(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, finestra_, pn->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 28), nullptr));
    xcb_flush(c_);
    if (!pezzo) {
      chiudi(i, {E::nonRisponde, {}});
      continue;
    }
    const auto n = static_cast<std::size_t>(xcb_get_property_value_length(pezzo.get()));
    if (n == 0) {
      letture[i].fase = Fase::finita;
      r[i].esito = E::letto;
      continue;
    }
    if (r[i].dati.size() + n > massimo) {
      chiudi(i, {E::oltreTetto, {}});
      continue;
    }
    auto* p = static_cast<const char*>(xcb_get_property_value(pezzo.get()));
    r[i].dati.append(p, p + n);
    letti += n;
    // Past the bound in all, the last still coming gives way to those before it.
    while (letti > massimo) {
      std::size_t ultima = letture.size();
      for (std::size_t k = 0; k < letture.size(); ++k)
        if (letture[k].fase == Fase::incr) ultima = k;
      if (ultima == letture.size()) break;
      chiudi(ultima, {E::oltreTetto, {}});
    }
  }
  xcb_flush(c_);
  return r;
}

}  // namespace piattaforma::appunti_x11
