#pragma once
// The desktop calendar store's built-in local calendar, emptied and filled by a
// test through the store's own client library, on a GLib context of the test's
// own. Used inside tests/ambiente-desktop.sh, whose private bus starts the
// store's source registry and calendar factory on demand.
#include <gtest/gtest.h>
// GIO names a field "signals", a macro where Qt is included first.
#pragma push_macro("signals")
#undef signals
#include <libecal/libecal.h>
#pragma pop_macro("signals")

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>

namespace prova_calendario {

using Data = std::chrono::system_clock::time_point;

inline std::string messaggio(GError*& e) {
  std::string m = e ? e->message : "?";
  g_clear_error(&e);
  return m;
}

// A moment in iCalendar's UTC form.
inline std::string utc(Data t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y%m%dT%H%M%SZ", &tm);
  return b;
}
inline std::string giorno(Data t) { return utc(t).substr(0, 8); }

// The store's built-in local calendar, reached on a context of the test's own.
class CalendarioLocale {
 public:
  CalendarioLocale() {
    g_main_context_push_thread_default(contesto_);
    GError* e = nullptr;
    registro_ = e_source_registry_new_sync(nullptr, &e);
    if (!registro_) {
      errore_ = "il registro dei calendari non risponde (evolution-data-server): " + messaggio(e);
      return;
    }
    ESource* fonte = e_source_registry_ref_builtin_calendar(registro_);
    EClient* c = e_cal_client_connect_sync(fonte, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), nullptr, &e);
    g_object_unref(fonte);
    if (!c) errore_ = "il calendario locale non si apre: " + messaggio(e);
    else cliente_ = E_CAL_CLIENT(c);
  }
  // The store is the harness's, shared by every test of a run: what a test put
  // there goes with it, or a meeting a later test records would be named after
  // an event still under way.
  ~CalendarioLocale() {
    if (cliente_) svuota();
    g_clear_object(&cliente_);
    g_clear_object(&registro_);
    while (g_main_context_iteration(contesto_, FALSE)) {
    }
    g_main_context_pop_thread_default(contesto_);
    g_main_context_unref(contesto_);
  }
  CalendarioLocale(const CalendarioLocale&) = delete;
  CalendarioLocale& operator=(const CalendarioLocale&) = delete;

  const std::string& errore() const { return errore_; }

  void svuota() {
    GSList* oggetti = nullptr;
    GError* e = nullptr;
    ASSERT_TRUE(e_cal_client_get_object_list_sync(cliente_, "#t", &oggetti, nullptr, &e)) << messaggio(e);
    for (GSList* o = oggetti; o; o = o->next) {
      const gchar* uid = i_cal_component_get_uid(static_cast<ICalComponent*>(o->data));
      EXPECT_TRUE(e_cal_client_remove_object_sync(cliente_, uid, nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                                  nullptr, &e))
          << messaggio(e);
    }
    e_client_util_free_object_slist(oggetti);
  }

  // How many events the local calendar holds (a repeating one counts once).
  std::size_t quanti() {
    GSList* oggetti = nullptr;
    GError* e = nullptr;
    if (!e_cal_client_get_object_list_sync(cliente_, "#t", &oggetti, nullptr, &e)) {
      ADD_FAILURE() << messaggio(e);
      return 0;
    }
    const std::size_t n = g_slist_length(oggetti);
    e_client_util_free_object_slist(oggetti);
    return n;
  }

  // One VEVENT, its lines given without BEGIN and END.
  void aggiungi(const std::string& righe) {
    const std::string testo = "BEGIN:VEVENT\r\n" + righe + "DTSTAMP:20260101T000000Z\r\nEND:VEVENT\r\n";
    ICalComponent* c = i_cal_component_new_from_string(testo.c_str());
    ASSERT_TRUE(c) << testo;
    GError* e = nullptr;
    gchar* uid = nullptr;
    EXPECT_TRUE(e_cal_client_create_object_sync(cliente_, c, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &e))
        << messaggio(e) << "\n" << testo;
    g_free(uid);
    g_object_unref(c);
  }

 private:
  GMainContext* contesto_ = g_main_context_new();
  ESourceRegistry* registro_ = nullptr;
  ECalClient* cliente_ = nullptr;
  std::string errore_;
};

inline std::string evento(const std::string& uid, const std::string& titolo, Data da, Data a, const std::string& altro = "") {
  return "UID:" + uid + "\r\nSUMMARY:" + titolo + "\r\nDTSTART:" + utc(da) + "\r\nDTEND:" + utc(a) + "\r\n" + altro;
}

}  // namespace prova_calendario
