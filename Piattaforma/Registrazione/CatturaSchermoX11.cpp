#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "Piattaforma/Registrazione/CatturaSchermo.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"
#include "Piattaforma/X11/ElencoFinestre.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma {

namespace {

// Whether the server keeps each window's own contents for us (Composite 0.2 or
// later: a window redirected off screen and its pixmap named).
bool conComposite(xcb_connection_t* c) {
  const auto* e = xcb_get_extension_data(c, &xcb_composite_id);
  if (!e || !e->present) return false;
  auto v = x11::Risposta<xcb_composite_query_version_reply_t>(
      xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
  if (!v || (v->major_version == 0 && v->minor_version < 2)) return false;
  // Damage tells which parts of a window's new pixmap it has drawn since.
  const auto* d = xcb_get_extension_data(c, &xcb_damage_id);
  if (!d || !d->present) return false;
  auto dv = x11::Risposta<xcb_damage_query_version_reply_t>(
      xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
  return dv != nullptr;
}

// A rectangle by its edges, for the parts of a window still to be drawn.
struct Zona {
  int x0, y0, x1, y1;
  bool vuota() const { return x1 <= x0 || y1 <= y0; }
};

Zona intersezione(const Zona& a, const Zona& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// `zone` without `t`: each rectangle that meets it leaves up to four pieces.
void togli(std::vector<Zona>& zone, const Zona& t) {
  if (t.vuota()) return;
  std::vector<Zona> resto;
  for (const auto& a : zone) {
    const auto i = intersezione(a, t);
    if (i.vuota()) {
      resto.push_back(a);
      continue;
    }
    if (a.y0 < i.y0) resto.push_back({a.x0, a.y0, a.x1, i.y0});
    if (i.y1 < a.y1) resto.push_back({a.x0, i.y1, a.x1, a.y1});
    if (a.x0 < i.x0) resto.push_back({a.x0, i.y0, i.x0, i.y1});
    if (i.x1 < a.x1) resto.push_back({i.x1, i.y0, a.x1, i.y1});
  }
  zone = std::move(resto);
}

// Whether an event came before request `richiesta` was carried out (the
// event's sequence is that of the last request the server had read).
bool primaDi(std::uint16_t evento, unsigned int richiesta) {
  return std::int16_t(std::uint16_t(evento - std::uint16_t(richiesta))) < 0;
}

// Depths whose pixels the server sends as 32 bits each, without padding.
std::set<std::uint8_t> profonditaA32Bit(xcb_connection_t* c) {
  std::set<std::uint8_t> uscita;
  const auto* setup = xcb_get_setup(c);
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->bits_per_pixel == 32 && (it.data->depth == 24 || it.data->depth == 32)) uscita.insert(it.data->depth);
  return uscita;
}

class CatturaSchermoX11 : public CatturaSchermo {
 public:
  explicit CatturaSchermoX11(x11::Connessione c) : c_(c) {
    auto v = x11::Risposta<xcb_shm_query_version_reply_t>(
        xcb_shm_query_version_reply(c_.c, xcb_shm_query_version(c_.c), nullptr));
    shm_ = v != nullptr;
    composito_ = conComposite(c_.c);
    if (composito_) primoDanno_ = xcb_get_extension_data(c_.c, &xcb_damage_id)->first_event;
    a32Bit_ = profonditaA32Bit(c_.c);
  }
  ~CatturaSchermoX11() override {
    staccaMemoria();
    xcb_disconnect(c_.c);  // the server drops our redirections with the connection
  }

  ContenutoSchermo contenuto(const FiltroSchermo& f) override {
    auto r = area(f);
    if (!r && f.applicazione) throw ErroreSchermo("L'applicazione da registrare non ha più finestre sullo schermo.");
    if (!r) throw ErroreSchermo("La finestra da registrare non c'è più.");
    return {double(r->w), double(r->h), 1};
  }

  std::optional<ImmagineSchermo> cattura(const FiltroSchermo& f) override {
    std::vector<Posto> parti;
    auto r = area(f, &parti);
    if (!r || r->w <= 0 || r->h <= 0) return std::nullopt;
    const std::size_t byte = std::size_t(r->w) * std::size_t(r->h) * 4;
    std::vector<std::uint8_t> pixel(byte);
    const auto ospite = tempoOspite();  // read just before the server copies the pixels
    const bool proprie = composito_ && (f.finestra != 0 || f.applicazione);
    if (proprie) {
      reindirizzaSolo(parti, f.lasciate);
      // Each window's own pixels over a black box, the lower ones first: what
      // other programs (or Velanto's panels) put over them stays out.
      ordinaDalBasso(parti);
      for (const auto& p : parti) copiaPropria(p, *r, pixel);
      azzeraDanni();
    } else {
      if (!reindirizzate_.empty()) {  // the whole display now
        reindirizzaSolo({}, {});
        leggiEventi(std::nullopt);
      }
      if (!leggi(c_.schermo->root, r->x, r->y, r->w, r->h, pixel.data(), std::size_t(r->w) * 4)) return std::nullopt;
      if (f.applicazione) oscuraFuori(pixel, *r, parti);
    }
    // Shared as const: the control block of a shared non-const byte vector is also
    // instantiated, without type information, by the web engine's library, whose
    // copy the dynamic linker may pick (the sanitizers then stop the program).
    return ImmagineSchermo{std::make_shared<const std::vector<std::uint8_t>>(std::move(pixel)), r->w, r->h, ospite};
  }

 private:
  struct Rettangolo {
    std::int16_t x, y;
    std::uint16_t w, h;
  };
  // One window: its area on the screen (clipped to it), where its inside starts
  // on the root window, its border and its depth.
  struct Posto {
    xcb_window_t id = 0;
    Rettangolo area{};
    int x = 0, y = 0;
    std::uint16_t bordo = 0;
    std::uint8_t profondita = 0;
  };

  // The content's area on the root window, clipped to the screen. For an
  // application, the box around its windows now; `parti` gets each window, and
  // its menus, tooltips and drop-downs (which the manager does not list) within
  // that box, as a grab of the screen shows them.
  std::optional<Rettangolo> area(const FiltroSchermo& f, std::vector<Posto>* parti = nullptr) {
    if (xcb_connection_has_error(c_.c)) return std::nullopt;
    const int sw = c_.schermo->width_in_pixels, sh = c_.schermo->height_in_pixels;
    if (!f.applicazione) {
      if (f.finestra == 0) return Rettangolo{0, 0, std::uint16_t(sw), std::uint16_t(sh)};
      auto p = posto(f.finestra);
      if (!p) return std::nullopt;
      if (parti) parti->push_back(*p);
      return p->area;
    }
    std::vector<Posto> finestre;
    // The X connections that made the application's windows: its menus come
    // from the same one, whether or not they name its process.
    std::set<std::uint32_t> clienti;
    const auto maschera = xcb_get_setup(c_.c)->resource_id_mask;
    for (const auto& w : x11::finestreElencate(c_.c, c_.schermo->root))
      if (x11::diApplicazione(w, f.applicazione->processo, f.applicazione->classe))
        if (auto p = posto(w.id)) {
          finestre.push_back(*p);
          clienti.insert(w.id & ~maschera);
        }
    if (finestre.empty()) return std::nullopt;
    int x0 = sw, y0 = sh, x1 = 0, y1 = 0;
    for (const auto& p : finestre) {
      x0 = std::min<int>(x0, p.area.x), y0 = std::min<int>(y0, p.area.y);
      x1 = std::max<int>(x1, p.area.x + p.area.w), y1 = std::max<int>(y1, p.area.y + p.area.h);
    }
    if (parti) {
      for (const auto& w : x11::finestreVolanti(c_.c, c_.schermo->root)) {
        if (!clienti.count(w.id & ~maschera) &&
            !x11::diApplicazione(w, f.applicazione->processo, f.applicazione->classe))
          continue;
        auto p = posto(w.id);
        if (!p) continue;
        const int a0 = std::max<int>(p->area.x, x0), b0 = std::max<int>(p->area.y, y0);
        const int a1 = std::min<int>(p->area.x + p->area.w, x1), b1 = std::min<int>(p->area.y + p->area.h, y1);
        if (a1 <= a0 || b1 <= b0) continue;
        p->area = {std::int16_t(a0), std::int16_t(b0), std::uint16_t(a1 - a0), std::uint16_t(b1 - b0)};
        finestre.push_back(*p);
      }
      *parti = std::move(finestre);
    }
    return Rettangolo{std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0), std::uint16_t(y1 - y0)};
  }

  // A window's place on the root window, its area clipped to the screen.
  std::optional<Posto> posto(std::uint32_t finestra) {
    const int sw = c_.schermo->width_in_pixels, sh = c_.schermo->height_in_pixels;
    auto g = x11::Risposta<xcb_get_geometry_reply_t>(
        xcb_get_geometry_reply(c_.c, xcb_get_geometry(c_.c, finestra), nullptr));
    if (!g) return std::nullopt;
    auto t = x11::Risposta<xcb_translate_coordinates_reply_t>(xcb_translate_coordinates_reply(
        c_.c, xcb_translate_coordinates(c_.c, finestra, c_.schermo->root, 0, 0), nullptr));
    if (!t) return std::nullopt;
    int x0 = std::max<int>(t->dst_x, 0), y0 = std::max<int>(t->dst_y, 0);
    int x1 = std::min<int>(t->dst_x + g->width, sw), y1 = std::min<int>(t->dst_y + g->height, sh);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Posto{finestra,        {std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0), std::uint16_t(y1 - y0)},
                 t->dst_x,        t->dst_y,
                 g->border_width, g->depth};
  }

  // The windows grabbed now keep their contents off screen (the server still
  // shows them as before); those no longer grabbed go back to normal.
  void reindirizzaSolo(const std::vector<Posto>& parti, const std::vector<FiltroSchermo::Area>& lasciate) {
    std::set<xcb_window_t> ora;
    for (const auto& p : parti) ora.insert(p.id);
    for (auto it = reindirizzate_.begin(); it != reindirizzate_.end();) {
      if (ora.count(it->first)) {
        ++it;
        continue;
      }
      xcb_composite_unredirect_window(c_.c, it->first, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      xcb_damage_destroy(c_.c, it->second.danno);
      const std::uint32_t nessuno = 0;
      xcb_change_window_attributes(c_.c, it->first, XCB_CW_EVENT_MASK, &nessuno);
      it = reindirizzate_.erase(it);
    }
    for (auto w : ora)
      if (!reindirizzate_.count(w)) reindirizza(w, lasciate);
  }

  // A window's new pixmap starts as a copy of the screen where the window is: its
  // covered parts show what covers it until it draws them again, which a program
  // may never do; so do the parts where a window of ours lay until just now
  // (`lasciate`) until it has drawn them again. Those parts stay black until
  // Damage says the window drew there; the window is asked to draw them (an
  // exposure) at once. The server is held meanwhile, so that nothing moves
  // between the look and the redirection.
  void reindirizza(xcb_window_t w, const std::vector<FiltroSchermo::Area>& lasciate) {
    xcb_grab_server(c_.c);
    auto ignote = nonVisibili(w, lasciate);
    Tracciata t;
    t.danno = xcb_generate_id(c_.c);
    xcb_damage_create(c_.c, t.danno, w, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    // Its first report is all the screen shows of the window now, what a window
    // just gone from over it left there included: the window drew none of it.
    // The report goes (below, once in) and so does the region, so that the
    // window's drawing anywhere is reported.
    const auto svuotato = xcb_damage_subtract(c_.c, t.danno, XCB_NONE, XCB_NONE).sequence;
    // Mapping it again or a new size gives it a new pixmap, copied from the screen again.
    const std::uint32_t struttura = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_.c, w, XCB_CW_EVENT_MASK, &struttura);
    const bool fatto =
        ignote && !x11::Risposta<xcb_generic_error_t>(xcb_request_check(
                      c_.c, xcb_composite_redirect_window_checked(c_.c, w, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    // That report is in by this answer. What the redirection reports stays: the
    // window's own background, painted where it was covered.
    while (auto* e = xcb_poll_for_event(c_.c)) eventi_.emplace_back(e);
    std::erase_if(eventi_, [&](const auto& e) {
      return std::uint8_t(e->response_type & 0x7f) == std::uint8_t(primoDanno_ + XCB_DAMAGE_NOTIFY) &&
             reinterpret_cast<const xcb_damage_notify_event_t*>(e.get())->damage == t.danno &&
             primaDi(e->sequence, svuotato);
    });
    if (fatto) {
      t.larghezza = ignote->second.first;
      t.altezza = ignote->second.second;
      t.ignote = std::move(ignote->first);
      for (const auto& z : t.ignote)
        xcb_clear_area(c_.c, 1, w, std::int16_t(z.x0), std::int16_t(z.y0), std::uint16_t(z.x1 - z.x0),
                       std::uint16_t(z.y1 - z.y0));
      reindirizzate_.emplace(w, std::move(t));
    } else {
      xcb_damage_destroy(c_.c, t.danno);  // gone meanwhile: its grab finds nothing
    }
    xcb_ungrab_server(c_.c);
    xcb_flush(c_.c);
  }

  // The parts of a window (in its own coordinates) the screen does not show now:
  // under windows stacked above it or one of its ancestors, outside its
  // ancestors or the screen, where a window of ours lay until just now; all of
  // it when it is not shown. With its size; none when the window is gone.
  std::optional<std::pair<std::vector<Zona>, std::pair<std::uint16_t, std::uint16_t>>> nonVisibili(
      xcb_window_t w, const std::vector<FiltroSchermo::Area>& lasciate) {
    auto g = x11::Risposta<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c_.c, xcb_get_geometry(c_.c, w), nullptr));
    auto t = x11::Risposta<xcb_translate_coordinates_reply_t>(
        xcb_translate_coordinates_reply(c_.c, xcb_translate_coordinates(c_.c, w, c_.schermo->root, 0, 0), nullptr));
    auto a = x11::Risposta<xcb_get_window_attributes_reply_t>(
        xcb_get_window_attributes_reply(c_.c, xcb_get_window_attributes(c_.c, w), nullptr));
    if (!g || !t || !a) return std::nullopt;
    const Zona tutta{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
    std::vector<Zona> visibili;
    if (a->map_state == XCB_MAP_STATE_VIEWABLE)
      visibili.push_back(intersezione(tutta, {0, 0, c_.schermo->width_in_pixels, c_.schermo->height_in_pixels}));
    for (xcb_window_t livello = w; !visibili.empty();) {
      auto albero =
          x11::Risposta<xcb_query_tree_reply_t>(xcb_query_tree_reply(c_.c, xcb_query_tree(c_.c, livello), nullptr));
      if (!albero || !albero->parent) break;
      const xcb_window_t genitore = albero->parent;
      auto fratelli =
          x11::Risposta<xcb_query_tree_reply_t>(xcb_query_tree_reply(c_.c, xcb_query_tree(c_.c, genitore), nullptr));
      auto origine = x11::Risposta<xcb_translate_coordinates_reply_t>(xcb_translate_coordinates_reply(
          c_.c, xcb_translate_coordinates(c_.c, genitore, c_.schermo->root, 0, 0), nullptr));
      if (!fratelli || !origine) break;
      const auto* figli = xcb_query_tree_children(fratelli.get());
      const int n = xcb_query_tree_children_length(fratelli.get());
      const int qui = int(std::find(figli, figli + n, livello) - figli);
      struct Domande {
        xcb_get_window_attributes_cookie_t attributi;
        xcb_get_geometry_cookie_t geometria;
      };
      std::vector<Domande> sopra;
      for (int i = qui + 1; i < n; ++i)
        sopra.push_back({xcb_get_window_attributes(c_.c, figli[i]), xcb_get_geometry(c_.c, figli[i])});
      for (const auto& d : sopra) {
        auto sa = x11::Risposta<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(c_.c, d.attributi, nullptr));
        auto sg = x11::Risposta<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c_.c, d.geometria, nullptr));
        if (!sa || !sg || sa->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const int x = origine->dst_x + sg->x, y = origine->dst_y + sg->y;
        togli(visibili, {x, y, x + sg->width + 2 * sg->border_width, y + sg->height + 2 * sg->border_width});
      }
      if (genitore == c_.schermo->root) break;
      auto gg = x11::Risposta<xcb_get_geometry_reply_t>(
          xcb_get_geometry_reply(c_.c, xcb_get_geometry(c_.c, genitore), nullptr));
      if (!gg) break;
      const Zona dentro{origine->dst_x, origine->dst_y, origine->dst_x + gg->width, origine->dst_y + gg->height};
      for (auto& z : visibili) z = intersezione(z, dentro);
      std::erase_if(visibili, [](const Zona& z) { return z.vuota(); });
      livello = genitore;
    }
    for (const auto& l : lasciate) togli(visibili, {l.x, l.y, l.x + l.larghezza, l.y + l.altezza});
    std::vector<Zona> ignote{tutta};
    for (const auto& z : visibili) togli(ignote, z);
    for (auto& z : ignote) z = {z.x0 - tutta.x0, z.y0 - tutta.y0, z.x1 - tutta.x0, z.y1 - tutta.y0};
    return std::make_pair(std::move(ignote), std::make_pair(g->width, g->height));
  }

  // What the server reported before request `richiesta` (all it reported,
  // without one): the parts the windows drew since (Damage), a window mapped
  // again or resized (all of it to be drawn again). Later events wait: they may
  // tell of drawing done after the pixels just read.
  void leggiEventi(std::optional<unsigned int> richiesta) {
    while (auto* e = xcb_poll_for_event(c_.c)) eventi_.emplace_back(e);
    while (!eventi_.empty() && (!richiesta || primaDi(eventi_.front()->sequence, *richiesta))) {
      const auto* e = eventi_.front().get();
      const auto tipo = std::uint8_t(e->response_type & 0x7f);
      if (tipo == std::uint8_t(primoDanno_ + XCB_DAMAGE_NOTIFY)) {
        const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
        if (auto it = reindirizzate_.find(d->drawable); it != reindirizzate_.end())
          togli(it->second.ignote, {d->area.x, d->area.y, d->area.x + d->area.width, d->area.y + d->area.height});
      } else if (tipo == XCB_MAP_NOTIFY) {
        const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(e);
        if (auto it = reindirizzate_.find(m->window); it != reindirizzate_.end())
          it->second.ignote = {{0, 0, it->second.larghezza, it->second.altezza}};
      } else if (tipo == XCB_CONFIGURE_NOTIFY) {
        const auto* m = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        if (auto it = reindirizzate_.find(m->window);
            it != reindirizzate_.end() && (m->width != it->second.larghezza || m->height != it->second.altezza)) {
          it->second.larghezza = m->width;
          it->second.altezza = m->height;
          it->second.ignote = {{0, 0, m->width, m->height}};
        }
      } else if (tipo == XCB_DESTROY_NOTIFY) {
        // Its redirection and its Damage went with it.
        reindirizzate_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
      }
      eventi_.pop_front();
    }
  }

  // Bottom to top, as the root window stacks them (a window under a manager by its frame).
  void ordinaDalBasso(std::vector<Posto>& parti) {
    if (parti.size() < 2) return;
    auto figli = [this](xcb_window_t w, xcb_window_t* genitore) {
      std::vector<xcb_window_t> v;
      auto r = x11::Risposta<xcb_query_tree_reply_t>(xcb_query_tree_reply(c_.c, xcb_query_tree(c_.c, w), nullptr));
      if (!r) return v;
      if (genitore) *genitore = r->parent;
      auto* p = xcb_query_tree_children(r.get());
      v.assign(p, p + xcb_query_tree_children_length(r.get()));
      return v;
    };
    std::map<xcb_window_t, std::size_t> ordine;
    const auto radice = figli(c_.schermo->root, nullptr);
    for (std::size_t i = 0; i < radice.size(); ++i) ordine[radice[i]] = i;
    std::map<xcb_window_t, std::size_t> posizione;
    for (const auto& p : parti) {
      xcb_window_t w = p.id;
      for (int salti = 0; salti < 8 && !ordine.count(w); ++salti) {
        xcb_window_t genitore = 0;
        figli(w, &genitore);
        if (!genitore || genitore == w) break;
        w = genitore;
      }
      posizione[p.id] = ordine.count(w) ? ordine[w] : 0;
    }
    std::stable_sort(parti.begin(), parti.end(),
                     [&](const Posto& a, const Posto& b) { return posizione[a.id] < posizione[b.id]; });
  }

  // The window's own pixels over its part of the box. A window the server does
  // not show now (unmapped) stays black.
  void copiaPropria(const Posto& p, const Rettangolo& box, std::vector<std::uint8_t>& pixel) {
    const std::size_t passo = std::size_t(box.w) * 4;
    auto* inizio = pixel.data() + std::size_t(p.area.y - box.y) * passo + std::size_t(p.area.x - box.x) * 4;
    if (!a32Bit_.count(p.profondita)) {
      // Pixels of another size: what the screen shows there, as without Composite.
      leggi(c_.schermo->root, p.area.x, p.area.y, p.area.w, p.area.h, inizio, passo);
      return;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c_.c);
    const auto nome = xcb_composite_name_window_pixmap_checked(c_.c, p.id, pixmap);
    if (x11::Risposta<xcb_generic_error_t>(xcb_request_check(c_.c, nome))) return;
    // The pixmap holds the window with its border.
    const bool letta =
        leggi(pixmap, p.area.x - p.x + p.bordo, p.area.y - p.y + p.bordo, p.area.w, p.area.h, inizio, passo);
    xcb_free_pixmap(c_.c, pixmap);
    if (!letta) return;
    // Its parts not drawn before the pixels were read still hold what covered it: black.
    leggiEventi(nome.sequence);
    auto it = reindirizzate_.find(p.id);
    if (it == reindirizzate_.end()) return;
    const Zona qui{p.area.x, p.area.y, p.area.x + p.area.w, p.area.y + p.area.h};
    for (const auto& z : it->second.ignote) {
      const auto n = intersezione({z.x0 + p.x, z.y0 + p.y, z.x1 + p.x, z.y1 + p.y}, qui);
      if (n.vuota()) continue;
      for (int y = n.y0; y < n.y1; ++y)
        std::memset(pixel.data() + std::size_t(y - box.y) * passo + std::size_t(n.x0 - box.x) * 4, 0,
                    std::size_t(n.x1 - n.x0) * 4);
    }
  }

  // After a grab, what was reported counts for the next one; and Damage reports
  // again from here on every part a window draws, also where it drew before (a
  // pixmap made again after the window was mapped again must be seen drawn anew).
  void azzeraDanni() {
    leggiEventi(std::nullopt);
    for (const auto& [w, t] : reindirizzate_) xcb_damage_subtract(c_.c, t.danno, XCB_NONE, XCB_NONE);
    xcb_flush(c_.c);
  }

  // w × h pixels of a drawable from (x, y), 32 bits each, into rows `passo` bytes apart.
  bool leggi(xcb_drawable_t d, int x, int y, int w, int h, std::uint8_t* destinazione, std::size_t passo) {
    const std::size_t riga = std::size_t(w) * 4, byte = riga * std::size_t(h);
    const std::uint8_t* sorgente = nullptr;
    x11::Risposta<xcb_get_image_reply_t> semplice;
    if (shm_ && preparaMemoria(byte)) {
      auto risposta = x11::Risposta<xcb_shm_get_image_reply_t>(
          xcb_shm_get_image_reply(c_.c,
                                  xcb_shm_get_image(c_.c, d, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
                                                    std::uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
                                  nullptr));
      if (!risposta) return false;
      sorgente = memoria_;
    } else {
      semplice.reset(xcb_get_image_reply(c_.c,
                                         xcb_get_image(c_.c, XCB_IMAGE_FORMAT_Z_PIXMAP, d, std::int16_t(x),
                                                       std::int16_t(y), std::uint16_t(w), std::uint16_t(h), ~0u),
                                         nullptr));
      if (!semplice || std::size_t(xcb_get_image_data_length(semplice.get())) < byte) return false;
      sorgente = xcb_get_image_data(semplice.get());
    }
    if (passo == riga) {
      std::memcpy(destinazione, sorgente, byte);
    } else {
      for (int i = 0; i < h; ++i)
        std::memcpy(destinazione + std::size_t(i) * passo, sorgente + std::size_t(i) * riga, riga);
    }
    return true;
  }

  // Other programs' windows and the desktop between an application's windows
  // are not what the user chose to show: black.
  static void oscuraFuori(std::vector<std::uint8_t>& pixel, const Rettangolo& box, const std::vector<Posto>& parti) {
    std::vector<std::pair<int, int>> tratti;
    for (int y = 0; y < box.h; ++y) {
      tratti.clear();
      for (const auto& p : parti) {
        const int py = p.area.y - box.y, px = p.area.x - box.x;
        if (y >= py && y < py + p.area.h) tratti.emplace_back(px, px + p.area.w);
      }
      std::sort(tratti.begin(), tratti.end());
      auto* riga = pixel.data() + std::size_t(y) * box.w * 4;
      int x = 0;
      for (auto [da, a] : tratti) {
        if (da > x) std::memset(riga + std::size_t(x) * 4, 0, std::size_t(da - x) * 4);
        x = std::max(x, a);
      }
      if (x < box.w) std::memset(riga + std::size_t(x) * 4, 0, std::size_t(box.w - x) * 4);
    }
  }

  bool preparaMemoria(std::size_t byte) {
    if (memoria_ && dimensione_ >= byte) return true;
    staccaMemoria();
    int id = shmget(IPC_PRIVATE, byte, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* p = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);  // gone once both sides detach
    if (p == reinterpret_cast<void*>(-1)) return false;
    seg_ = xcb_generate_id(c_.c);
    if (auto e = x11::Risposta<xcb_generic_error_t>(
            xcb_request_check(c_.c, xcb_shm_attach_checked(c_.c, seg_, std::uint32_t(id), 0)))) {
      shmdt(p);
      shm_ = false;  // a remote server: plain grabs from now on
      return false;
    }
    memoria_ = static_cast<std::uint8_t*>(p);
    dimensione_ = byte;
    return true;
  }

  void staccaMemoria() {
    if (!memoria_) return;
    xcb_shm_detach(c_.c, seg_);
    xcb_flush(c_.c);
    shmdt(memoria_);
    memoria_ = nullptr;
    dimensione_ = 0;
  }

  x11::Connessione c_;
  bool shm_ = false;
  bool composito_ = false;
  std::set<std::uint8_t> a32Bit_;
  // A redirected window: its Damage, its size, and the parts (in its own
  // coordinates) it has not drawn since its pixmap was made.
  struct Tracciata {
    xcb_damage_damage_t danno = 0;
    int larghezza = 0, altezza = 0;
    std::vector<Zona> ignote;
  };
  std::map<xcb_window_t, Tracciata> reindirizzate_;
  std::deque<x11::Risposta<xcb_generic_event_t>> eventi_;
  std::uint8_t primoDanno_ = 0;
  xcb_shm_seg_t seg_ = 0;
  std::uint8_t* memoria_ = nullptr;
  std::size_t dimensione_ = 0;
};

}  // namespace

std::unique_ptr<CatturaSchermo> creaCatturaSchermoX11(std::optional<std::string> display) {
  const char* nome = display ? display->c_str() : std::getenv("DISPLAY");
  if (!nome || !*nome)
    throw ErroreSchermo("La registrazione dello schermo non è disponibile: serve una sessione X11 (o XWayland).");
  auto c = x11::connetti(nome);
  if (!c) throw ErroreSchermo("La registrazione dello schermo non è disponibile: il display X non risponde.");
  if (c->schermo->root_depth != 24 && c->schermo->root_depth != 32) {
    xcb_disconnect(c->c);
    throw ErroreSchermo("La registrazione dello schermo non è disponibile: profondità del display non gestita.");
  }
  return std::make_unique<CatturaSchermoX11>(*c);
}

bool finestreProprieX11(std::optional<std::string> display) {
  const char* nome = display ? display->c_str() : std::getenv("DISPLAY");
  if (!nome || !*nome) return false;
  auto c = x11::connetti(nome);
  if (!c) return false;
  const bool si = conComposite(c->c);
  xcb_disconnect(c->c);
  return si;
}

std::optional<FiltroSchermo::Area> areaConCorniceX11(std::uint32_t finestra, std::optional<std::string> display) {
  const char* nome = display ? display->c_str() : std::getenv("DISPLAY");
  if (!nome || !*nome || !finestra) return std::nullopt;
  auto conn = x11::connetti(nome);
  if (!conn) return std::nullopt;
  auto* c = conn->c;
  struct Chiudi {
    xcb_connection_t* c;
    ~Chiudi() { xcb_disconnect(c); }
  } chiudi{c};
  // Up to the root's child: the manager's frame, when there is one.
  xcb_window_t w = finestra;
  for (int salti = 0; salti < 16; ++salti) {
    auto albero = x11::Risposta<xcb_query_tree_reply_t>(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!albero) return std::nullopt;
    if (!albero->parent || albero->parent == albero->root) break;
    w = albero->parent;
  }
  auto a = x11::Risposta<xcb_get_window_attributes_reply_t>(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  auto g = x11::Risposta<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
  if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  return FiltroSchermo::Area{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
}

}  // namespace piattaforma
