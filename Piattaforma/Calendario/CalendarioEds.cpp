#include <libecal/libecal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/FiloConAttesa.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Calendario/Calendario.hpp"

namespace piattaforma {

namespace {

const fondamenta::Registro registroCalendario("calendario");

using Istante = std::chrono::system_clock::time_point;

// Everything of the library lives on one context of ours, never the process
// default one (the application's loop does not run GLib): the registry's and
// the clients' callbacks are queued there and handled on the calendar thread.
struct StatoEds {
  GMainContext* contesto = g_main_context_new();
  ESourceRegistry* registro = nullptr;  // kept once it answered
  // Cancelled when the calendar goes: a call still waiting for the store ends at once.
  GCancellable* annulla = g_cancellable_new();

  ~StatoEds() {
    rilascia();
    g_object_unref(annulla);
    g_main_context_unref(contesto);
  }
  void drena() {
    while (g_main_context_iteration(contesto, FALSE)) {
    }
  }
  void rilascia() {
    if (!registro) return;
    g_main_context_push_thread_default(contesto);
    g_clear_object(&registro);
    drena();
    g_main_context_pop_thread_default(contesto);
  }
};

// The context of ours is the thread's default while the library is used.
class SulContesto {
 public:
  explicit SulContesto(StatoEds& s) : s_(s) {
    g_main_context_push_thread_default(s_.contesto);
    s_.drena();
  }
  ~SulContesto() {
    s_.drena();
    g_main_context_pop_thread_default(s_.contesto);
  }
  SulContesto(const SulContesto&) = delete;
  SulContesto& operator=(const SulContesto&) = delete;

 private:
  StatoEds& s_;
};

// Without a session bus to reach, the library would start one of its own
// (autolaunch): no calendar then.
bool busDiSessione() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::error_code e;
  return run && *run && std::filesystem::exists(std::filesystem::path(run) / "bus", e);
}

std::optional<std::string> testo(const gchar* t) {
  if (!t || !*t) return std::nullopt;
  return std::string(t);
}

// URL schemes ignore case ("MAILTO:" is common in invitations): the scheme
// comes out lower-cased, as a parsed URL gives it.
std::optional<std::string> indirizzo(const gchar* t) {
  auto v = testo(t);
  if (!v) return v;
  const auto dueP = v->find(':');
  if (dueP == std::string::npos) return v;
  for (std::size_t i = 0; i < dueP; ++i) {
    const auto c = static_cast<unsigned char>((*v)[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return v;
  }
  std::transform(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(dueP), v->begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return v;
}

// Floating times and whole days are the user's local time.
Istante istante(const ICalTime* t, ICalTimezone* locale) {
  ICalTimezone* zona = i_cal_time_get_timezone(t);
  if (!zona || i_cal_time_is_date(t)) zona = locale;
  return std::chrono::system_clock::from_time_t(i_cal_time_as_timet_with_zone(t, zona));
}

std::optional<std::vector<EventoCalendario::Invitato>> invitati(ICalComponent* c) {
  std::optional<std::vector<EventoCalendario::Invitato>> r;
  for (ICalProperty* p = i_cal_component_get_first_property(c, I_CAL_ATTENDEE_PROPERTY); p;) {
    EventoCalendario::Invitato x;
    x.indirizzo = indirizzo(i_cal_property_get_attendee(p));
    if (ICalParameter* cn = i_cal_property_get_first_parameter(p, I_CAL_CN_PARAMETER)) {
      x.nome = testo(i_cal_parameter_get_cn(cn));
      g_object_unref(cn);
    }
    if (!r) r.emplace();
    r->push_back(std::move(x));
    g_object_unref(p);
    p = i_cal_component_get_next_property(c, I_CAL_ATTENDEE_PROPERTY);
  }
  return r;
}

struct Raccolta {
  ICalTimezone* locale;
  std::vector<EventoCalendario> eventi;
};

gboolean occorrenza(ICalComponent* c, ICalTime* inizio, ICalTime* fine, gpointer dati, GCancellable*, GError**) {
  auto& r = *static_cast<Raccolta*>(dati);
  EventoCalendario e;
  e.id = testo(i_cal_component_get_uid(c)).value_or("");
  e.titolo = testo(i_cal_component_get_summary(c));
  e.inizio = istante(inizio, r.locale);
  e.fine = istante(fine, r.locale);
  e.tuttoIlGiorno = i_cal_time_is_date(inizio);
  e.invitati = invitati(c);
  r.eventi.push_back(std::move(e));
  return TRUE;
}

// The source registry, reached once; none while the store does not answer.
ESourceRegistry* registro(StatoEds& s) {
  if (s.registro) return s.registro;
  if (!busDiSessione()) return nullptr;
  GError* e = nullptr;
  s.registro = e_source_registry_new_sync(s.annulla, &e);
  if (!s.registro) {
    registroCalendario.notice("calendario non raggiungibile: {}", e ? e->message : "?");
    g_clear_error(&e);
  }
  return s.registro;
}

std::optional<std::vector<EventoCalendario>> leggi(StatoEds& s, Istante da, Istante a) {
  ESourceRegistry* reg = registro(s);
  if (!reg) return std::nullopt;
  Raccolta r{e_cal_util_get_system_timezone(), {}};
  GList* fonti = e_source_registry_list_enabled(reg, E_SOURCE_EXTENSION_CALENDAR);
  for (GList* f = fonti; f; f = f->next) {
    auto* fonte = static_cast<ESource*>(f->data);
    GError* e = nullptr;
    // An unreachable remote calendar is read from its offline copy: no wait.
    EClient* c = e_cal_client_connect_sync(fonte, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                           s.annulla, &e);
    if (!c) {
      registroCalendario.notice("calendario {} non aperto: {}", e_source_get_uid(fonte), e ? e->message : "?");
      g_clear_error(&e);
      continue;
    }
    auto* cal = E_CAL_CLIENT(c);
    if (r.locale) e_cal_client_set_default_timezone(cal, r.locale);
    e_cal_client_generate_instances_sync(cal, std::chrono::system_clock::to_time_t(da),
                                         std::chrono::system_clock::to_time_t(a), s.annulla, &occorrenza, &r);
    g_object_unref(c);
  }
  g_list_free_full(fonti, g_object_unref);
  return std::move(r.eventi);
}

class CalendarioEds : public Calendario, public std::enable_shared_from_this<CalendarioEds> {
 public:
  CalendarioEds()
      : s_(std::make_shared<StatoEds>()),
        filo_(std::make_unique<fondamenta::FiloConAttesa>(
            "velanto.calendario",
            fondamenta::FiloConAttesa::Funzioni{
                .prepara = [s = s_] { g_main_context_push_thread_default(s->contesto); },
                .attendi = [s = s_] { g_main_context_iteration(s->contesto, TRUE); },
                .sveglia = [s = s_] { g_main_context_wakeup(s->contesto); },
                .congeda =
                    [s = s_] {
                      s->rilascia();
                      g_main_context_pop_thread_default(s->contesto);
                    }})) {
    // The store's services start now, not when the first recording waits for them.
    filo_->accoda([s = s_] {
      SulContesto su(*s);
      // Any span starts them; one at the epoch reads no clock from this thread.
      const std::chrono::system_clock::time_point inizio{};
      leggi(*s, inizio, inizio + std::chrono::seconds(1));
    });
  }

  ~CalendarioEds() override { g_cancellable_cancel(s_->annulla); }

  fondamenta::Compito<bool> accesso() override {
    auto io = shared_from_this();
    co_await fondamenta::passaA(*io->filo_);
    SulContesto su(*io->s_);
    co_return registro(*io->s_) != nullptr;
  }

  fondamenta::Compito<std::optional<std::vector<EventoCalendario>>> eventi(Istante da, Istante a) override {
    auto io = shared_from_this();
    co_await fondamenta::passaA(*io->filo_);
    SulContesto su(*io->s_);
    co_return leggi(*io->s_, da, a);
  }

 private:
  std::shared_ptr<StatoEds> s_;
  std::unique_ptr<fondamenta::FiloConAttesa> filo_;
};

}  // namespace

std::shared_ptr<Calendario> creaCalendarioEds() { return std::make_shared<CalendarioEds>(); }

}  // namespace piattaforma
