#include "Piattaforma/X11/ElencoFinestre.hpp"

#include <algorithm>
#include <cstring>

#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma::x11 {

namespace {

xcb_atom_t atomoFinestre(xcb_connection_t* c, const char* nome) {
  Risposta<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr));
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> listaFinestre(xcb_connection_t* c, xcb_window_t w, xcb_atom_t nome, xcb_atom_t tipo) {
  Risposta<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, nome, tipo, 0, 4096), nullptr));
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  return {v, v + xcb_get_property_value_length(r.get()) / 4};
}

struct Chiusa {
  Connessione c;
  ~Chiusa() { xcb_disconnect(c.c); }
};

// The atoms both lists read, asked for before the first answer is read.
struct AtomiElenco {
  xcb_atom_t utf8, nomeNet, pid, clienti;
};

AtomiElenco atomiElenco(xcb_connection_t* c) {
  const char* nomi[] = {"UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID", "_NET_CLIENT_LIST"};
  xcb_intern_atom_cookie_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nomi[i])), nomi[i]);
  xcb_atom_t atomi[4];
  for (int i = 0; i < 4; ++i) {
    Risposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, k[i], nullptr));
    atomi[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return {atomi[0], atomi[1], atomi[2], atomi[3]};
}

// The windows among `finestre` shown now, with their titles, process and class;
// `conTitolo` keeps only those with a title. Every question asked before the
// first answer is read: one round trip.
std::vector<FinestraElencata> descrivi(xcb_connection_t* c, const AtomiElenco& atomi,
                                       const std::vector<std::uint32_t>& finestre, bool conTitolo) {
  struct Domande {
    xcb_get_window_attributes_cookie_t attributi;
    xcb_get_property_cookie_t nomeNet, nome, processo, classe;
  };
  std::vector<Domande> domande;
  domande.reserve(finestre.size());
  for (auto w : finestre)
    domande.push_back({xcb_get_window_attributes(c, w), xcb_get_property(c, 0, w, atomi.nomeNet, atomi.utf8, 0, 1024),
                       xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024),
                       xcb_get_property(c, 0, w, atomi.pid, XCB_ATOM_CARDINAL, 0, 1),
                       xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256)});
  auto testo = [c](xcb_get_property_cookie_t k) -> std::string {
    Risposta<xcb_get_property_reply_t> r(xcb_get_property_reply(c, k, nullptr));
    if (!r || r->format != 8 || xcb_get_property_value_length(r.get()) <= 0) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       std::size_t(xcb_get_property_value_length(r.get())));
  };
  std::vector<FinestraElencata> elenco;
  for (std::size_t i = 0; i < finestre.size(); ++i) {
    Risposta<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, domande[i].attributi, nullptr));
    auto titolo = testo(domande[i].nomeNet);
    auto vecchio = testo(domande[i].nome);
    Risposta<xcb_get_property_reply_t> p(xcb_get_property_reply(c, domande[i].processo, nullptr));
    // WM_CLASS holds the instance and the class, each ended by a NUL.
    const auto classi = testo(domande[i].classe);
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (titolo.empty()) titolo = vecchio;
    if (titolo.empty() && conTitolo) continue;
    FinestraElencata f{finestre[i], titolo, 0, {}};
    if (p && p->format == 32 && xcb_get_property_value_length(p.get()) >= 4)
      f.processo = *static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()));
    const std::string istanza(classi.c_str());
    if (istanza.size() < classi.size()) f.classe = std::string(classi.c_str() + istanza.size() + 1);
    if (f.classe.empty()) f.classe = istanza;
    elenco.push_back(std::move(f));
  }
  return elenco;
}

}  // namespace

std::vector<FinestraElencata> finestreElencate(xcb_connection_t* c, xcb_window_t radice) {
  const auto atomi = atomiElenco(c);
  return descrivi(c, atomi, listaFinestre(c, radice, atomi.clienti, XCB_ATOM_WINDOW), true);
}

std::vector<FinestraElencata> finestreVolanti(xcb_connection_t* c, xcb_window_t radice) {
  const auto atomi = atomiElenco(c);
  auto elencate = listaFinestre(c, radice, atomi.clienti, XCB_ATOM_WINDOW);
  std::sort(elencate.begin(), elencate.end());
  Risposta<xcb_query_tree_reply_t> albero(xcb_query_tree_reply(c, xcb_query_tree(c, radice), nullptr));
  if (!albero) return {};
  const auto* figli = xcb_query_tree_children(albero.get());
  const int n = xcb_query_tree_children_length(albero.get());
  std::vector<xcb_get_window_attributes_cookie_t> domande;
  domande.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) domande.push_back(xcb_get_window_attributes(c, figli[i]));
  std::vector<std::uint32_t> volanti;
  for (int i = 0; i < n; ++i) {
    Risposta<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, domande[std::size_t(i)], nullptr));
    if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE &&
        !std::binary_search(elencate.begin(), elencate.end(), figli[i]))
      volanti.push_back(figli[i]);
  }
  return descrivi(c, atomi, volanti, false);
}

std::vector<FinestraElencata> finestreElencate(const char* display) {
  auto conn = connetti(display);
  if (!conn) return {};
  Chiusa chiusa{*conn};
  return finestreElencate(conn->c, conn->schermo->root);
}

bool diApplicazione(const FinestraElencata& f, std::uint32_t processo, const std::string& classe) {
  if (processo != 0) return f.processo == processo;
  return f.processo == 0 && !classe.empty() && f.classe == classe;
}

std::vector<ApplicazioneElencata> applicazioniElencate(const std::vector<FinestraElencata>& finestre) {
  std::vector<ApplicazioneElencata> app;
  for (const auto& f : finestre) {
    if (f.processo == 0 && f.classe.empty()) continue;
    auto it = std::find_if(app.begin(), app.end(), [&](const ApplicazioneElencata& a) {
      return diApplicazione(f, a.processo, a.classe);
    });
    if (it == app.end()) {
      app.push_back({f.processo, f.classe, f.classe.empty() ? f.titolo : f.classe, {}});
      it = std::prev(app.end());
    }
    it->finestre.push_back(f.id);
  }
  return app;
}

bool sopraEOvunque(std::uint32_t finestra, const char* display) {
  auto conn = connetti(display);
  if (!conn) return false;
  Chiusa chiusa{*conn};
  auto* c = conn->c;
  const auto stato = atomoFinestre(c, "_NET_WM_STATE");
  const xcb_atom_t voluti[] = {atomoFinestre(c, "_NET_WM_STATE_ABOVE"), atomoFinestre(c, "_NET_WM_STATE_STICKY")};
  // Unmapped: the property is what the manager reads at map time.
  auto presenti = listaFinestre(c, finestra, stato, XCB_ATOM_ATOM);
  for (auto a : voluti)
    if (std::find(presenti.begin(), presenti.end(), a) == presenti.end()) presenti.push_back(a);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, finestra, stato, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(presenti.size()), presenti.data());
  // Mapped: the manager takes requests as client messages (1 = add).
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = finestra;
  m.type = stato;
  m.data.data32[0] = 1;
  m.data.data32[1] = voluti[0];
  m.data.data32[2] = voluti[1];
  m.data.data32[3] = 1;  // a normal application
  xcb_send_event(c, 0, conn->schermo->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  // Workspace 0xFFFFFFFF: every workspace, for managers that read the desktop instead.
  const std::uint32_t tutti = 0xFFFFFFFF;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, finestra, atomoFinestre(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                      &tutti);
  xcb_flush(c);
  std::free(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: the requests reached the server
  return true;
}

std::uint32_t finestraAttiva(const char* display) {
  auto conn = connetti(display);
  if (!conn) return 0;
  Chiusa chiusa{*conn};
  auto v = listaFinestre(conn->c, conn->schermo->root, atomoFinestre(conn->c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  return v.empty() ? 0 : v.front();
}

bool attivaFinestra(std::uint32_t finestra, const char* display) {
  auto conn = connetti(display);
  if (!conn || !finestra) return false;
  Chiusa chiusa{*conn};
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = finestra;
  m.type = atomoFinestre(conn->c, "_NET_ACTIVE_WINDOW");
  m.data.data32[0] = 2;  // a pager: the user's own choice, never refused as focus stealing
  m.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(conn->c, 0, conn->schermo->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  std::free(xcb_get_input_focus_reply(conn->c, xcb_get_input_focus(conn->c), nullptr));
  return true;
}

std::vector<std::string> statiFinestra(std::uint32_t finestra, const char* display) {
  auto conn = connetti(display);
  if (!conn) return {};
  Chiusa chiusa{*conn};
  std::vector<std::string> nomi;
  for (auto a : listaFinestre(conn->c, finestra, atomoFinestre(conn->c, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
    Risposta<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(conn->c, xcb_get_atom_name(conn->c, a), nullptr));
    if (n) nomi.emplace_back(xcb_get_atom_name_name(n.get()), std::size_t(xcb_get_atom_name_name_length(n.get())));
  }
  return nomi;
}

}  // namespace piattaforma::x11
