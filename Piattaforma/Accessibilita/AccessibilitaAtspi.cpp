// AT-SPI 2 backend. libatspi is not thread-safe and delivers its events only while
// its GLib context is iterated, so every call and every event runs on one thread
// of ours whose idle wait is that context's iteration. AT-SPI has no query for the
// focused element: it is followed from the focus events since creation, and an
// application's focused element is otherwise searched in its active window (what
// the search finds stands as the focus until the next focus event). A focus whose
// application has left the bus is dropped and searched again.
// AT-SPI counts offsets in code points; they become UTF-16 units here, over the
// field's text read once per element handed out.
// libatspi opens a private connection to every application that offers one and
// gives it to the process-default GLib context. No other thread may dispatch that
// context (it would take the replies a call here waits for, and touch libatspi
// from two threads): the application's main loop is started without GLib. A read
// that times out is a failed read, never taken for a password field's.
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Fondamenta/Asincrono/FiloConAttesa.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "Piattaforma/Accessibilita/OffsetTesto.hpp"

namespace piattaforma {

namespace {

fondamenta::Registro& registroAccessibilitaAtspi() {
  static fondamenta::Registro r("accessibilita");
  return r;
}

template <class T>
struct SenzaRif {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using Rif = std::unique_ptr<T, SenzaRif<T>>;

struct Errore {
  GError* e = nullptr;
  ~Errore() {
    if (e) g_error_free(e);
  }
  GError** operator&() { return &e; }
  explicit operator bool() const { return e != nullptr; }
};

// atspi_init subscribes the process to every application's state, children and
// property changes, for a cache of their values that libatspi consults only under
// its own main loop, which never runs here: every read asks the application. Each
// such event still leaves behind, for as long as its application runs, an object
// for the element it names, and a toolkit that builds and drops elements (a list
// filled again, a menu made anew) names new ones all the time: the process grew
// by tens of kilobytes per dictation, without end. Only what our listeners ask for
// (the focus, and a watched field's selection) is to reach this process.
void togliEventiDellaCacheAtspi() {
  DBusConnection* bus = atspi_get_a11y_bus();
  if (!bus) return;
  for (const char* membro : {"StateChanged", "ChildrenChanged", "PropertyChange"}) {
    const std::string regola =
        std::string("type='signal',interface='org.a11y.atspi.Event.Object',member='") + membro + "'";
    DBusError e;
    dbus_error_init(&e);
    dbus_bus_remove_match(bus, regola.c_str(), &e);
    if (dbus_error_is_set(&e)) {
      registroAccessibilitaAtspi().debug("accessibilità: regola {} non tolta: {}", membro, e.message);
      dbus_error_free(&e);
    }
  }
}

std::optional<std::string> prendiStringa(gchar* s) {
  if (!s) return std::nullopt;
  std::string r(s);
  g_free(s);
  return r;
}

bool eFinestra(AtspiRole r) {
  return r == ATSPI_ROLE_FRAME || r == ATSPI_ROLE_WINDOW || r == ATSPI_ROLE_DIALOG || r == ATSPI_ROLE_ALERT ||
         r == ATSPI_ROLE_FILE_CHOOSER;
}

bool haStato(AtspiAccessible* a, AtspiStateType s) {
  Rif<AtspiStateSet> stati(atspi_accessible_get_state_set(a));
  return stati && atspi_state_set_contains(stati.get(), s);
}

// The system's role names for AT-SPI roles; anything unlisted is a group.
std::string nomeRuolo(AtspiRole r, AtspiAccessible* a) {
  switch (r) {
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_EDITBAR: return "AXTextField";
    case ATSPI_ROLE_TEXT: return haStato(a, ATSPI_STATE_SINGLE_LINE) ? "AXTextField" : "AXTextArea";
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_DOCUMENT_TEXT: return "AXTextArea";
    case ATSPI_ROLE_COMBO_BOX: return "AXComboBox";
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME: return "AXWebArea";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER: return "AXWindow";
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    case ATSPI_ROLE_INVALID:
    case ATSPI_ROLE_UNKNOWN: return "AXUnknown";
    case ATSPI_ROLE_SLIDER: return "AXSlider";
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_TOGGLE_BUTTON: return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_PAGE_TAB: return "AXRadioButton";
    case ATSPI_ROLE_PUSH_BUTTON: return "AXButton";
    case ATSPI_ROLE_PUSH_BUTTON_MENU: return "AXMenuButton";
    case ATSPI_ROLE_SPIN_BUTTON: return "AXIncrementor";
    case ATSPI_ROLE_SCROLL_BAR: return "AXScrollBar";
    case ATSPI_ROLE_COLOR_CHOOSER: return "AXColorWell";
    case ATSPI_ROLE_MENU: return "AXMenuBarItem";
    case ATSPI_ROLE_MENU_ITEM: return "AXMenuItem";
    case ATSPI_ROLE_LINK: return "AXLink";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC: return "AXStaticText";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return "AXList";
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE: return "AXTable";
    case ATSPI_ROLE_TREE: return "AXOutline";
    case ATSPI_ROLE_IMAGE: return "AXImage";
    case ATSPI_ROLE_TOOL_BAR: return "AXToolbar";
    default: return "AXGroup";
  }
}

class Interno;

struct NodoAtspi : NodoAccessibile {
  NodoAtspi(AtspiAccessible* a, std::weak_ptr<Interno> i) : acc(a), interno(std::move(i)) {}
  ~NodoAtspi() override;
  AtspiAccessible* acc;  // one reference of ours
  std::weak_ptr<Interno> interno;
  // The whole text of the element, read once: offsets are converted over it.
  bool testoLetto = false;
  std::optional<std::string> testo;
};

class Interno : public std::enable_shared_from_this<Interno> {
 public:
  Interno()
      : contesto_(g_main_context_new()),
        filo_("velanto.atspi", {.prepara = [this] { prepara(); },
                                .attendi = [this] { g_main_context_iteration(contesto_, TRUE); },
                                .sveglia = [this] { g_main_context_wakeup(contesto_); },
                                .congeda = [this] { congeda(); }}) {}
  ~Interno() = default;

  template <class F>
  auto esegui(F f) {
    return filo_.esegui(std::move(f));
  }
  void rilascia(AtspiAccessible* a) {
    filo_.accoda([a] { g_object_unref(a); });
  }

  bool pronto() const { return pronto_.load(); }

  ElementoAX nodo(AtspiAccessible* a) {  // takes the reference
    if (!a) return nullptr;
    return std::make_shared<NodoAtspi>(a, weak_from_this());
  }
  static AtspiAccessible* acc(const ElementoAX& e) {
    auto* n = dynamic_cast<NodoAtspi*>(e.get());
    return n ? n->acc : nullptr;
  }

  // The focus followed so far, unless its application has gone since: no focus
  // event may follow (the window that had it went with its process), and libatspi
  // still answers some reads of its elements from what it kept. The focus is then
  // searched again in the active windows of the applications on the desktop.
  AtspiAccessible* fuoco() {
    if (fuoco_)
      if (auto andata = applicazioneAndata(fuoco_)) {
        registroAccessibilitaAtspi().info("accessibilità: l'applicazione del fuoco non c'è più ({}), si cerca il fuoco",
                                          *andata);
        g_object_unref(std::exchange(fuoco_, nullptr));
        ricordaFuoco(cercaFuocoSullaScrivania().get());
      }
    return fuoco_;
  }
  // A focused element found by a search while no focus event has named one (it
  // had the focus before we started): remembered as the focus, so later asks
  // need no search; the events take over from the next change.
  void ricordaFuoco(AtspiAccessible* a) {
    if (!fuoco_ && a) fuoco_ = static_cast<AtspiAccessible*>(g_object_ref(a));
  }

  // Selection watches, on the thread only. The listener is registered while at
  // least one watch lives, so no application's caret moves cross the bus otherwise.
  std::uint64_t aggiungiOsservatore(AtspiAccessible* a, std::function<void()> avviso) {
    const auto id = ++ultimoOsservatore_;
    osservatori_[id] = {static_cast<AtspiAccessible*>(g_object_ref(a)), std::move(avviso)};
    aggiornaAscolto();
    return id;
  }
  void togliOsservatore(std::uint64_t id) {
    auto it = osservatori_.find(id);
    if (it == osservatori_.end()) return;
    g_object_unref(it->second.first);
    osservatori_.erase(it);
    aggiornaAscolto();
  }

  // Listening suspended, on the thread only. The registry tells every application
  // of a listener that goes before it answers its deregistration, and an
  // application takes its messages in order: once it has answered a call made
  // after that, it knows.
  void sospendi(std::int32_t pid) {
    ++sospensioni_;
    aggiornaAscolto();
    if (auto app = applicazione(pid)) {
      Errore e;
      g_free(atspi_accessible_get_localized_role_name(app.get(), &e));
    }
  }
  void riprendi() {
    if (sospensioni_ == 0 || --sospensioni_ > 0) return;
    aggiornaAscolto();
    // Moved meanwhile or not, the focus is searched again when next asked.
    if (fuoco_) g_object_unref(std::exchange(fuoco_, nullptr));
  }

  void accoda(std::function<void()> lavoro) { filo_.accoda(std::move(lavoro)); }

  // The first child of `a` that `scelto` accepts.
  template <class F>
  static Rif<AtspiAccessible> figlio(AtspiAccessible* a, F scelto) {
    Errore e;
    const int n = atspi_accessible_get_child_count(a, &e);
    for (int i = 0; i < n; ++i) {
      Errore ef;
      Rif<AtspiAccessible> f(atspi_accessible_get_child_at_index(a, i, &ef));
      if (f && scelto(f.get())) return f;
    }
    return nullptr;
  }

  Rif<AtspiAccessible> applicazione(std::int32_t pid) {
    Rif<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    return figlio(desktop.get(), [pid](AtspiAccessible* app) {
      Errore ep;
      return static_cast<std::int32_t>(atspi_accessible_get_process_id(app, &ep)) == pid && !ep;
    });
  }

  static Rif<AtspiAccessible> finestraAttiva(AtspiAccessible* app) {
    return figlio(app, [](AtspiAccessible* f) { return haStato(f, ATSPI_STATE_ACTIVE); });
  }
  Rif<AtspiAccessible> finestraAttiva(std::int32_t pid) {
    auto app = applicazione(pid);
    if (!app) return nullptr;
    return finestraAttiva(app.get());
  }

  // The focused element of whichever application on the desktop has an active window.
  Rif<AtspiAccessible> cercaFuocoSullaScrivania() {
    Rif<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    Rif<AtspiAccessible> trovato;
    figlio(desktop.get(), [&](AtspiAccessible* app) {
      if (auto f = finestraAttiva(app)) trovato = cercaFuoco(f.get());
      return trovato != nullptr;
    });
    return trovato;
  }

  // Why the element's application is gone, if it is: libatspi let it go, or it no
  // longer holds its name on the accessibility bus. The bus answers, not the
  // application: one that hangs is not taken for gone.
  static std::optional<std::string_view> applicazioneAndata(AtspiAccessible* a) {
    const AtspiApplication* app = ATSPI_OBJECT(a)->app;
    if (!app || !app->bus || !app->bus_name) return "lasciata da libatspi";
    DBusConnection* bus = atspi_get_a11y_bus();
    if (!bus) return std::nullopt;
    DBusError e;
    dbus_error_init(&e);
    const bool presente = dbus_bus_name_has_owner(bus, app->bus_name, &e);
    if (dbus_error_is_set(&e)) {
      dbus_error_free(&e);
      return std::nullopt;  // unknown: the focus stays as it is
    }
    if (presente) return std::nullopt;
    return "il suo nome non è più sul bus";
  }

  // The focused descendant of a window, searched breadth first within a bound.
  Rif<AtspiAccessible> cercaFuoco(AtspiAccessible* radice) {
    std::deque<Rif<AtspiAccessible>> coda;
    coda.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(radice)));
    for (int visti = 0; !coda.empty() && visti < 600; ++visti) {
      auto a = std::move(coda.front());
      coda.pop_front();
      if (haStato(a.get(), ATSPI_STATE_FOCUSED)) return a;
      Errore e;
      const int n = std::min(atspi_accessible_get_child_count(a.get(), &e), 200);
      for (int i = 0; i < n; ++i) {
        Errore ef;
        if (auto* f = atspi_accessible_get_child_at_index(a.get(), i, &ef)) coda.emplace_back(f);
      }
    }
    return nullptr;
  }

  const std::optional<std::string>& testo(NodoAtspi& n) {
    if (!n.testoLetto) {
      n.testoLetto = true;
      // An element of an application that went away answers empty values without
      // an error: its text is unknown, not empty.
      if (haStato(n.acc, ATSPI_STATE_DEFUNCT)) return n.testo;
      Rif<AtspiText> t(atspi_accessible_get_text_iface(n.acc));
      if (t) {
        Errore e;
        const int conta = atspi_text_get_character_count(t.get(), &e);
        if (!e && conta >= 0) {
          Errore et;
          gchar* s = atspi_text_get_text(t.get(), 0, conta, &et);
          if (!et) n.testo = prendiStringa(s);
          else g_free(s);
        }
      }
    }
    return n.testo;
  }

 private:
  void prepara() {
    g_main_context_push_thread_default(contesto_);
    const int esito = atspi_init();
    if (esito != 0 && esito != 1) {
      registroAccessibilitaAtspi().avviso("accessibilità: il bus AT-SPI non risponde (codice {})", esito);
      return;
    }
    atspi_set_main_context(contesto_);
    // Once per process: a later layer finds the library already started (1).
    if (esito == 0) togliEventiDellaCacheAtspi();
    ascoltatore_ = atspi_event_listener_new(&Interno::suEvento, this, nullptr);
    aggiornaAscolto();
    pronto_ = true;
  }
  void congeda() {
    while (!osservatori_.empty()) togliOsservatore(osservatori_.begin()->first);
    sospensioni_ = 1;
    aggiornaAscolto();
    if (ascoltatore_) g_object_unref(ascoltatore_);
    if (fuoco_) g_object_unref(std::exchange(fuoco_, nullptr));
    g_main_context_pop_thread_default(contesto_);
    // The context stays: libatspi keeps using it for the rest of the process.
  }
  // Registers with the bus what is to be heard now and nothing else: the focus
  // unless listening is suspended, the selection too while a watch lives.
  void aggiornaAscolto() {
    const bool fuoco = ascoltatore_ && sospensioni_ == 0;
    if (fuoco != fuocoInAscolto_) {
      fuocoInAscolto_ = fuoco;
      Errore e;
      if (!fuoco) atspi_event_listener_deregister(ascoltatore_, kEventoFuoco, &e);
      else if (!atspi_event_listener_register(ascoltatore_, kEventoFuoco, &e))
        registroAccessibilitaAtspi().avviso("accessibilità: eventi del fuoco non disponibili: {}",
                                            e.e ? e.e->message : "?");
    }
    const bool selezione = sospensioni_ == 0 && !osservatori_.empty();
    if (selezione && !ascoltatoreSelezione_) {
      ascoltatoreSelezione_ = atspi_event_listener_new(&Interno::suSelezione, this, nullptr);
      for (const char* tipo : kEventiSelezione) {
        Errore e;
        if (!atspi_event_listener_register(ascoltatoreSelezione_, tipo, &e))
          registroAccessibilitaAtspi().avviso("accessibilità: eventi {} non disponibili: {}", tipo,
                                              e.e ? e.e->message : "?");
      }
    } else if (!selezione && ascoltatoreSelezione_) {
      for (const char* tipo : kEventiSelezione) {
        Errore e;
        atspi_event_listener_deregister(ascoltatoreSelezione_, tipo, &e);
      }
      g_object_unref(std::exchange(ascoltatoreSelezione_, nullptr));
    }
  }

  static constexpr const char* kEventoFuoco = "object:state-changed:focused";
  static void suEvento(AtspiEvent* ev, void* dati) {
    auto* io = static_cast<Interno*>(dati);
    if (ev->source) {
      if (ev->detail1) {
        if (io->fuoco_) g_object_unref(io->fuoco_);
        io->fuoco_ = static_cast<AtspiAccessible*>(g_object_ref(ev->source));
        // The first contact with an application fills libatspi's caches and costs
        // far more than later reads: pay it now rather than during a snapshot.
        // Only the latest focus is warmed: a burst of focus changes queues no backlog
        // in front of the reads.
        const auto turno = ++io->riscaldamenti_;
        io->filo_.accoda([io, turno, a = static_cast<AtspiAccessible*>(g_object_ref(ev->source))] {
          Rif<AtspiAccessible> cur(a);
          if (turno != io->riscaldamenti_) return;
          for (int i = 0; cur && i < 100; ++i) {
            Errore e;
            const auto r = atspi_accessible_get_role(cur.get(), &e);
            if (e || r == ATSPI_ROLE_APPLICATION) break;
            if (eFinestra(r)) {
              Errore en;
              g_free(atspi_accessible_get_name(cur.get(), &en));
              break;
            }
            Errore ep;
            cur.reset(atspi_accessible_get_parent(cur.get(), &ep));
          }
        });
      } else if (io->fuoco_ == ev->source) {
        g_object_unref(std::exchange(io->fuoco_, nullptr));
      }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, ev);
  }

  static constexpr const char* kEventiSelezione[] = {"object:text-selection-changed", "object:text-caret-moved"};
  static void suSelezione(AtspiEvent* ev, void* dati) {
    auto* io = static_cast<Interno*>(dati);
    if (ev->source)
      for (auto& [id, voce] : io->osservatori_)
        if (voce.first == ev->source) voce.second();
    g_boxed_free(ATSPI_TYPE_EVENT, ev);
  }

  GMainContext* contesto_;
  AtspiEventListener* ascoltatore_ = nullptr;
  AtspiEventListener* ascoltatoreSelezione_ = nullptr;
  std::map<std::uint64_t, std::pair<AtspiAccessible*, std::function<void()>>> osservatori_;
  std::uint64_t ultimoOsservatore_ = 0;
  AtspiAccessible* fuoco_ = nullptr;
  std::uint64_t riscaldamenti_ = 0;  // on the thread only
  int sospensioni_ = 0;              // on the thread only
  bool fuocoInAscolto_ = false;      // on the thread only
  std::atomic<bool> pronto_{false};
  fondamenta::FiloConAttesa filo_;  // last: its thread stops before the rest goes
};

NodoAtspi::~NodoAtspi() {
  if (auto i = interno.lock()) i->rilascia(acc);
  // Without the backend the process is ending: the reference goes with it.
}

class AccessibilitaAtspi : public Accessibilita {
 public:
  AccessibilitaAtspi() : i_(std::make_shared<Interno>()) {
    // Waits for the thread's start, so that `fidata` answers for the bus.
    i_->esegui([] {});
  }

  bool fidata() override { return i_->pronto(); }

  void impostaAttesa(fondamenta::Durata attesa) override {
    const auto ms = static_cast<gint>(std::chrono::duration_cast<std::chrono::milliseconds>(attesa).count());
    // The same bound for applications that have just started: no read waits longer.
    i_->esegui([ms] { atspi_set_timeout(ms, ms); });
  }

  ElementoAX elementoAFuoco() override {
    if (!fidata()) return nullptr;
    return i_->esegui([this]() -> ElementoAX {
      auto* f = i_->fuoco();
      return f ? i_->nodo(static_cast<AtspiAccessible*>(g_object_ref(f))) : nullptr;
    });
  }

  ElementoAX elementoAFuocoDi(std::int32_t pid) override {
    if (!fidata()) return nullptr;
    return i_->esegui([&]() -> ElementoAX {
      auto f = i_->finestraAttiva(pid);
      if (!f) return nullptr;
      auto trovato = i_->cercaFuoco(f.get());
      i_->ricordaFuoco(trovato.get());
      return i_->nodo(trovato.release());
    });
  }

  std::optional<std::int32_t> pid(const ElementoAX& e) override {
    return leggi(e, [](AtspiAccessible* a) -> std::optional<std::int32_t> {
      Errore err;
      const auto p = atspi_accessible_get_process_id(a, &err);
      if (err) return std::nullopt;
      return static_cast<std::int32_t>(p);
    });
  }

  // libatspi keeps one object per element of an application: the same element
  // is the same object.
  bool stessoElemento(const ElementoAX& a, const ElementoAX& b) override {
    auto* x = Interno::acc(a);
    return x && x == Interno::acc(b);
  }

  ElementoAX finestra(const ElementoAX& e) override {
    return leggiElemento(e, [](AtspiAccessible* a) -> AtspiAccessible* {
      Rif<AtspiAccessible> cur(static_cast<AtspiAccessible*>(g_object_ref(a)));
      for (int i = 0; cur && i < 100; ++i) {
        Errore err;
        const auto r = atspi_accessible_get_role(cur.get(), &err);
        if (err || r == ATSPI_ROLE_APPLICATION || r == ATSPI_ROLE_DESKTOP_FRAME) return nullptr;
        if (eFinestra(r)) return cur.release();
        Errore ep;
        cur.reset(atspi_accessible_get_parent(cur.get(), &ep));
      }
      return nullptr;
    });
  }

  ElementoAX finestraAttivaDi(std::int32_t pid) override {
    if (!fidata()) return nullptr;
    return i_->esegui([&]() -> ElementoAX { return i_->nodo(i_->finestraAttiva(pid).release()); });
  }

  ElementoAX genitore(const ElementoAX& e) override {
    return leggiElemento(e, [](AtspiAccessible* a) -> AtspiAccessible* {
      Errore err;
      auto* p = atspi_accessible_get_parent(a, &err);
      return err ? (p ? (g_object_unref(p), nullptr) : nullptr) : p;
    });
  }

  std::optional<std::string> titolo(const ElementoAX& e) override {
    return leggi(e, [](AtspiAccessible* a) -> std::optional<std::string> {
      Errore err;
      auto s = prendiStringa(atspi_accessible_get_name(a, &err));
      return err ? std::nullopt : s;
    });
  }

  std::optional<std::string> descrizione(const ElementoAX& e) override {
    return leggi(e, [](AtspiAccessible* a) -> std::optional<std::string> {
      Errore err;
      auto s = prendiStringa(atspi_accessible_get_description(a, &err));
      return err ? std::nullopt : s;
    });
  }

  std::optional<std::string> ruolo(const ElementoAX& e) override {
    return leggi(e, [](AtspiAccessible* a) -> std::optional<std::string> {
      Errore err;
      const auto r = atspi_accessible_get_role(a, &err);
      if (err) return std::nullopt;
      return nomeRuolo(r, a);
    });
  }

  std::optional<std::string> sottoruolo(const ElementoAX& e) override {
    return leggi(e, [](AtspiAccessible* a) -> std::optional<std::string> {
      Errore err;
      const auto r = atspi_accessible_get_role(a, &err);
      // A role that cannot be read may be a password field's: it counts as one.
      if (err || r == ATSPI_ROLE_PASSWORD_TEXT) return std::string("AXSecureTextField");
      return std::nullopt;
    });
  }

  std::optional<bool> valoreScrivibile(const ElementoAX& e) override {
    return leggi(e, [](AtspiAccessible* a) -> std::optional<bool> {
      Rif<AtspiStateSet> stati(atspi_accessible_get_state_set(a));
      if (!stati) return std::nullopt;
      return static_cast<bool>(atspi_state_set_contains(stati.get(), ATSPI_STATE_EDITABLE));
    });
  }

  bool antenatoModificabile(const ElementoAX& e) override {
    return leggi(e,
                 [](AtspiAccessible* a) -> std::optional<bool> {
                   Errore err;
                   Rif<AtspiAccessible> cur(atspi_accessible_get_parent(a, &err));
                   for (int i = 0; cur && i < 10; ++i) {
                     Errore er;
                     const auto r = atspi_accessible_get_role(cur.get(), &er);
                     if (er || r == ATSPI_ROLE_APPLICATION || eFinestra(r)) return false;
                     if (haStato(cur.get(), ATSPI_STATE_EDITABLE)) return true;
                     Errore ep;
                     cur.reset(atspi_accessible_get_parent(cur.get(), &ep));
                   }
                   return false;
                 })
        .value_or(false);
  }

  std::optional<std::string> indirizzo(const ElementoAX& e) override {
    return leggi(e, [](AtspiAccessible* a) -> std::optional<std::string> {
      Rif<AtspiDocument> d(atspi_accessible_get_document_iface(a));
      if (!d) return std::nullopt;
      for (const char* nome : {"DocURL", "URI"}) {
        Errore err;
        auto s = prendiStringa(atspi_document_get_document_attribute_value(d.get(), const_cast<gchar*>(nome), &err));
        if (!err && s && !s->empty()) return s;
      }
      return std::nullopt;
    });
  }

  bool cursore(const ElementoAX& e) override {
    return leggi(e,
                 [](AtspiAccessible* a) -> std::optional<bool> {
                   Rif<AtspiText> t(atspi_accessible_get_text_iface(a));
                   return t && selezione(t.get()).first >= 0;
                 })
        .value_or(false);
  }

  std::optional<IntervalloTesto> intervalloSelezionato(const ElementoAX& e) override {
    return leggiNodo(e, [this](NodoAtspi& n) -> std::optional<IntervalloTesto> {
      auto s = selezioneNelTesto(n);
      if (!s) return std::nullopt;
      const auto a = offset::unitaDaPunti(*s->testo, s->inizio);
      const auto b = offset::unitaDaPunti(*s->testo, s->fine);
      return IntervalloTesto{a, b - a};
    });
  }

  std::optional<std::int64_t> numeroCaratteri(const ElementoAX& e) override {
    return leggiNodo(e, [this](NodoAtspi& n) -> std::optional<std::int64_t> {
      const auto& testo = i_->testo(n);
      if (!testo) return std::nullopt;
      return offset::unitaDaPunti(*testo, std::numeric_limits<std::int64_t>::max());
    });
  }

  std::optional<std::string> testoPerIntervallo(const ElementoAX& e, IntervalloTesto r) override {
    return leggiNodo(e, [&](NodoAtspi& n) -> std::optional<std::string> {
      const auto& testo = i_->testo(n);
      if (!testo || r.posizione < 0 || r.lunghezza < 0) return std::nullopt;
      const auto da = offset::puntiDaUnita(*testo, r.posizione, false);
      const auto a = offset::puntiDaUnita(*testo, r.posizione + r.lunghezza, true);
      const auto bDa = offset::byteDaPunti(*testo, da), bA = offset::byteDaPunti(*testo, a);
      return testo->substr(bDa, bA - bDa);
    });
  }

  std::optional<std::string> valore(const ElementoAX& e) override {
    return leggiNodo(e, [this](NodoAtspi& n) { return i_->testo(n); });
  }

  std::optional<std::string> testoSelezionato(const ElementoAX& e) override {
    return leggiNodo(e, [this](NodoAtspi& n) -> std::optional<std::string> {
      auto s = selezioneNelTesto(n);
      if (!s) return std::nullopt;
      const auto bDa = offset::byteDaPunti(*s->testo, s->inizio), bA = offset::byteDaPunti(*s->testo, s->fine);
      return s->testo->substr(bDa, bA - bDa);
    });
  }

  std::optional<bool> alberiAccesi() override {
    return i_->esegui([]() -> std::optional<bool> {
      Errore e;
      Rif<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e));
      if (!bus) return std::nullopt;
      Errore ec;
      GVariant* r =
          g_dbus_connection_call_sync(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                      "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
                                      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &ec);
      if (!r) return std::nullopt;
      GVariant* v = nullptr;
      g_variant_get(r, "(v)", &v);
      std::optional<bool> acceso;
      if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) acceso = g_variant_get_boolean(v);
      if (v) g_variant_unref(v);
      g_variant_unref(r);
      return acceso;
    });
  }

  bool accendiAlberi(bool acceso) override {
    return i_->esegui([acceso] {
      Errore e;
      Rif<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e));
      if (!bus) return false;
      Errore ec;
      GVariant* r = g_dbus_connection_call_sync(
          bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
          g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(acceso)), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &ec);
      if (!r) return false;
      g_variant_unref(r);
      return true;
    });
  }

 private:
  // Selection 0 in code points, or the caret as an empty range; (-1, -1) when unknown.
  static std::pair<int, int> selezione(AtspiText* t) {
    Errore e;
    const int n = atspi_text_get_n_selections(t, &e);
    if (!e && n > 0) {
      Errore es;
      AtspiRange* r = atspi_text_get_selection(t, 0, &es);
      if (r && !es) {
        std::pair<int, int> s{std::min(r->start_offset, r->end_offset), std::max(r->start_offset, r->end_offset)};
        g_free(r);
        if (s.first >= 0) return s;
      } else if (r) {
        g_free(r);
      }
    }
    Errore ec;
    const int c = atspi_text_get_caret_offset(t, &ec);
    if (ec || c < 0) return {-1, -1};
    return {c, c};
  }

  // The selection (or the caret) in code points, with the text it counts over.
  struct SelezioneNelTesto {
    int inizio, fine;
    const std::string* testo;
  };
  std::optional<SelezioneNelTesto> selezioneNelTesto(NodoAtspi& n) {
    Rif<AtspiText> t(atspi_accessible_get_text_iface(n.acc));
    if (!t) return std::nullopt;
    auto [inizio, fine] = selezione(t.get());
    if (inizio < 0) return std::nullopt;
    const auto& testo = i_->testo(n);
    if (!testo) return std::nullopt;
    return SelezioneNelTesto{inizio, fine, &*testo};
  }

  template <class F>
  auto leggi(const ElementoAX& e, F f) -> std::invoke_result_t<F&, AtspiAccessible*> {
    auto* a = Interno::acc(e);
    if (!a) return {};
    return i_->esegui([&] { return f(a); });
  }
  template <class F>
  auto leggiNodo(const ElementoAX& e, F f) -> std::invoke_result_t<F&, NodoAtspi&> {
    auto* n = dynamic_cast<NodoAtspi*>(e.get());
    if (!n) return {};
    return i_->esegui([&] { return f(*n); });
  }
  template <class F>
  ElementoAX leggiElemento(const ElementoAX& e, F f) {
    auto* a = Interno::acc(e);
    if (!a) return nullptr;
    return i_->esegui([&]() -> ElementoAX { return i_->nodo(f(a)); });
  }

  std::shared_ptr<Interno> i_;

 public:
  std::unique_ptr<OsservazioneSelezione> osservaSelezione(const ElementoAX& e, std::function<void()> avviso) override {
    auto* a = Interno::acc(e);
    if (!a || !fidata()) return nullptr;
    const auto id = i_->esegui([&] { return i_->aggiungiOsservatore(a, std::move(avviso)); });
    return std::make_unique<Osservazione>(i_, id);
  }

  std::unique_ptr<AscoltoSospeso> sospendiAscolto(std::int32_t pid) override {
    if (!fidata()) return nullptr;
    i_->esegui([&] { i_->sospendi(pid); });
    return std::make_unique<Sospensione>(i_);
  }

 private:
  // Their ends are queued without waiting: the end may come from the thread's own
  // callback. A queued job runs before the thread ends, and the backend's end
  // waits for its thread, so the job takes no reference of its own: the last one
  // let go on the thread would end the backend there, under its running thread.
  struct Osservazione : OsservazioneSelezione {
    Osservazione(std::weak_ptr<Interno> i, std::uint64_t id) : interno(std::move(i)), id(id) {}
    ~Osservazione() override {
      if (auto i = interno.lock()) i->accoda([io = i.get(), id = id] { io->togliOsservatore(id); });
    }
    std::weak_ptr<Interno> interno;
    std::uint64_t id;
  };
  struct Sospensione : AscoltoSospeso {
    explicit Sospensione(std::weak_ptr<Interno> i) : interno(std::move(i)) {}
    ~Sospensione() override {
      if (auto i = interno.lock()) i->accoda([io = i.get()] { io->riprendi(); });
    }
    std::weak_ptr<Interno> interno;
  };
};

}  // namespace

std::shared_ptr<Accessibilita> creaAccessibilitaAtspi() { return std::make_shared<AccessibilitaAtspi>(); }

}  // namespace piattaforma
