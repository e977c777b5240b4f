/*
 * Finds out which players are running and playing, and pauses or resumes them, through synchronous
 * calls on the session bus. A query first applies the queued PropertiesChanged notices, then asks
 * the bus for the player's process id and the player for its PlaybackStatus; the last announced
 * state stands in only when that answer is missing. Announced states are shared by the notice
 * handler, the pause and the query under one mutex, which is not held during bus calls. With no
 * bus, queries find no player and commands do nothing.
 */
#include <gio/gio.h>

#include <map>
#include <mutex>
#include <optional>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Lettori/ComandiMusica.hpp"

namespace piattaforma {

AppMusicale AppMusicale::spotify() { return {"spotify", "Spotify", "org.mpris.MediaPlayer2.spotify"}; }
AppMusicale AppMusicale::rhythmbox() { return {"rhythmbox", "Rhythmbox", "org.mpris.MediaPlayer2.rhythmbox"}; }
std::vector<AppMusicale> AppMusicale::conosciute() { return {spotify(), rhythmbox()}; }

std::string_view testo(PermessoComando p) {
  switch (p) {
    case PermessoComando::concesso: return "concesso";
    case PermessoComando::daChiedere: return "daChiedere";
    case PermessoComando::negato: return "negato";
    case PermessoComando::chiusa: return "chiusa";
  }
  return "chiusa";
}

namespace {

const fondamenta::Registro registroComandiMusicaMpris("musica");

// Applies to each call, and statoDi makes up to three per player: with two players inRiproduzione
// can take about six seconds.
constexpr int kTempoMassimo = 1000;  // ms: a player that takes longer counts as not answering
constexpr const char* kOggetto = "/org/mpris/MediaPlayer2";
constexpr const char* kLettore = "org.mpris.MediaPlayer2.Player";

// For the log: keeps "did not answer" apart from "answered that it is not playing".
std::string_view sino(std::optional<bool> v) { return !v ? "assente" : *v ? "true" : "false"; }

class ComandiMpris : public ComandiMusica {
 public:
  explicit ComandiMpris(std::vector<AppMusicale> lettori) : lettori_(std::move(lettori)) {
    GError* e = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!bus_) {
      registroComandiMusicaMpris.notice("bus di sessione non raggiunto: {}", e ? e->message : "");
      g_clear_error(&e);
      return;
    }
    // The notices are queued on a context of our own and handled when the state
    // is next wanted, so no thread waits on them.
    contesto_ = g_main_context_new();
    // GDBus delivers signals to the context that is the thread's default at subscription time. The
    // push must therefore precede the loop and the pop follow it on the same thread; otherwise
    // drena would find no notices.
    g_main_context_push_thread_default(contesto_);
    for (auto& l : lettori_) {
      auto* dati = new Iscrizione{this, l.bundleID};
      iscrizioni_.push_back(g_dbus_connection_signal_subscribe(
          bus_, l.servizio.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged", kOggetto, kLettore,
          G_DBUS_SIGNAL_FLAGS_NONE, &ComandiMpris::avviso, dati, [](gpointer p) { delete static_cast<Iscrizione*>(p); }));
    }
    g_main_context_pop_thread_default(contesto_);
  }

  ~ComandiMpris() override {
    if (!bus_) return;
    // Unsubscribing comes first, since it is what makes the data due for freeing; the context must
    // still exist to run that.
    for (auto id : iscrizioni_) g_dbus_connection_signal_unsubscribe(bus_, id);
    // The subscriptions' data is freed on their context.
    while (g_main_context_iteration(contesto_, FALSE)) {
    }
    g_main_context_unref(contesto_);
    // The session connection is shared within the process: only this object's reference goes.
    g_object_unref(bus_);
  }

  std::vector<std::pair<AppMusicale, std::int32_t>> inRiproduzione() override {
    drena();
    std::vector<std::pair<AppMusicale, std::int32_t>> r;
    for (auto& l : lettori_)
      if (auto pid = statoDi(l)) r.emplace_back(l, *pid);
    return r;
  }

  // The second argument is ignored: the result depends only on whether the name has an owner. A
  // failed call counts as not running.
  PermessoComando permesso(const AppMusicale& app, bool) override {
    if (!bus_) return PermessoComando::chiusa;
    GVariant* v = chiama("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         g_variant_new("(s)", app.servizio.c_str()));
    if (!v) return PermessoComando::chiusa;
    gboolean c = FALSE;
    g_variant_get(v, "(b)", &c);
    g_variant_unref(v);
    return c ? PermessoComando::concesso : PermessoComando::chiusa;
  }

  bool pausa(const AppMusicale& app) override {
    GVariant* v = bus_ ? chiama(app.servizio.c_str(), kOggetto, kLettore, "Pause", nullptr) : nullptr;
    bool risposta = v != nullptr;
    if (v) {
      g_variant_unref(v);
      // Only an answered pause changes the known state; an unanswered one leaves it as it was.
      std::lock_guard l(m_);
      annunciati_[app.bundleID] = false;
    }
    registroComandiMusicaMpris.notice("{} in pausa: {}", app.nome, risposta ? "true" : "false");
    return risposta;
  }

  // Records nothing in annunciati_, unlike pausa: the player's own notice does that.
  void riprendi(const AppMusicale& app) override {
    if (bus_)
      if (GVariant* v = chiama(app.servizio.c_str(), kOggetto, kLettore, "Play", nullptr)) g_variant_unref(v);
    registroComandiMusicaMpris.notice("{} ripreso", app.nome);
  }

 private:
  struct Iscrizione {
    ComandiMpris* io;
    std::string bundleID;
  };

  // A call with the one-second limit; the reply, or null.
  GVariant* chiama(const char* dest, const char* oggetto, const char* interfaccia, const char* metodo,
                   GVariant* argomenti) {
    // NO_AUTO_START keeps a query or command from launching a closed player. No error is
    // collected, so a timeout, an absent name and an error reply all give null. The caller unrefs
    // a non-null reply.
    return g_dbus_connection_call_sync(bus_, dest, oggetto, interfaccia, metodo, argomenti, nullptr,
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, kTempoMassimo, nullptr, nullptr);
  }

  void drena() {
    if (!contesto_) return;
    // GLib refuses iteration to a thread that cannot acquire the context, so without this lock a
    // second query could go on before the first has applied the notices. avviso takes m_ while it
    // is held: never take mContesto_ under m_.
    std::lock_guard l(mContesto_);
    while (g_main_context_iteration(contesto_, FALSE)) {
    }
  }

  static void avviso(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parametri,
                     gpointer p) {
    auto* i = static_cast<Iscrizione*>(p);
    if (!g_variant_is_of_type(parametri, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    // Child 1 holds the changed properties with their values; child 2 only names properties, so a
    // status listed there teaches nothing.
    GVariant* cambiate = g_variant_get_child_value(parametri, 1);
    GVariant* stato = g_variant_lookup_value(cambiate, "PlaybackStatus", G_VARIANT_TYPE_STRING);
    g_variant_unref(cambiate);
    if (!stato) return;  // no state, or not a string: nothing learnt
    bool suona = std::string_view(g_variant_get_string(stato, nullptr)) == "Playing";
    g_variant_unref(stato);
    std::lock_guard l(i->io->m_);
    i->io->annunciati_[i->bundleID] = suona;
  }

  // The player's own answer; none when it did not answer in time.
  std::optional<bool> chiediStato(const AppMusicale& app) {
    GVariant* v = chiama(app.servizio.c_str(), kOggetto, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kLettore, "PlaybackStatus"));
    if (!v) return std::nullopt;
    GVariant* dentro = nullptr;
    g_variant_get(v, "(v)", &dentro);
    g_variant_unref(v);
    // A value of another type counts as not playing, not as no answer, so the announced state is
    // not consulted.
    bool suona = g_variant_is_of_type(dentro, G_VARIANT_TYPE_STRING) &&
                 std::string_view(g_variant_get_string(dentro, nullptr)) == "Playing";
    g_variant_unref(dentro);
    return suona;
  }

  // The player's process id when it plays.
  std::optional<std::int32_t> statoDi(const AppMusicale& app) {
    if (!bus_) return std::nullopt;
    GVariant* v = chiama("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", app.servizio.c_str()));
    if (!v) return std::nullopt;  // not running
    guint32 pid = 0;
    g_variant_get(v, "(u)", &pid);
    g_variant_unref(v);
    std::optional<bool> chiesto;
    if (permesso(app, false) == PermessoComando::concesso) chiesto = chiediStato(app);
    // The player's answer wins: told false after a "Playing" notice, the result is none. With no
    // answer, that same notice yields the pid; with no answer and no notice yet, the player counts
    // as not playing.
    std::optional<bool> verdetto = chiesto;
    if (!verdetto) {
      std::lock_guard l(m_);
      if (auto it = annunciati_.find(app.bundleID); it != annunciati_.end()) verdetto = it->second;
    }
    registroComandiMusicaMpris.notice("{}: chiesto {}, suona {}", app.nome, sino(chiesto), sino(verdetto));
    if (verdetto.value_or(false)) return static_cast<std::int32_t>(pid);
    return std::nullopt;
  }

  std::vector<AppMusicale> lettori_;
  GDBusConnection* bus_ = nullptr;
  GMainContext* contesto_ = nullptr;
  std::vector<guint> iscrizioni_;
  std::mutex mContesto_;
  std::mutex m_;
  // By bundleID, true when playing. No entry before the first notice or answered pause.
  std::map<std::string, bool> annunciati_;  // under m_
};

}  // namespace

std::shared_ptr<ComandiMusica> creaComandiMpris(std::vector<AppMusicale> lettori) {
  return std::make_shared<ComandiMpris>(std::move(lettori));
}

}  // namespace piattaforma
