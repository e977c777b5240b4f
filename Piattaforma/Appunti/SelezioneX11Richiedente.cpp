// The requestor's side of the selection: the types and data of another owner's
// copy read for the photograph and the program's own reads, every type asked at
// once and large ones taken in by INCR, bounded in size, in silence and as a whole.
#include "Piattaforma/Appunti/SelezioneX11.hpp"

#include <algorithm>
#include <cstring>
#include <set>

namespace piattaforma::appunti_x11 {

using fondamenta::Durata;
using fondamenta::Istante;
using x11::Risposta;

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

SelezioneX11::Confronto SelezioneX11::confronta(const Posseduto& nostro) {
  const auto proprietario = proprietarioAttuale();
  if (proprietario == XCB_NONE || proprietario == finestra_) return Confronto::ignoto;
  const auto dalle = ottieniTempo();
  const auto entro = fondamenta::orologio().adesso() + kFoto;
  auto l = leggiDaAltri(targets_, 1 << 20, entro, XCB_NONE, dalle);
  if (l.esito != LetturaAppunti::Esito::letto) return Confronto::ignoto;
  std::set<std::string> tenuti;
  for (std::size_t i = 0; i + 4 <= l.dati.size(); i += 4) {
    xcb_atom_t a;
    std::memcpy(&a, l.dati.data() + i, 4);
    const auto n = nomeAtomo(a);
    if (n.empty() || meta(n)) continue;
    // Read whole: a transfer left halfway would hold an owner that serves one
    // request at a time (xclip) for ever. A real copy is read once, and ends it.
    auto d = leggiDaAltri(a, kCustodiaMassima, entro, XCB_NONE, dalle);
    // Refused, a type it lists is nothing it holds.
    if (d.esito != LetturaAppunti::Esito::letto && d.esito != LetturaAppunti::Esito::assente) return Confronto::ignoto;
    if (d.dati.empty()) continue;
    const auto reale = nostro.risolvi(n);
    if (!reale || !nostro.fisso(*reale) || *nostro.dati(n, *reale, nullptr) != d.dati) return Confronto::altro;
    tenuti.insert(n);
  }
  // An owner that went meanwhile refused as it went: what it held is unknown.
  if (proprietarioAttuale() != proprietario) return Confronto::ignoto;
  // Every name ours is offered under, whole: the user's copy is with that owner
  // now. One of them missing (the text's own name, say) is a copy that programs
  // asking by that name cannot paste.
  const auto nostri = nostro.tipi();
  return std::all_of(nostri.begin(), nostri.end(), [&](const std::string& t) { return tenuti.contains(t); })
             ? Confronto::tutto
             : Confronto::parte;
}

xcb_window_t SelezioneX11::gestore() {
  Risposta<xcb_get_selection_owner_reply_t> chi(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atomo("CLIPBOARD_MANAGER")), nullptr));
  return chi ? chi->owner : XCB_NONE;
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

LetturaAppunti SelezioneX11::letturaPropria(const std::string& tipo, std::size_t massimo, xcb_window_t per) {
  LetturaAppunti r;
  if (!posseduto_ || posseduto_->rimesso) return r;
  auto reale = posseduto_->risolvi(tipo);
  if (!reale) return r;
  const Richiedente chi{per, per & ~maschera_, per != XCB_NONE};
  auto dati = posseduto_->dati(tipo, *reale, per != XCB_NONE ? &chi : nullptr);
  if (per != XCB_NONE && posseduto_->nostro) lettoDalBersaglio(chi.cliente, XCB_NONE);
  // The program's own paste counts as read once the field says it took it.
  if (per != XCB_NONE && posseduto_->promesso(*reale)) {
    attesi_[per] = posseduto_->fornitore;
    r.delProgramma = true;
  }
  if (dati->size() > massimo) {
    r.esito = LetturaAppunti::Esito::oltreTetto;
    return r;
  }
  r.esito = LetturaAppunti::Esito::letto;
  r.dati = *dati;
  return r;
}

void SelezioneX11::esitoLettura(xcb_window_t per, bool preso) {
  const auto a = attesi_.find(per);
  if (a == attesi_.end()) return;
  const auto fornitore = a->second.lock();
  attesi_.erase(a);
  if (fornitore) fornitore->esito({per, cliente(per), true}, preso);
}


LetturaAppunti SelezioneX11::leggiDaAltri(xcb_atom_t target, std::size_t massimo, std::optional<Istante> entro,
                                          xcb_atom_t selezione, xcb_timestamp_t dalle) {
  return std::move(leggiDaAltri(std::vector<xcb_atom_t>{target}, massimo, entro, selezione, dalle).front());
}

xcb_window_t SelezioneX11::finestraDiLettura() {
  const auto w = xcb_generate_id(c_);
  std::uint32_t eventi = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, radice_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visuale_,
                    XCB_CW_EVENT_MASK, &eventi);
  return w;
}

// Reads targets from another owner, all asked at once, each into a window of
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
  // Each read into a window of its own, made for it and gone with it: an owner
  // may feed one INCR transfer at a time to each window (GTK's does), and one
  // given up mid-way learns it from the window's end (it stops sending).
  struct Lettura {
    xcb_atom_t target;
    xcb_window_t finestra = XCB_NONE;
    Fase fase = Fase::chiesta;
  };
  struct Letture : std::vector<Lettura> {
    xcb_connection_t* c;
    ~Letture() {
      for (const auto& l : *this)
        if (l.finestra != XCB_NONE) xcb_destroy_window(c, l.finestra);
      xcb_flush(c);
    }
  } letture;
  letture.c = c_;
  for (const auto t : targets) {
    if (t == XCB_NONE) letture.push_back({XCB_NONE, XCB_NONE, Fase::finita});
    else letture.push_back({t, finestraDiLettura()});
  }
  auto finisci = [&](std::size_t i) {
    letture[i].fase = Fase::finita;
    xcb_destroy_window(c_, letture[i].finestra);
    letture[i].finestra = XCB_NONE;
  };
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
    finisci(i);
    if (esito.esito == E::letto) letti += esito.dati.size();
    r[i] = std::move(esito);
  };
  for (const auto& l : letture)
    if (l.fase != Fase::finita) xcb_convert_selection(c_, l.finestra, selezione, l.target, proprieta_, dalle);
  xcb_flush(c_);
  auto aperte = [&] {
    return std::any_of(letture.begin(), letture.end(), [](const Lettura& l) { return l.fase != Fase::finita; });
  };
  auto quale = [&](xcb_window_t w, Fase fase) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < letture.size(); ++i)
      if (letture[i].finestra == w && letture[i].fase == fase) return i;
    return std::nullopt;
  };
  while (aperte()) {
    auto ev = attendi([&](xcb_generic_event_t* e) {
      const auto t = e->response_type & 0x7f;
      if (t == XCB_SELECTION_NOTIFY) {
        auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(e);
        return s->selection == selezione && quale(s->requestor, Fase::chiesta);
      }
      if (t != XCB_PROPERTY_NOTIFY) return false;
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
      return p->atom == proprieta_ && p->state == XCB_PROPERTY_NEW_VALUE && quale(p->window, Fase::incr);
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
      const auto i = *quale(s->requestor, Fase::chiesta);
      const auto w = letture[i].finestra;
      // Refused by whoever owned it when the request came: not given, when that
      // was somebody after the photographed owner.
      if (s->property == XCB_NONE) {
        chiudi(i, diFoto && foto_->second != conteggio_ ? LetturaAppunti{E::nonRisponde, {}} : LetturaAppunti{});
        continue;
      }
      Risposta<xcb_get_property_reply_t> testa(xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, w, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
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
            c_, xcb_get_property(c_, 1, w, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, (testa->bytes_after + 3) / 4),
            nullptr));
        if (!tutto) {
          chiudi(i, {E::nonRisponde, {}});
          continue;
        }
        auto* p = static_cast<const char*>(xcb_get_property_value(tutto.get()));
        finisci(i);
        letti += static_cast<std::size_t>(xcb_get_property_value_length(tutto.get()));
        r[i] = {E::letto, std::string(p, p + xcb_get_property_value_length(tutto.get()))};
        continue;
      }
      // INCR: the announced size is a lower bound; every deletion asks for the next piece.
      Risposta<xcb_get_property_reply_t> annuncio(xcb_get_property_reply(
          c_, xcb_get_property(c_, 1, w, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
      std::uint32_t annunciati = 0;
      if (annuncio && xcb_get_property_value_length(annuncio.get()) >= 4)
        std::memcpy(&annunciati, xcb_get_property_value(annuncio.get()), 4);
      xcb_flush(c_);
      if (annunciati > massimo) {
        finisci(i);
        r[i] = {E::oltreTetto, {}};
        continue;
      }
      letture[i].fase = Fase::incr;
      r[i].dati.reserve(annunciati);
      continue;
    }
    auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev.get());
    const auto i = *quale(pn->window, Fase::incr);
    Risposta<xcb_get_property_reply_t> pezzo(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, pn->window, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 28), nullptr));
    xcb_flush(c_);
    if (!pezzo) {
      chiudi(i, {E::nonRisponde, {}});
      continue;
    }
    const auto n = static_cast<std::size_t>(xcb_get_property_value_length(pezzo.get()));
    if (n == 0) {
      finisci(i);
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
