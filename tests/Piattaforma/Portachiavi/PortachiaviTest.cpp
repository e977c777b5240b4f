// The keychain layer without a desktop: the Secret Service's answers when there
// is no bus, the bound of one call into a keyring that never answers or that
// asks the user, the Secret Service against a bus whose keyring never answers,
// and the in-memory keychain.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Piattaforma/Portachiavi/ChiamataSegreti.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"

using namespace piattaforma;
using namespace std::chrono_literals;

namespace {

gboolean finisciVero(GAsyncResult* r, GError** e) { return g_task_propagate_boolean(G_TASK(r), e); }

// A step of a keyring that never answers: it ends only when it is cancelled, or
// when the test's own guard gives up on the bound, failing the test: without a
// bound the call would wait forever. The guard leaves room for a loaded machine
// under the sanitizers, hundreds of times the bound of the test's call.
constexpr guint kGuardiaMs = 30000;
struct Muto {
  bool annullato = false;
  bool finito = false;
};
void avviaMuto(Muto& muto, GCancellable* annulla, GAsyncReadyCallback fatto, gpointer dati) {
  GTask* t = g_task_new(nullptr, annulla, fatto, dati);
  g_task_set_task_data(t, &muto, nullptr);
  GSource* s = g_cancellable_source_new(annulla);
  g_task_attach_source(t, s, reinterpret_cast<GSourceFunc>(+[](GCancellable*, gpointer d) -> gboolean {
                         auto* t = G_TASK(d);
                         auto* m = static_cast<Muto*>(g_task_get_task_data(t));
                         if (std::exchange(m->finito, true)) return G_SOURCE_REMOVE;
                         m->annullato = true;
                         g_task_return_error_if_cancelled(t);
                         return G_SOURCE_REMOVE;
                       }));
  g_source_unref(s);
  GSource* guardia = g_timeout_source_new(kGuardiaMs);
  g_task_attach_source(t, guardia, +[](gpointer d) -> gboolean {
    auto* t = G_TASK(d);
    if (std::exchange(static_cast<Muto*>(g_task_get_task_data(t))->finito, true)) return G_SOURCE_REMOVE;
    ADD_FAILURE() << "la chiamata aspetta ancora il portachiavi dopo " << kGuardiaMs
                  << " ms: il limite non l'ha annullata";
    g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "guardia della prova");
    return G_SOURCE_REMOVE;
  });
  g_source_unref(guardia);
  g_object_unref(t);
}

// A step that answers `ms` after it started.
void avviaDopo(guint ms, GCancellable* annulla, GAsyncReadyCallback fatto, gpointer dati) {
  GTask* t = g_task_new(nullptr, annulla, fatto, dati);
  GSource* s = g_timeout_source_new(ms);
  g_task_attach_source(t, s, +[](gpointer d) -> gboolean {
    g_task_return_boolean(G_TASK(d), TRUE);
    return G_SOURCE_REMOVE;
  });
  g_source_unref(s);
  g_object_unref(t);
}

// A step whose keyring opens a window for the user and answers once the user
// has, ten bounds later.
void avviaConRichiesta(GCancellable* annulla, GAsyncReadyCallback fatto, gpointer dati) {
  ChiamataSegreti::corrente()->richiestaIniziata();
  GTask* t = g_task_new(nullptr, annulla, fatto, dati);
  GSource* s = g_timeout_source_new(500);
  g_task_attach_source(t, s, +[](gpointer d) -> gboolean {
    g_task_return_boolean(G_TASK(d), TRUE);
    ChiamataSegreti::corrente()->richiestaFinita();
    return G_SOURCE_REMOVE;
  });
  g_source_unref(s);
  g_object_unref(t);
}

TEST(ChiamataSegreti, AKeyringThatNeverAnswersIsCancelledAtTheBoundAndNothingStartsAfter) {
  Muto muto;
  ChiamataSegreti c(50ms);
  GError* e = nullptr;
  try {
    c.passo([&](GCancellable* a, GAsyncReadyCallback f, gpointer d) { avviaMuto(muto, a, f, d); }, finisciVero, &e);
    ADD_FAILURE() << "doveva scadere";
  } catch (const ErroreSegreto& x) {
    EXPECT_EQ(x.codice(), ErroreSegreto::kNonRisponde);
    EXPECT_EQ(x.messaggio(), "il portachiavi non risponde");
  }
  EXPECT_EQ(e, nullptr);
  g_clear_error(&e);
  // Not cancelled, the step ended by the guard: the rest would wait forever too.
  ASSERT_TRUE(muto.annullato);
  bool avviato = false;
  EXPECT_THROW(c.attendi([&](GCancellable*, GAsyncReadyCallback, gpointer) { avviato = true; }), ErroreSegreto);
  EXPECT_FALSE(avviato);
}

// One read is several round trips: a keyring whose every answer comes well
// within the bound is not taken for silent, however long the steps take together.
TEST(ChiamataSegreti, EachStepHasTheWholeBoundSoASlowKeyringIsNotTakenForSilent) {
  ChiamataSegreti c(1000ms);
  for (int i = 0; i < 25; ++i) {
    GError* e = nullptr;
    try {
      EXPECT_TRUE(c.passo([](GCancellable* a, GAsyncReadyCallback f, gpointer d) { avviaDopo(50, a, f, d); },
                          finisciVero, &e))
          << "passo " << i;
    } catch (const ErroreSegreto& x) {
      ADD_FAILURE() << "passo " << i << " (dopo " << i * 50 << " ms di risposte): " << x.messaggio();
      return;
    }
    EXPECT_EQ(e, nullptr);
    g_clear_error(&e);
  }
}

TEST(ChiamataSegreti, WhileTheKeyringAsksTheUserTheBoundWaitsAndTheCallerIsTold) {
  std::vector<bool> avvisi;
  AvvisoRichiesta avviso([&](bool chiede) { avvisi.push_back(chiede); });
  ChiamataSegreti c(50ms);
  GError* e = nullptr;
  EXPECT_TRUE(c.passo(avviaConRichiesta, finisciVero, &e));
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(avvisi, (std::vector<bool>{true, false}));
}

// A session bus of the test's own, on a thread of its own: it plays the bus
// daemon's part (the connection's name, match rules, who owns a name) and never
// answers the keyring's calls, which it counts. It stays for the process: the
// process's session connection, once made to it, ends the process if it closes.
class BusMuto {
 public:
  BusMuto() {
    filo_ = std::thread([this] { servi(); });
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return !indirizzo_.empty(); });
  }
  const std::string& indirizzo() const { return indirizzo_; }
  int chiamate() const { return chiamate_; }

 private:
  void servi() {
    GMainContext* contesto = g_main_context_new();
    g_main_context_push_thread_default(contesto);
    gchar* guid = g_dbus_generate_guid();
    const std::string posto = "unix:path=/tmp/velanto-bus-muto-" + std::to_string(::getpid());
    GError* e = nullptr;
    GDBusServer* server = g_dbus_server_new_sync(posto.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid, nullptr, nullptr, &e);
    g_free(guid);
    if (!server) {
      ADD_FAILURE() << e->message;
      std::abort();
    }
    g_signal_connect(server, "new-connection", G_CALLBACK(&BusMuto::nuova), this);
    g_dbus_server_start(server);
    {
      std::lock_guard l(m_);
      indirizzo_ = g_dbus_server_get_client_address(server);
    }
    cv_.notify_all();
    g_main_loop_run(g_main_loop_new(contesto, FALSE));
  }

  static gboolean nuova(GDBusServer*, GDBusConnection* c, gpointer io) {
    g_object_ref(c);
    g_dbus_connection_add_filter(c, &BusMuto::filtro, io, nullptr);
    return TRUE;
  }

  static GDBusMessage* filtro(GDBusConnection* c, GDBusMessage* m, gboolean entrante, gpointer) {
    if (!entrante) return m;
    if (g_dbus_message_get_message_type(m) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      if (g_strcmp0(g_dbus_message_get_destination(m), "org.freedesktop.DBus") == 0) {
        const std::string membro = g_dbus_message_get_member(m);
        GDBusMessage* r = g_dbus_message_new_method_reply(m);
        if (membro == "Hello") g_dbus_message_set_body(r, g_variant_new("(s)", ":1.1"));
        if (membro == "GetNameOwner") g_dbus_message_set_body(r, g_variant_new("(s)", ":1.2"));
        if (membro == "NameHasOwner") g_dbus_message_set_body(r, g_variant_new("(b)", TRUE));
        if (membro == "StartServiceByName") g_dbus_message_set_body(r, g_variant_new("(u)", 2u));
        g_dbus_connection_send_message(c, r, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(r);
      } else {
        ++chiamate_;
      }
    }
    g_object_unref(m);
    return nullptr;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::string indirizzo_;
  // Counted on GDBus's worker thread, which may be older than this object: a
  // counter there from the program's start needs no ordering with its making.
  static inline std::atomic<int> chiamate_{0};
  std::thread filo_;
};

TEST(PortachiaviSegreti, WithoutASessionBusTheServiceIsUnavailable) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velanto-bus", 1);
  unsetenv("DISPLAY");
  auto p = creaPortachiaviSegreti();
  for (auto prova : std::vector<std::function<void()>>{
           [&] { p->salva("velanto-anthropic", "velanto", "k"); },
           [&] { p->leggi("velanto-anthropic", "velanto", false); },
           [&] { p->esiste("velanto-anthropic", "velanto"); },
       }) {
    try {
      prova();
      ADD_FAILURE() << "doveva fallire";
    } catch (const ErroreSegreto& e) {
      EXPECT_EQ(e.codice(), ErroreSegreto::kNonDisponibile);
      EXPECT_EQ(e.messaggio(), "servizio dei segreti non disponibile");
    }
  }
}

// Every operation, first as the call that waits for the keyring, then as one of
// the spell that follows, which fails at once without asking it; once the spell
// is over a call asks again. The bus is the process's from here on: this test
// comes after the one without a bus.
TEST(PortachiaviSegreti, ASilentKeyringFailsTheCallAtTheBoundAndTheNextOnesAtOnce) {
  static auto* bus = new BusMuto;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->indirizzo().c_str(), 1);
  const std::vector<std::pair<const char*, std::function<void(Portachiavi&)>>> operazioni = {
      {"esiste", [](Portachiavi& p) { p.esiste("velanto-groq", "velanto"); }},
      {"leggi", [](Portachiavi& p) { p.leggi("velanto-groq", "velanto", true); }},
      {"salva", [](Portachiavi& p) { p.salva("velanto-groq", "velanto", "gsk-1"); }},
      {"cancella", [](Portachiavi& p) { p.cancella("velanto-groq", "velanto"); }},
  };
  auto nonRisponde = [](Portachiavi& p, const std::function<void(Portachiavi&)>& f) {
    try {
      f(p);
    } catch (const ErroreSegreto& e) {
      EXPECT_EQ(e.messaggio(), "il portachiavi non risponde");
      return e.codice() == ErroreSegreto::kNonRisponde;
    }
    return false;
  };
  for (const auto& [nome, prima] : operazioni) {
    SCOPED_TRACE(nome);
    auto p = creaPortachiaviSegreti({.limite = 100ms, .riposo = 1h});
    const int chiamate = bus->chiamate();
    EXPECT_TRUE(nonRisponde(*p, prima));
    EXPECT_GT(bus->chiamate(), chiamate) << "la chiamata non ha raggiunto il portachiavi";
    const int dopo = bus->chiamate();
    for (const auto& [altro, f] : operazioni) EXPECT_TRUE(nonRisponde(*p, f)) << altro;
    EXPECT_EQ(bus->chiamate(), dopo) << "una chiamata ha aspettato il portachiavi durante il silenzio";
  }
  auto senzaRiposo = creaPortachiaviSegreti({.limite = 100ms, .riposo = 0ms});
  for (int i = 0; i < 2; ++i) {
    const int chiamate = bus->chiamate();
    EXPECT_TRUE(nonRisponde(*senzaRiposo, operazioni[0].second));
    EXPECT_GT(bus->chiamate(), chiamate);
  }
}

TEST(PortachiaviMemoria, LockedItemsExistButReadOnlyWhenInteractive) {
  PortachiaviMemoria p;
  p.salva("velanto-groq", "velanto", "g");
  p.salva("velanto-groq", "velanto", "g2");
  EXPECT_EQ(p.quanti(), 1u);
  p.blocca("velanto-groq", "velanto");
  EXPECT_TRUE(p.esiste("velanto-groq", "velanto"));
  EXPECT_EQ(p.leggi("velanto-groq", "velanto", false), std::nullopt);
  EXPECT_EQ(p.leggi("velanto-groq", "velanto", true), "g2");
  EXPECT_TRUE(p.cancella("velanto-groq", "velanto"));
  EXPECT_FALSE(p.cancella("velanto-groq", "velanto"));
  p.guasta(ErroreSegreto(ErroreSegreto::kInterno, "rotto"));
  EXPECT_THROW(p.esiste("velanto-groq", "velanto"), ErroreSegreto);
}

}  // namespace
