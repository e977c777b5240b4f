#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Piattaforma/Registrazione/CatturaSchermo.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"
#include "Piattaforma/X11/ElencoFinestre.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma {

namespace {

class CatturaSchermoX11 : public CatturaSchermo {
 public:
  explicit CatturaSchermoX11(x11::Connessione c) : c_(c) {
    auto v = x11::Risposta<xcb_shm_query_version_reply_t>(
        xcb_shm_query_version_reply(c_.c, xcb_shm_query_version(c_.c), nullptr));
    shm_ = v != nullptr;
  }
  ~CatturaSchermoX11() override {
    staccaMemoria();
    xcb_disconnect(c_.c);
  }

  ContenutoSchermo contenuto(const FiltroSchermo& f) override {
    auto r = area(f);
    if (!r && f.applicazione) throw ErroreSchermo("L'applicazione da registrare non ha più finestre sullo schermo.");
    if (!r) throw ErroreSchermo("La finestra da registrare non c'è più.");
    return {double(r->w), double(r->h), 1};
  }

  std::optional<ImmagineSchermo> cattura(const FiltroSchermo& f) override {
    std::vector<Rettangolo> parti;
    auto r = area(f, &parti);
    if (!r || r->w <= 0 || r->h <= 0) return std::nullopt;
    const std::size_t byte = std::size_t(r->w) * std::size_t(r->h) * 4;
    auto pixel = std::make_shared<std::vector<std::uint8_t>>(byte);
    const bool condivisa = shm_ && preparaMemoria(byte);
    const auto ospite = tempoOspite();  // read just before the server copies the pixels
    if (condivisa) {
      auto risposta = x11::Risposta<xcb_shm_get_image_reply_t>(xcb_shm_get_image_reply(
          c_.c,
          xcb_shm_get_image(c_.c, c_.schermo->root, r->x, r->y, r->w, r->h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
          nullptr));
      if (!risposta) return std::nullopt;
      std::memcpy(pixel->data(), memoria_, byte);
    } else {
      auto risposta = x11::Risposta<xcb_get_image_reply_t>(xcb_get_image_reply(
          c_.c, xcb_get_image(c_.c, XCB_IMAGE_FORMAT_Z_PIXMAP, c_.schermo->root, r->x, r->y, r->w, r->h, ~0u),
          nullptr));
      if (!risposta || std::size_t(xcb_get_image_data_length(risposta.get())) < byte) return std::nullopt;
      std::memcpy(pixel->data(), xcb_get_image_data(risposta.get()), byte);
    }
    if (f.applicazione) oscuraFuori(*pixel, *r, parti);
    return ImmagineSchermo{std::move(pixel), r->w, r->h, ospite};
  }

 private:
  struct Rettangolo {
    std::int16_t x, y;
    std::uint16_t w, h;
  };

  // The content's area on the root window, clipped to the screen. For an
  // application, the box around its windows now; `parti` gets each window's
  // area inside that box.
  std::optional<Rettangolo> area(const FiltroSchermo& f, std::vector<Rettangolo>* parti = nullptr) {
    if (xcb_connection_has_error(c_.c)) return std::nullopt;
    const int sw = c_.schermo->width_in_pixels, sh = c_.schermo->height_in_pixels;
    if (!f.applicazione) {
      if (f.finestra == 0) return Rettangolo{0, 0, std::uint16_t(sw), std::uint16_t(sh)};
      return rettangolo(f.finestra);
    }
    std::vector<Rettangolo> finestre;
    for (const auto& w : x11::finestreElencate(c_.c, c_.schermo->root))
      if (x11::diApplicazione(w, f.applicazione->processo, f.applicazione->classe))
        if (auto r = rettangolo(w.id)) finestre.push_back(*r);
    if (finestre.empty()) return std::nullopt;
    int x0 = sw, y0 = sh, x1 = 0, y1 = 0;
    for (const auto& r : finestre) {
      x0 = std::min<int>(x0, r.x), y0 = std::min<int>(y0, r.y);
      x1 = std::max<int>(x1, r.x + r.w), y1 = std::max<int>(y1, r.y + r.h);
    }
    if (parti)
      for (auto r : finestre) parti->push_back({std::int16_t(r.x - x0), std::int16_t(r.y - y0), r.w, r.h});
    return Rettangolo{std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0), std::uint16_t(y1 - y0)};
  }

  // A window's area on the root window, clipped to the screen.
  std::optional<Rettangolo> rettangolo(std::uint32_t finestra) {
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
    return Rettangolo{std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0), std::uint16_t(y1 - y0)};
  }

  // Other programs' windows and the desktop between an application's windows
  // are not what the user chose to show: black.
  static void oscuraFuori(std::vector<std::uint8_t>& pixel, const Rettangolo& box, const std::vector<Rettangolo>& parti) {
    std::vector<std::pair<int, int>> tratti;
    for (int y = 0; y < box.h; ++y) {
      tratti.clear();
      for (const auto& p : parti)
        if (y >= p.y && y < p.y + p.h) tratti.emplace_back(p.x, p.x + p.w);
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

}  // namespace piattaforma
