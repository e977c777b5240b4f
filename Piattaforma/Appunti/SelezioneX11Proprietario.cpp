// The owner's side of the selection: what the program owns and how each request
// for it is served (TARGETS, MULTIPLE, data whole or by INCR within the bounds on
// requestors), the paste's target with its late reads and the user's own paste
// keys, and the hand-over to a clipboard manager.
#include "Piattaforma/Appunti/SelezioneX11.hpp"

#include <algorithm>

#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Piattaforma/Appunti/TestoComposto.hpp"
#include "Piattaforma/Appunti/TestoX11.hpp"

namespace piattaforma::appunti_x11 {

using fondamenta::Durata;
using fondamenta::Istante;
using x11::Risposta;
using fondamenta::testo::minuscolo;

namespace {

// A requestor that stops taking INCR pieces for this long is dropped, at the
// next sweep.
constexpr Durata kAbbandonoIncr = 5s;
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

// The freedesktop convention: the manager asks what we own (Xfce's every type in
// one MULTIPLE, each large one by INCR), may take the clipboard before it has
// all of it, and answers our SAVE_TARGETS, before or after it has read it all.
// The hand-over is done only once it has answered, carried every transfer it
// began to its end and owns the clipboard itself: a live manager holding the
// copy. Short of it (a refusal, a transfer cut, its end, silence) what we own
// stays ours, taken back from a manager that took the clipboard for that save
// or left it empty at its end, unless somebody else copied since.
SelezioneX11::Consegnato SelezioneX11::consegnaAlGestore() {
  Consegnato r;
  // A manager saves the clipboard alone: the primary selection stays ours.
  if (clipboard_ != atomo("CLIPBOARD")) return r;
  const xcb_atom_t selezioneGestore = atomo("CLIPBOARD_MANAGER");
  const xcb_window_t finestraGestore = gestore();
  if (finestraGestore == XCB_NONE || !posseduto_) return r;
  r.cliente = cliente(finestraGestore);
  const Posseduto copia = *posseduto_;
  const auto inizio = fondamenta::orologio().adesso();
  consegna_ = Consegna{r.cliente, finestraGestore, inizio};
  // A manager reads every new owner at once: what it began before it was
  // asked is part of its save too, and waited for as the rest.
  for (auto& i : invii_)
    if (cliente(i.richiedente) == r.cliente) i.gestore = true;
  // Its end, seen at once: a manager that crashed or was stopped with the session.
  Risposta<xcb_generic_error_t> andato(xcb_request_check(c_, osserva(finestraGestore, true)));
  if (andato) consegna_->tagliata = true;
  // No list in the property: the manager keeps every type.
  xcb_delete_property(c_, finestra_, proprieta_);
  xcb_convert_selection(c_, finestra_, selezioneGestore, atomo("SAVE_TARGETS"), proprieta_, XCB_CURRENT_TIME);
  xcb_flush(c_);
  auto scadenza = [&] { return std::min(consegna_->progresso + kConsegna, inizio + kConsegnaMassima); };
  auto finita = [&] { return consegna_->tagliata || consegna_->altri; };
  Risposta<xcb_generic_event_t> risposta;
  while (!risposta && !finita() && fondamenta::orologio().adesso() < scadenza()) {
    risposta = attendiEvento(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
          auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(e);
          return s->requestor == finestra_ && s->selection == selezioneGestore;
        },
        scadenza(), finita);
  }
  const bool detto =
      risposta && reinterpret_cast<xcb_selection_notify_event_t*>(risposta.get())->property != XCB_NONE;
  // Answered, it may still be reading, or not have begun: every transfer to
  // it carried to its end, and the clipboard its own, unless it stalls.
  auto fatta = [&] { return consegna_->tiene && inviiDelGestore() == 0; };
  while (detto && !finita() && !fatta() && fondamenta::orologio().adesso() < scadenza())
    attendiEvento([](xcb_generic_event_t*) { return false; }, scadenza(), [&] { return finita() || fatta(); });
  r.preso = detto && !finita() && fatta();
  const bool altri = consegna_->altri;
  consegna_.reset();
  nonOsservare(finestraGestore);
  for (auto& i : invii_) i.gestore = false;
  if (!r.preso && !posseduto_ && !altri && ultimoCambio_) {
    // Taken by the manager for a save it did not finish, or left empty at its
    // end: ours again, unless somebody else copied since.
    const auto ora = chiPossiede();
    if (ora == XCB_NONE || cliente(ora) == r.cliente) possiedi(copia, *ultimoCambio_, ora);
  }
  return r;
}

void SelezioneX11::notiziaConsegna(const xcb_xfixes_selection_notify_event_t& n) {
  auto& c = *consegna_;
  if (n.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
    // The owner's window or client went: the manager's, when it held it.
    if (c.tiene) c.tagliata = true;
    c.tiene = false;
    return;
  }
  if (n.owner == finestra_) return;
  if (n.owner != XCB_NONE && cliente(n.owner) == c.cliente) {
    c.tiene = true;
    c.progresso = fondamenta::orologio().adesso();
    return;
  }
  c.tiene = false;
  c.altri = true;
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


void SelezioneX11::finisciInvii() {
  while (!invii_.empty() && !xcb_connection_has_error(c_))
    attendiEvento([](xcb_generic_event_t*) { return false; }, fondamenta::orologio().adesso() + kAbbandonoIncr,
                  [&] { return invii_.empty(); });
}

std::size_t SelezioneX11::inviiDelGestore() const {
  return static_cast<std::size_t>(std::count_if(invii_.begin(), invii_.end(), [](const Invio& i) { return i.gestore; }));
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
  // Given back: the clipboard is the user's copy for everyone but the target.
  if (daNoi && servito == &*posseduto_ && posseduto_->rimesso) nostra = false;
  if (nostra && ev->target == multiple_) {
    if (serviMolti(*servito, ev->requestor, prop)) n.property = prop;
  } else if (nostra && serviUno(*servito, ev->requestor, ev->target, prop)) {
    n.property = prop;
  }
  // The dictation read: the paste's window counts it, and whoever it is
  // served for, where it is served in their stead.
  if (n.property != XCB_NONE && servito && servito->nostro && ev->target != targets_ && ev->target != timestamp_) {
    lettoDalBersaglio(cliente(ev->requestor), ev->property);
    if (bersaglio && servito == &bersaglio->dati && quandoLettoBersaglio) quandoLettoBersaglio(bersaglio->cliente);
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
  const std::size_t soglia = delGestore ? sogliaGestore_ : sogliaIncr_;
  if (pieno && !posseduto.promesso(*reale) && posseduto.fisso(*reale)->dati->size() > soglia) {
    if (delGestore) consegna_->tagliata = true;
    return false;
  }
  const Richiedente chi{richiedente, richiedente & ~maschera_};
  auto dati = posseduto.dati(richiesto, *reale, &chi);
  // TEXT is "the owner's choice" of encoding: the reply's type says which.
  xcb_atom_t tipo = target;
  if (minuscolo(richiesto) == "text" && minuscolo(*reale) != "text")
    tipo = atomo(latino(*reale) || composto(*reale) ? *reale : std::string(kTesto));
  if (dati->size() > soglia) {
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

}  // namespace piattaforma::appunti_x11
