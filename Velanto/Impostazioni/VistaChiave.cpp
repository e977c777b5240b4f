#include "Velanto/Impostazioni/VistaChiave.hpp"

#include <fmt/format.h>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"

namespace velanto {

VistaChiave::VistaChiave(Servizio s, Collaboratori c, QObject* genitore)
    : QObject(genitore), servizio_(s), c_(std::move(c)) {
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
  return QString::fromStdString(presente_ ? fondamenta::tr("Nel portachiavi del desktop") : fondamenta::tr("Manca"));
}

QString VistaChiave::segnaposto() const {
  return QString::fromStdString(presente_ ? fondamenta::tr("Incolla una chiave nuova per sostituirla")
                                          : fondamenta::tr("Incolla qui la chiave"));
}

QString VistaChiave::nota() const {
  if (servizio_ != Servizio::gemini) return {};
  return QString::fromStdString(
      fondamenta::tr("In Europa Google chiede una chiave di un progetto con la fatturazione attiva."));
}

void VistaChiave::appari() {
  presente_ = ChiaviFornitori::chiavePresente(servizio_);
  emit cambiata();
}

void VistaChiave::dopoCambio() {
  if (c_.alCambio) c_.alCambio();
  if (c_.ricaricaChiavi) c_.ricaricaChiavi();
}

void VistaChiave::salva() {
  const auto chiave = nucleo::Chiavi::pulisci(nuova_.toStdString());
  if (chiave.empty()) return;
  try {
    nucleo::Chiavi::salva(chiave, servizio_);
  } catch (const fondamenta::Errore& e) {
    esito_ = {fondamenta::tr("Non salvata: ") + e.descrizione(), false};
    emit cambiata();
    return;
  }
  nuova_.clear();
  presente_ = true;
  esito_.reset();
  emit cambiata();
  dopoCambio();
}

void VistaChiave::togli() {
  try {
    nucleo::Chiavi::cancella(servizio_);
  } catch (const fondamenta::Errore& e) {
    esito_ = {fondamenta::tr("Non tolta: ") + e.descrizione(), false};
    emit cambiata();
    return;
  }
  presente_ = false;
  esito_.reset();
  emit cambiata();
  dopoCambio();
}

void VistaChiave::apriPagina() { c_.apriIndirizzo(ChiaviFornitori::paginaChiavi(servizio_)); }

void VistaChiave::prova() {
  if (!provaAbilitato()) return;
  provando_ = true;
  emit cambiata();
  inCorso_ = fondamenta::avvia(
      fondamenta::principale(), [this]() { return eseguiProva(); }, "prova della chiave");
}

fondamenta::Compito<void> VistaChiave::eseguiProva() {
  std::optional<std::string> chiave;
  const auto scritta = nucleo::Chiavi::pulisci(nuova_.toStdString());
  if (!scritta.empty()) {
    chiave = scritta;
  } else {
    // The keychain may block: read it off the main thread.
    auto lettura =
        fondamenta::avvia(fondamenta::sfondo(), [s = servizio_]() -> fondamenta::Compito<std::optional<std::string>> {
          co_return ChiaviFornitori::leggiChiave(s);
        });
    chiave = co_await lettura.valore();
  }
  if (!chiave) {
    esito_ = {fondamenta::tr("Velanto non riesce a leggere la chiave dal portachiavi del desktop"), false};
  } else {
    auto p = c_.prova(servizio_, std::move(*chiave));
    auto e = co_await std::move(p);
    if (e.durata) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*e.durata).count();
      esito_ = {fmt::format("{}{} ms", fondamenta::tr("Funziona: ha risposto in "), ms), true};
    } else {
      esito_ = {fondamenta::tr("Non funziona: ") + e.errore, false};
    }
  }
  provando_ = false;
  emit cambiata();
}

}  // namespace velanto
