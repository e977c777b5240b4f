/*
 * Builds the settings' view models once, keeps them for as long as this object lives, and creates
 * the QML window over them when mostra is first called. The window receives the models as named
 * objects, which stay owned here. Actions that belong to the rest of the application, such as
 * quitting or making the glossary page, arrive as functions in Dipendenze, and some of them may be
 * empty.
 */
#include "Velanto/Impostazioni/FinestraImpostazioni.hpp"

#include <QQmlContext>
#include <QQuickWindow>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/ElencoMicrofoni.hpp"
#include "Velanto/Impostazioni/AvvioAllAccesso.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/Impostazioni/SceltaMicrofono.hpp"
#include "Velanto/Impostazioni/VistaAccount.hpp"
#include "Velanto/Impostazioni/VistaChiave.hpp"
#include "Velanto/Impostazioni/VistaFormattazione.hpp"
#include "Velanto/Impostazioni/VistaGenerale.hpp"
#include "Velanto/Impostazioni/VistaStorico.hpp"
#include "Velanto/Impostazioni/VistaTeam.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Ponte/ModelloQml.hpp"

namespace velanto {

FinestraImpostazioni::FinestraImpostazioni(Dipendenze d, QObject* genitore) : QObject(genitore), d_(std::move(d)) {
  impostazioniQml_.reset(ModelloQml::crea(d_.impostazioni));
  avvioQml_.reset(ModelloQml::crea(d_.avvio));
  generale_ = std::make_unique<VistaGenerale>(d_.impostazioni, d_.avvio, d_.voce);
  // The language part is connected only when its source is given; the other two collaborators
  // travel with it and may be empty.
  if (d_.lingue) generale_->collegaLingue({d_.lingue, d_.annunciLingue, d_.scegliFileModello});
  if (d_.postoInstallazione) generale_->impostaAggiornamenti(*d_.postoInstallazione, d_.installabileInCasa);
  formattazione_ = std::make_unique<VistaFormattazione>(
      d_.impostazioni, VistaFormattazione::Collaboratori{nullptr, d_.collegato, d_.voce});
  // The address of the long-lived settings, not of a member, so the test lambda below can hold it
  // without going through this object.
  auto* imp = &d_.impostazioni;
  // One model for each provider, in the order of Chiavi::tutti, which is also the order the window
  // gets them in.
  for (auto s : nucleo::Chiavi::tutti) {
    VistaChiave::Collaboratori c;
    c.prova = [imp](VistaChiave::Servizio s, std::string k) {
      return ChiaviFornitori::provaChiave(s, std::move(k), imp);
    };
    // A changed key refreshes the formatting page. formattazione_ is read through `this` when the
    // call comes, so it has to exist by then; it is created above.
    c.alCambio = [this] { formattazione_->aggiorna(); };
    c.ricaricaChiavi = d_.ricaricaChiavi;
    chiavi_.push_back(std::make_unique<VistaChiave>(s, std::move(c)));
  }
  storico_ =
      std::make_unique<VistaStorico>(VistaStorico::Collaboratori{d_.storico, d_.aggiornaUltime, d_.apriFinestra, d_.svuotaDettatureNelCestino});
  // Without an audio system the picker gets no device list at all, rather than an empty one.
  microfono_ = std::make_unique<SceltaMicrofono>(
      d_.impostazioni,
      d_.sistemaAudio ? nucleo::ElencoMicrofoni::crea(d_.sistemaAudio, fondamenta::principale()) : nullptr);
  account_ = std::make_unique<VistaAccount>(d_.account, d_.voce);
  team_ = std::make_unique<VistaTeam>(d_.account);
}

FinestraImpostazioni::~FinestraImpostazioni() {
  // The window goes before the models its bindings read.
  finestra_.rilascia();
}

QQuickWindow* FinestraImpostazioni::finestra() const { return finestra_.finestra(); }

QQuickWindow* FinestraImpostazioni::mostra() {
  // An existing window skips this block and is only brought forward. If creation fails the result
  // is null and nothing is shown, so callers must check it.
  if (!finestra()) {
    QVariantList chiavi;
    // Cast to QObject* so that each variant holds the type QML knows, not the concrete class.
    for (auto& v : chiavi_) chiavi.push_back(QVariant::fromValue(static_cast<QObject*>(v.get())));
    auto oggetto = [](QObject* o) { return QVariant::fromValue(o); };
    const FinestraNelMotore::Nomi nomi{{QStringLiteral("impostazioni"), oggetto(impostazioniQml_.get())},
                                       {QStringLiteral("avvio"), oggetto(avvioQml_.get())},
                                       {QStringLiteral("generale"), oggetto(generale_.get())},
                                       {QStringLiteral("formattazione"), oggetto(formattazione_.get())},
                                       {QStringLiteral("chiavi"), chiavi},
                                       {QStringLiteral("storico"), oggetto(storico_.get())},
                                       {QStringLiteral("microfono"), oggetto(microfono_.get())},
                                       {QStringLiteral("account"), oggetto(account_.get())},
                                       {QStringLiteral("team"), oggetto(team_.get())},
                                       {QStringLiteral("finestraImpostazioni"), oggetto(this)}};
    if (!finestra_.crea(QStringLiteral("qrc:/qt/qml/Velanto/Impostazioni/ImpostazioniVista.qml"), nomi,
                        fondamenta::Registro("app"), "la finestra delle impostazioni"))
      return nullptr;
  }
  auto* f = finestra();
  // show also brings back a window that was hidden; raise puts it above the others, and
  // requestActivate asks the desktop for the focus, which it may refuse.
  f->show();
  f->raise();
  f->requestActivate();
  return f;
}

// A known name whose maker is empty ends at null, just like an unknown name.
QObject* FinestraImpostazioni::pagina(const QString& nome, QObject* genitore) const {
  if (nome == QLatin1String("glossario") && d_.paginaGlossario) return d_.paginaGlossario(genitore);
  if (nome == QLatin1String("snippet") && d_.paginaSnippet) return d_.paginaSnippet(genitore);
  return nullptr;
}

void FinestraImpostazioni::esci() {
  // The queued call carries its own copy of the function, so it does not read d_ while the quit is
  // under way. With `this` as its context, the call is dropped if this object is destroyed first.
  if (!d_.esci) return;
  // On the next turn: the quit may end the loop that runs this call.
  QMetaObject::invokeMethod(
      this, [f = d_.esci] { f(); }, Qt::QueuedConnection);
}

}  // namespace velanto
