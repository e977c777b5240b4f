// The keychain over the Secret Service (libsecret). Reads that must not ask the
// user search without unlocking: an item in a locked collection then comes back
// without its secret, which reads as "no key".
#include <libsecret/secret.h>

#include <mutex>

#include "Fondamenta/Localizzazione.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace piattaforma {

namespace {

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

class PortachiaviSegreti : public Portachiavi {
 public:
  void salva(const std::string& servizio, const std::string& account, const std::string& segreto) override {
    GError* e = nullptr;
    // The secret goes as bytes: a key is text, but the store must not judge it.
    SecretValue* v = secret_value_new(segreto.data(), static_cast<gssize>(segreto.size()), "text/plain");
    GHashTable* attributi =
        secret_attributes_build(schema(), "service", servizio.c_str(), "account", account.c_str(), nullptr);
    gboolean ok = secret_password_storev_binary_sync(schema(), attributi, SECRET_COLLECTION_DEFAULT, servizio.c_str(),
                                                     v, nullptr, &e);
    g_hash_table_unref(attributi);
    secret_value_unref(v);
    if (!ok) lancia(e);
  }

  bool cancella(const std::string& servizio, const std::string& account) override {
    GError* e = nullptr;
    gboolean tolto = secret_password_clear_sync(schema(), nullptr, &e, "service", servizio.c_str(), "account",
                                                account.c_str(), nullptr);
    if (e) lancia(e);
    return tolto;
  }

  std::optional<std::string> leggi(const std::string& servizio, const std::string& account, bool interattivo) override {
    int flag = SECRET_SEARCH_LOAD_SECRETS | (interattivo ? SECRET_SEARCH_UNLOCK : 0);
    GList* voci = cerca(servizio, account, static_cast<SecretSearchFlags>(flag));
    std::optional<std::string> r;
    if (voci) {
      SecretItem* voce = SECRET_ITEM(voci->data);
      if (SecretValue* v = secret_item_get_secret(voce)) {
        gsize n = 0;
        const gchar* dati = secret_value_get(v, &n);
        r = std::string(dati, n);
        secret_value_unref(v);
      }
    }
    g_list_free_full(voci, g_object_unref);
    return r;
  }

  bool esiste(const std::string& servizio, const std::string& account) override {
    GList* voci = cerca(servizio, account, SECRET_SEARCH_NONE);
    bool c = voci != nullptr;
    g_list_free_full(voci, g_object_unref);
    return c;
  }

 private:
  GList* cerca(const std::string& servizio, const std::string& account, SecretSearchFlags flag) {
    GError* e = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e);
    if (!s) lancia(e, true);
    GHashTable* attributi =
        secret_attributes_build(schema(), "service", servizio.c_str(), "account", account.c_str(), nullptr);
    GList* voci = secret_service_search_sync(s, schema(), attributi, flag, nullptr, &e);
    g_hash_table_unref(attributi);
    g_object_unref(s);
    if (e) {
      g_list_free_full(voci, g_object_unref);
      lancia(e);
    }
    return voci;
  }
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

std::shared_ptr<Portachiavi> creaPortachiaviSegreti() { return std::make_shared<PortachiaviSegreti>(); }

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
