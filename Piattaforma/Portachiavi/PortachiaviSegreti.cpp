// The keychain over the Secret Service (libsecret). Reads that must not ask the
// user search without unlocking: an item in a locked collection then comes back
// without its secret, which reads as "no key".
//
// Every call is bounded (ChiamataSegreti): a keyring that owns its bus name but
// never answers would otherwise hold each call for D-Bus's 25 s. The bound is on
// each round trip, not on the whole call: a slow keyring is not a silent one. After a call
// that ran out of time, a spell of silence follows in which calls fail at once.
// The service proxy is a subclass of libsecret's whose prompt hooks tell the call
// when the keyring opens a window for the user, so that waiting for the user is
// not taken for silence, and when the user cancels it.
#include <libsecret/secret.h>

#include <mutex>
#include <optional>
#include <utility>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Portachiavi/ChiamataSegreti.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace piattaforma {

namespace {

const fondamenta::Registro registroSegreti("portachiavi");

const SecretSchema* schema() {
  static const SecretSchema s = {"com.morvalesolutions.velanto.Password",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// ---- the service proxy that tells the call about the keyring's windows ----

struct ServizioConRichieste {
  SecretService parent;
};
struct ServizioConRichiesteClass {
  SecretServiceClass parent_class;
};

GType servizio_con_richieste_get_type();
G_DEFINE_TYPE(ServizioConRichieste, servizio_con_richieste, SECRET_TYPE_SERVICE)

struct RichiestaInCorso {
  GAsyncReadyCallback fatto;
  gpointer dati;
  ChiamataSegreti* chiamata;
  GDBusConnection* connessione = nullptr;
  guint ascolto = 0;
};

// The keyring ends its window with the signal Completed, which says whether the
// user dismissed it: libsecret keeps that to itself (a dismissed window for a new
// keyring even hands back a path, "/"), so the call hears it from the signal too.
void richiestaCompletata(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parametri, gpointer dati) {
  if (!g_variant_is_of_type(parametri, G_VARIANT_TYPE("(bv)"))) return;
  gboolean rifiutata = FALSE;
  g_variant_get(parametri, "(bv)", &rifiutata, nullptr);
  if (rifiutata) static_cast<ChiamataSegreti*>(dati)->richiestaAnnullata();
}

void richiestaChiusa(GObject* sorgente, GAsyncResult* r, gpointer dati) {
  auto* q = static_cast<RichiestaInCorso*>(dati);
  const RichiestaInCorso copia = *q;
  delete q;
  if (copia.ascolto) g_dbus_connection_signal_unsubscribe(copia.connessione, copia.ascolto);
  if (copia.connessione) g_object_unref(copia.connessione);
  if (copia.chiamata) copia.chiamata->richiestaFinita();
  copia.fatto(sorgente, r, copia.dati);
}

void richiestaAsincrona(SecretService* self, SecretPrompt* prompt, const GVariantType* tipo, GCancellable* annulla,
                        GAsyncReadyCallback fatto, gpointer dati) {
  auto* q = new RichiestaInCorso{fatto, dati, ChiamataSegreti::corrente()};
  if (q->chiamata) {
    q->chiamata->richiestaIniziata();
    // Heard before libsecret hears it: this subscription comes first.
    auto* proxy = G_DBUS_PROXY(prompt);
    q->connessione = G_DBUS_CONNECTION(g_object_ref(g_dbus_proxy_get_connection(proxy)));
    gchar* proprietario = g_dbus_proxy_get_name_owner(proxy);
    q->ascolto = g_dbus_connection_signal_subscribe(q->connessione, proprietario, "org.freedesktop.Secret.Prompt",
                                                    "Completed", g_dbus_proxy_get_object_path(proxy), nullptr,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, &richiestaCompletata, q->chiamata,
                                                    nullptr);
    g_free(proprietario);
  }
  SECRET_SERVICE_CLASS(servizio_con_richieste_parent_class)
      ->prompt_async(self, prompt, tipo, annulla, &richiestaChiusa, q);
}

GVariant* richiestaSincrona(SecretService* self, SecretPrompt* prompt, GCancellable* annulla, const GVariantType* tipo,
                            GError** errore) {
  auto* chiamata = ChiamataSegreti::corrente();
  if (chiamata) chiamata->richiestaIniziata();
  GVariant* r =
      SECRET_SERVICE_CLASS(servizio_con_richieste_parent_class)->prompt_sync(self, prompt, annulla, tipo, errore);
  if (chiamata) chiamata->richiestaFinita();
  return r;
}

void servizio_con_richieste_init(ServizioConRichieste*) {}

void servizio_con_richieste_class_init(ServizioConRichiesteClass* c) {
  auto* s = SECRET_SERVICE_CLASS(c);
  s->prompt_async = richiestaAsincrona;
  s->prompt_sync = richiestaSincrona;
}

// ---- failures ----

// Turns a libsecret failure into the keychain's status code and message.
[[noreturn]] void lancia(GError* e, bool servizioMancante = false) {
  int codice = ErroreSegreto::kInterno;
  std::string messaggio = fondamenta::tr("errore del servizio dei segreti");
  if (servizioMancante || (e && (e->domain == G_DBUS_ERROR || e->domain == G_IO_ERROR))) {
    codice = ErroreSegreto::kNonDisponibile;
    messaggio = fondamenta::tr("servizio dei segreti non disponibile");
  } else if (e && e->domain == SECRET_ERROR && e->code == SECRET_ERROR_IS_LOCKED) {
    codice = ErroreSegreto::kInterazioneNegata;
    messaggio = fondamenta::tr("portachiavi bloccato");
  }
  if (e) g_error_free(e);
  throw ErroreSegreto(codice, messaggio);
}

// A GObject reference released at the end of its scope.
template <class T>
struct Rif {
  T* p = nullptr;
  Rif() = default;
  explicit Rif(T* q) : p(q) {}
  Rif(const Rif&) = delete;
  Rif& operator=(const Rif&) = delete;
  ~Rif() {
    if (p) g_object_unref(p);
  }
};

struct Attributi {
  GHashTable* t;
  Attributi(const std::string& servizio, const std::string& account)
      : t(secret_attributes_build(schema(), "service", servizio.c_str(), "account", account.c_str(), nullptr)) {}
  Attributi(const Attributi&) = delete;
  Attributi& operator=(const Attributi&) = delete;
  ~Attributi() { g_hash_table_unref(t); }
};

struct Valore {
  SecretValue* v;
  explicit Valore(SecretValue* w) : v(w) {}
  Valore(const Valore&) = delete;
  Valore& operator=(const Valore&) = delete;
  ~Valore() { secret_value_unref(v); }
};

struct Voci {
  GList* l = nullptr;
  Voci() = default;
  Voci(const Voci&) = delete;
  Voci& operator=(const Voci&) = delete;
  ~Voci() { g_list_free_full(l, g_object_unref); }
};

// ---- the calls ----

class PortachiaviSegreti : public Portachiavi {
 private:
  // One bounded call, or a failure at once while the keyring has lately been
  // silent; `cosa` of `servizio` names it in the log.
  template <class F>
  auto limitata(const char* cosa, const std::string& servizio, F corpo) {
    {
      std::lock_guard l(m_);
      if (mutoFino_ && fondamenta::orologio().adesso() < *mutoFino_) throw ChiamataSegreti::nonRisponde();
    }
    try {
      ChiamataSegreti c(limiti_.limite);
      return corpo(c);
    } catch (const ErroreSegreto& e) {
      if (e.codice() == ErroreSegreto::kNonRisponde) {
        {
          std::lock_guard l(m_);
          mutoFino_ = fondamenta::orologio().adesso() + limiti_.riposo;
        }
        registroSegreti.avviso("il portachiavi del desktop non risponde entro {} ms: non lo si aspetta per {} s",
                               limiti_.limite.count(),
                               std::chrono::duration_cast<std::chrono::seconds>(limiti_.riposo).count());
      }
      if (e.codice() == ErroreSegreto::kAnnullata)
        registroSegreti.notice("{} di {}: la richiesta del portachiavi del desktop è stata annullata", cosa, servizio);
      throw;
    }
  }

  // A proxy of our own for this call: its prompts are told to the call.
  static SecretService* apri(ChiamataSegreti& c) {
    GError* e = nullptr;
    SecretService* s = c.passo(
        [](GCancellable* annulla, GAsyncReadyCallback fatto, gpointer dati) {
          secret_service_open(servizio_con_richieste_get_type(), nullptr, SECRET_SERVICE_NONE, annulla, fatto, dati);
        },
        [](GAsyncResult* r, GError** e) { return secret_service_open_finish(r, e); }, &e);
    if (!s) lancia(e, true);
    // One read is several round trips: each answer of the keyring's restarts the bound.
    gchar* proprietario = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(s));
    c.segui(g_dbus_proxy_get_connection(G_DBUS_PROXY(s)), g_dbus_proxy_get_name(G_DBUS_PROXY(s)), proprietario);
    g_free(proprietario);
    return s;
  }

  static GList* cerca(ChiamataSegreti& c, SecretService* s, const std::string& servizio, const std::string& account,
                      SecretSearchFlags flag) {
    Attributi a(servizio, account);
    GError* e = nullptr;
    GList* voci = c.passo(
        [&](GCancellable* annulla, GAsyncReadyCallback fatto, gpointer dati) {
          secret_service_search(s, schema(), a.t, flag, annulla, fatto, dati);
        },
        [s](GAsyncResult* r, GError** e) { return secret_service_search_finish(s, r, e); }, &e);
    if (e) {
      g_list_free_full(voci, g_object_unref);
      lancia(e);
    }
    return voci;
  }

 public:
  explicit PortachiaviSegreti(LimitiSegreti limiti) : limiti_(limiti) {}

  void salva(const std::string& servizio, const std::string& account, const std::string& segreto) override {
    limitata("salvataggio", servizio, [&](ChiamataSegreti& c) {
      Rif<SecretService> s(apri(c));
      Attributi a(servizio, account);
      // The secret goes as bytes: a key is text, but the store must not judge it.
      Valore v(secret_value_new(segreto.data(), static_cast<gssize>(segreto.size()), "text/plain"));
      GError* e = nullptr;
      const bool riuscito = c.passo(
          [&](GCancellable* annulla, GAsyncReadyCallback fatto, gpointer dati) {
            secret_service_store(s.p, schema(), a.t, SECRET_COLLECTION_DEFAULT, servizio.c_str(), v.v, annulla, fatto,
                                 dati);
          },
          [&](GAsyncResult* r, GError** e) { return secret_service_store_finish(s.p, r, e); }, &e);
      if (!riuscito) lancia(e);
      return 0;
    });
  }

  bool cancella(const std::string& servizio, const std::string& account) override {
    return limitata("cancellazione", servizio, [&](ChiamataSegreti& c) {
      Rif<SecretService> s(apri(c));
      Attributi a(servizio, account);
      GError* e = nullptr;
      const bool tolto = c.passo(
          [&](GCancellable* annulla, GAsyncReadyCallback fatto, gpointer dati) {
            secret_service_clear(s.p, schema(), a.t, annulla, fatto, dati);
          },
          [&](GAsyncResult* r, GError** e) { return secret_service_clear_finish(s.p, r, e); }, &e);
      if (e) lancia(e);
      return tolto;
    });
  }

  std::optional<std::string> leggi(const std::string& servizio, const std::string& account, bool interattivo) override {
    return limitata("lettura", servizio, [&](ChiamataSegreti& c) {
      int flag = SECRET_SEARCH_LOAD_SECRETS | (interattivo ? SECRET_SEARCH_UNLOCK : 0);
      Rif<SecretService> s(apri(c));
      Voci voci;
      voci.l = cerca(c, s.p, servizio, account, static_cast<SecretSearchFlags>(flag));
      std::optional<std::string> r;
      if (voci.l) {
        SecretItem* voce = SECRET_ITEM(voci.l->data);
        if (SecretValue* v = secret_item_get_secret(voce)) {
          gsize n = 0;
          const gchar* dati = secret_value_get(v, &n);
          r = std::string(dati, n);
          secret_value_unref(v);
        }
      }
      return r;
    });
  }

  bool esiste(const std::string& servizio, const std::string& account) override {
    return limitata("ricerca", servizio, [&](ChiamataSegreti& c) {
      Rif<SecretService> s(apri(c));
      Voci voci;
      voci.l = cerca(c, s.p, servizio, account, SECRET_SEARCH_NONE);
      return voci.l != nullptr;
    });
  }

 private:
  const LimitiSegreti limiti_;
  std::mutex m_;
  std::optional<fondamenta::Istante> mutoFino_;
};

std::mutex& mutexInstallato() {
  static std::mutex m;
  return m;
}
std::shared_ptr<Portachiavi>& installato() {
  static std::shared_ptr<Portachiavi> p;
  return p;
}

}  // namespace

std::shared_ptr<Portachiavi> creaPortachiaviSegreti(LimitiSegreti limiti) {
  return std::make_shared<PortachiaviSegreti>(limiti);
}

Portachiavi& portachiavi() {
  std::lock_guard l(mutexInstallato());
  auto& p = installato();
  if (!p) p = creaPortachiaviSegreti();
  return *p;
}

void installaPortachiavi(std::shared_ptr<Portachiavi> p) {
  std::lock_guard l(mutexInstallato());
  installato() = std::move(p);
}

}  // namespace piattaforma
