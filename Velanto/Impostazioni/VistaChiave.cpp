/*
 * Edits one provider's key without blocking the interface on the keyring. Presence query, save and
 * removal go through chiama, which works on the keychain's queue, resumes on the main executor,
 * applies the result and raises cambiata once. The test has its own coroutine and reads the
 * keychain only when no usable key is typed. Jobs sent to the queue reach the editor through weak
 * copies of io_, which expire with it. The flags set along the way decide the row's text and which
 * buttons are enabled.
 */
#include "Velanto/Impostazioni/VistaChiave.hpp"

#include <fmt/format.h>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Piattaforma/Portachiavi/CodaPortachiavi.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace velanto {

VistaChiave::VistaChiave(Servizio s, Collaboratori c, QObject* genitore)
    : QObject(genitore), servizio_(s), c_(std::move(c)) {
  // Only the test and the opener get defaults, since they are called without a check; the two
  // change callbacks may stay empty, and dopoCambio tests for that.
  if (!c_.prova)
    c_.prova = [](Servizio s, std::string k) { return ChiaviFornitori::provaChiave(s, std::move(k), nullptr); };
  if (!c_.apriIndirizzo)
    // Through the project's opener: a clean child, never our signals or descriptors.
    c_.apriIndirizzo = [](const std::string& u) { piattaforma::Apertura::apri(u); };
}

void VistaChiave::impostaNuova(const QString& t) {
  if (t == nuova_) return;
  nuova_ = t;
  emit cambiata();
}

QString VistaChiave::testoPresenza() const {
  // The order matters: while the keyring asks for a password the presence query is still waiting,
  // so testing inAttesa_ first would hide the request. presente_ comes last because it may hold an
  // older answer.
  if (chiede_)
    return QString::fromStdString(
        fondamenta::tr("Il portachiavi del desktop chiede una password in un'altra finestra"));
  // A slow keyring takes seconds: until it answers the key is neither there nor missing.
  if (inAttesa_) return QString::fromStdString(fondamenta::tr("Chiedo al portachiavi del desktop…"));
  if (nonRisponde_) return QString::fromStdString(fondamenta::tr("Il portachiavi del desktop non risponde"));
  return QString::fromStdString(presente_ ? fondamenta::tr("Nel portachiavi del desktop") : fondamenta::tr("Manca"));
}

QString VistaChiave::segnaposto() const {
  return QString::fromStdString(presente_ ? fondamenta::tr("Incolla una chiave nuova per sostituirla")
                                          : fondamenta::tr("Incolla qui la chiave"));
}

QString VistaChiave::nota() const {
  // Only Gemini has a note; any other provider gets an empty string.
  if (servizio_ != Servizio::gemini) return {};
  return QString::fromStdString(
      fondamenta::tr("In Europa Google chiede una chiave di un progetto con la fatturazione attiva."));
}

std::function<void(bool)> VistaChiave::avvisoRichiesta(Debole d) {
  return [d](bool chiede) {
    // The notice arrives on the keychain's queue, so the state change is moved to the main
    // executor. The weak pointer is locked there, at the moment of use, because the editor may go
    // while the job waits its turn.
    fondamenta::principale().accoda([d, chiede] {
      auto io = d.lock();
      if (!io || (*io)->chiede_ == chiede) return;
      (*io)->chiede_ = chiede;
      emit (*io)->cambiata();
    });
  };
}

template <class T>
void VistaChiave::chiama(std::function<T()> lavoro, std::function<void(VistaChiave&, T)> poi) {
  // A weak copy, so that a slow call neither keeps the editor alive nor touches it once it is
  // destroyed.
  Debole d = io_;
  chiamata_ = fondamenta::avvia(
      fondamenta::principale(),
      [d, lavoro = std::move(lavoro), poi = std::move(poi)]() -> fondamenta::Compito<> {
        auto avviso = avvisoRichiesta(d);
        auto c = piattaforma::sulPortachiavi<T>([lavoro, avviso] {
          // Lives exactly as long as the call to lavoro, so the notices belong to this editor's
          // call alone.
          piattaforma::AvvisoRichiesta a(avviso);
          return lavoro();
        });
        T esito = co_await std::move(c);
        // Checked after the wait, not before it: the editor can close while the keyring is
        // answering, and the result is then dropped.
        auto io = d.lock();
        if (!io) co_return;
        // Whatever the keyring asked is over once its answer is here.
        (*io)->chiede_ = false;
        // poi only changes state; the signal after it publishes that change together with the
        // cleared chiede_.
        poi(**io, std::move(esito));
        emit (*io)->cambiata();
      },
      "chiave.portachiavi");
}

void VistaChiave::appari() {
  // Set and announced before the call starts, so the row says at once that it is waiting.
  inAttesa_ = true;
  emit cambiata();
  chiama<ChiaviFornitori::Presenza>([s = servizio_] { return ChiaviFornitori::presenza(s); },
                                    [](VistaChiave& v, ChiaviFornitori::Presenza p) {
                                      v.inAttesa_ = false;
                                      v.nonRisponde_ = p == ChiaviFornitori::Presenza::nonRisponde;
                                      // No answer says nothing about the key, so presente_ keeps
                                      // its last value. If a key was found earlier and the keyring
                                      // now stays silent, the row reports the silence but the test
                                      // button stays enabled.
                                      if (!v.nonRisponde_) v.presente_ = p == ChiaviFornitori::Presenza::presente;
                                    });
}

namespace {

// A keychain write's failure, as the editor says it.
struct ErroreScrittura {
  std::string descrizione;
  bool nonRisponde = false;
};

// Turns the expected exceptions into a value, so a failed write reaches the editor as an ordinary
// result of chiama; an empty optional means success.
std::optional<ErroreScrittura> scriviNelPortachiavi(const std::function<void()>& scrivi) {
  try {
    scrivi();
  } catch (const nucleo::ErrorePortachiavi& e) {
    // The user closed the keyring's window (the password of a new keyring, an
    // unlock): nothing went wrong, and the row says what happened.
    if (e.codice() == piattaforma::ErroreSegreto::kAnnullata)
      return ErroreScrittura{
          // nonRisponde stays false here: the keyring did answer, and the row must not call it
          // silent.
          fondamenta::tr("la richiesta della password del portachiavi del desktop è stata annullata")};
    return ErroreScrittura{e.descrizione(), e.codice() == piattaforma::ErroreSegreto::kNonRisponde};
  } catch (const fondamenta::Errore& e) {
    return ErroreScrittura{e.descrizione()};
  }
  return std::nullopt;
}

}  // namespace

void VistaChiave::dopoCambio() {
  if (c_.alCambio) c_.alCambio();
  if (c_.ricaricaChiavi) c_.ricaricaChiavi();
}

// A keychain write, one at a time; its failure is said after `prefisso`.
void VistaChiave::scrivi(std::function<void()> scrittura, std::string prefisso,
                         std::function<void(VistaChiave&)> riuscita) {
  // Save and removal share this flag, so a second request during a write is dropped, not queued.
  // The callback clears it on success and on failure alike.
  if (scrivendo_) return;
  scrivendo_ = true;
  chiama<std::optional<ErroreScrittura>>(
      [scrittura] { return scriviNelPortachiavi(scrittura); },
      [prefisso, riuscita](VistaChiave& v, std::optional<ErroreScrittura> errore) {
        v.scrivendo_ = false;
        v.nonRisponde_ = errore && errore->nonRisponde;
        // A reported failure leaves the typed text and presente_ as they were, so the user can try
        // again, and nobody is told of a change that did not happen.
        if (errore) {
          v.esito_ = {prefisso + errore->descrizione, false};
          return;
        }
        // The editor's own state is updated first, so the callbacks run by dopoCambio already find
        // the new presence.
        riuscita(v);
        v.esito_.reset();
        v.dopoCambio();
      });
}

void VistaChiave::salva() {
  // The cleaned text decides, not the raw field: input that cleans to nothing never reaches the
  // keychain.
  const auto chiave = nucleo::Chiavi::pulisci(nuova_.toStdString());
  if (chiave.empty()) return;
  scrivi([chiave, s = servizio_] { nucleo::Chiavi::salva(chiave, s); }, fondamenta::tr("Non salvata: "),
         [](VistaChiave& v) {
           v.nuova_.clear();
           v.presente_ = true;
         });
}

void VistaChiave::togli() {
  scrivi([s = servizio_] { nucleo::Chiavi::cancella(s); }, fondamenta::tr("Non tolta: "),
         [](VistaChiave& v) { v.presente_ = false; });
}

void VistaChiave::apriPagina() { c_.apriIndirizzo(ChiaviFornitori::paginaChiavi(servizio_)); }

void VistaChiave::prova() {
  // provaAbilitato also requires that no test is running, so this one check keeps tests single.
  if (!provaAbilitato()) return;
  provando_ = true;
  emit cambiata();
  inCorso_ = fondamenta::avvia(
      fondamenta::principale(), [this]() { return eseguiProva(); }, "prova della chiave");
}

fondamenta::Compito<void> VistaChiave::eseguiProva() {
  std::optional<std::string> chiave;
  const auto scritta = nucleo::Chiavi::pulisci(nuova_.toStdString());
  // A typed key wins over the stored one, which lets the user test it before saving. Text that
  // cleans to nothing falls back to the keychain.
  if (!scritta.empty()) {
    chiave = scritta;
  } else {
    // On the keychain's queue: it may wait for the keyring, or for the user.
    auto lettura = piattaforma::sulPortachiavi<std::optional<std::string>>(
        [s = servizio_, avviso = avvisoRichiesta(io_)] {
          piattaforma::AvvisoRichiesta a(avviso);
          return ChiaviFornitori::leggiChiave(s);
        });
    chiave = co_await std::move(lettura);
    // This read does not pass through chiama, so the request flag has to be cleared here.
    chiede_ = false;
  }
  // Without a key the provider is not called; the message speaks of the keychain because a typed
  // key would have been used above.
  if (!chiave) {
    esito_ = {fondamenta::tr("Velanto non riesce a leggere la chiave dal portachiavi del desktop"), false};
  } else {
    auto p = c_.prova(servizio_, std::move(*chiave));
    auto e = co_await std::move(p);
    // A duration marks success. The cast drops fractions, so 850.9 ms is shown as "850 ms".
    if (e.durata) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*e.durata).count();
      esito_ = {fmt::format("{}{} ms", fondamenta::tr("Funziona: ha risposto in "), ms), true};
    } else {
      esito_ = {fondamenta::tr("Non funziona: ") + e.errore, false};
    }
  }
  // Reset before the signal, so the page sees the result and the enabled button in the same
  // refresh.
  provando_ = false;
  emit cambiata();
}

}  // namespace velanto
