#include "Piattaforma/Istanza/Istanza.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Fondamenta/Asincrono/RegistroRaffica.hpp"
#include "Fondamenta/Registro.hpp"

namespace piattaforma {

namespace {

constexpr std::uint64_t kTempoChiamata = 5'000'000;  // µs


// The bus went away under us: as good as no bus at all.
bool busPerso(int r) { return r == -ECONNREFUSED || r == -ECONNRESET || r == -ENOTCONN || r == -ENOENT || r == -EPIPE; }

}  // namespace

struct Istanza::Stato {
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  fondamenta::FiloConCiclo filo{"velanto.istanza"};
  std::mutex m;
  AlMessaggio allArrivo;
  // Another launch can be repeated at will (a web page opening addresses in a
  // loop): each kind of line is written once per burst.
  fondamenta::RegistroRaffica arrivi{fondamenta::Registro("istanza")};
  fondamenta::RegistroRaffica riaperture{fondamenta::Registro("istanza")};
  fondamenta::RegistroRaffica rifiuti{fondamenta::Registro("istanza")};

  ~Stato() {
    // The loop ends first: nothing touches the bus after this.
    filo.ferma();
    filo.attendi();
    if (slot) sd_bus_slot_unref(slot);
    if (bus) sd_bus_flush_close_unref(bus);
  }

  void consegna(std::optional<std::string> indirizzo) {
    AlMessaggio f;
    {
      std::lock_guard l(m);
      f = allArrivo;
    }
    if (f) f(std::move(indirizzo));
  }

  // Only a caller of our own user is heard.
  static bool stessoUtente(sd_bus_message* msg) {
    sd_bus_creds* c = nullptr;
    if (sd_bus_query_sender_creds(msg, SD_BUS_CREDS_EUID, &c) < 0) return false;
    uid_t uid = 0;
    bool ok = sd_bus_creds_get_euid(c, &uid) >= 0 && uid == ::geteuid();
    sd_bus_creds_unref(c);
    return ok;
  }

  int rifiuta(sd_bus_error* err, const char* nome, const char* perche) {
    rifiuti.avviso("chiamata di un altro avvio rifiutata: {}", perche);
    return sd_bus_error_set(err, nome, perche);
  }

  static int apriIndirizzo(sd_bus_message* msg, void* dati, sd_bus_error* err) {
    auto* s = static_cast<Stato*>(dati);
    if (!stessoUtente(msg)) return s->rifiuta(err, SD_BUS_ERROR_ACCESS_DENIED, "utente diverso");
    const char* indirizzo = nullptr;
    int r = sd_bus_message_read(msg, "s", &indirizzo);
    if (r < 0) return r;
    if (std::strlen(indirizzo) > kMassimo) return s->rifiuta(err, SD_BUS_ERROR_INVALID_ARGS, "indirizzo troppo lungo");
    s->arrivi.info("indirizzo ricevuto da un altro avvio");
    s->consegna(std::string(indirizzo));
    return sd_bus_reply_method_return(msg, "");
  }

  static int riapri(sd_bus_message* msg, void* dati, sd_bus_error* err) {
    auto* s = static_cast<Stato*>(dati);
    if (!stessoUtente(msg)) return s->rifiuta(err, SD_BUS_ERROR_ACCESS_DENIED, "utente diverso");
    s->riaperture.info("riapertura chiesta da un altro avvio");
    s->consegna(std::nullopt);
    return sd_bus_reply_method_return(msg, "");
  }

  static const sd_bus_vtable* tabella() {
    static const sd_bus_vtable t[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ApriIndirizzo", "s", "", &Stato::apriIndirizzo, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Riapri", "", "", &Stato::riapri, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return t;
  }

  void elabora() {
    for (;;) {
      int r = sd_bus_process(bus, nullptr);
      if (r <= 0) break;
    }
    sd_bus_flush(bus);
  }
};


Istanza::Istanza(std::shared_ptr<Stato> s) : s_(std::move(s)) {}
Istanza::~Istanza() = default;

bool Istanza::alMessaggio(AlMessaggio f) {
  {
    std::lock_guard l(s_->m);
    s_->allArrivo = std::move(f);
  }
  if (s_->filo.avviato()) return true;
  auto* stato = s_.get();
  return s_->filo.avvia(
      [stato] {
        stato->filo.osserva(sd_bus_get_fd(stato->bus), [stato] { stato->elabora(); },
                            fondamenta::FiloConCiclo::Richiamo::ancheDopoILavori);
        // Calls that came in before the loop watched the socket.
        stato->elabora();
      },
      std::chrono::seconds(5));
}

std::unique_ptr<Istanza> Istanza::prendi(const std::optional<std::string>& indirizzo, Esito& esito,
                                         std::string& motivo, const std::string& nome) {
  // Whatever owns the name would refuse it: no call, and no second instance either.
  esito = Esito::rifiutato;
  if (indirizzo && indirizzo->size() > kMassimo) {
    motivo = "indirizzo troppo lungo (" + std::to_string(indirizzo->size()) + " caratteri)";
    return nullptr;
  }
  auto s = std::make_shared<Stato>();
  int r = sd_bus_open_user(&s->bus);
  if (r < 0) {
    s->bus = nullptr;
    esito = Esito::senzaBus;
    motivo = std::string("bus di sessione non raggiungibile: ") + std::strerror(-r);
    return nullptr;
  }
  sd_bus_set_method_call_timeout(s->bus, kTempoChiamata);
  // The object is served before the name is taken, so no call can miss it.
  r = sd_bus_add_object_vtable(s->bus, &s->slot, kPercorso, kInterfaccia, Stato::tabella(), s.get());
  if (r < 0) {
    motivo = std::string("oggetto non pubblicato: ") + std::strerror(-r);
    return nullptr;
  }
  r = sd_bus_request_name(s->bus, nome.c_str(), 0);
  if (r >= 0) {
    esito = Esito::prima;
    return std::unique_ptr<Istanza>(new Istanza(std::move(s)));
  }
  if (r != -EEXIST) {
    if (busPerso(r)) esito = Esito::senzaBus;
    motivo = std::string("nome sul bus non ottenuto: ") + std::strerror(-r);
    return nullptr;
  }
  // Another instance owns the name: from here on this launch never runs the app.
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* risposta = nullptr;
  r = indirizzo ? sd_bus_call_method(s->bus, nome.c_str(), kPercorso, kInterfaccia, "ApriIndirizzo", &err, &risposta,
                                     "s", indirizzo->c_str())
                : sd_bus_call_method(s->bus, nome.c_str(), kPercorso, kInterfaccia, "Riapri", &err, &risposta, "");
  if (r < 0) motivo = std::string("l'istanza in esecuzione non ha preso la consegna: ") + (err.message ? err.message : std::strerror(-r));
  else esito = Esito::consegnato;
  sd_bus_error_free(&err);
  sd_bus_message_unref(risposta);
  return nullptr;
}

}  // namespace piattaforma
