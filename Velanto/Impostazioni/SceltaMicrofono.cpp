/*
 * Builds the microphone picker from the stored preference and the list of connected devices. Rows,
 * current value and explanation are computed on request, and a change in the devices or in the
 * related settings emits cambiata so that QML reads them again. A choice goes back through scegli
 * into the settings, whose notification refreshes the picker in turn.
 */
#include "Velanto/Impostazioni/SceltaMicrofono.hpp"

#include <QVariantMap>

#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Audio/ElencoMicrofoni.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/Ponte/Testo.hpp"

namespace velanto {

namespace {
QVariantMap riga(const QString& valore, const QString& testo) { return {{"valore", valore}, {"testo", testo}}; }
}  // namespace

SceltaMicrofono::SceltaMicrofono(Impostazioni& impostazioni, std::shared_ptr<nucleo::ElencoMicrofoni> elenco,
                                 QObject* genitore)
    : QObject(genitore), impostazioni_(impostazioni), elenco_(std::move(elenco)) {
  cambiImpostazioni_ = impostazioni_.cambiato.collega([this](const std::string& n) {
    // These are the settings that rows, value and explanation read; another setting used there
    // must be added here or the picker would go stale.
    if (n == "uidMicrofono" || n == "nomeMicrofono" || n == "preferisciIntegrato") emit cambiata();
  });
  if (elenco_) {
    cambiElenco_ = elenco_->osservaMicrofoni([this](const auto&) { emit cambiata(); });
    cambiPredefinito_ = elenco_->osservaPredefinito([this](const auto&) { emit cambiata(); });
  }
}

SceltaMicrofono::~SceltaMicrofono() = default;

QVariantList SceltaMicrofono::righe() const {
  using fondamenta::tr;
  QVariantList l;
  std::optional<nucleo::DispositivoAudio> automatico;
  // Passing no preferred device makes this entry name what the automatic choice would use, even
  // while a specific microphone is selected.
  if (elenco_) automatico = elenco_->microfonoScelto(std::nullopt, impostazioni_.vero("preferisciIntegrato"));
  l.push_back(riga(kAutomatico, automatico ? q(tr("Automatico (") + automatico->nome + ")") : q(tr("Automatico"))));
  auto separatore = riga(kSeparatore, "──────────");
  separatore["separatore"] = true;
  l.push_back(separatore);
  bool preferitoPresente = false;
  const auto preferito = impostazioni_.testo("uidMicrofono");
  if (elenco_)
    for (const auto& d : elenco_->microfoni()) {
      l.push_back(riga(q(d.uid), q(d.nome)));
      preferitoPresente = preferitoPresente || d.uid == preferito;
    }
  // Without this row a stored but unplugged microphone would leave the current value with no match
  // in the list. If no name was stored, the UID is shown.
  if (preferito && !preferitoPresente)
    l.push_back(
        riga(q(*preferito), q(impostazioni_.testo("nomeMicrofono").value_or(*preferito) + tr(" (non collegato)"))));
  return l;
}

QString SceltaMicrofono::spiegazione() const {
  using fondamenta::tr;
  const auto preferito = impostazioni_.testo("uidMicrofono");
  if (!preferito)
    return q(tr("In automatico Velanto usa il microfono predefinito del sistema (Impostazioni → Suono). Aprire il "
                "microfono delle cuffie Bluetooth peggiora l'audio in cuffia e rallenta l'inizio della dettatura."));
  if (elenco_)
    for (const auto& d : elenco_->microfoni())
      if (d.uid == *preferito)
        return q(d.bluetooth() ? tr("Il microfono delle cuffie Bluetooth peggiora l'audio in cuffia mentre detti e "
                                    "rallenta l'inizio della dettatura. Vale anche per le riunioni.")
                               : tr("Velanto usa sempre questo, anche per le riunioni. Se lo stacchi fa come in "
                                    "automatico finché non torna."));
  std::optional<nucleo::DispositivoAudio> altro;
  if (elenco_) altro = elenco_->microfonoScelto(preferito, impostazioni_.vero("preferisciIntegrato"));
  if (!altro) return q(tr("Non è collegato, e non c'è nessun altro microfono."));
  // The name is filled in after translation, so the text looked up stays the same for every
  // device.
  return q(tr("Non è collegato: intanto Velanto usa %1, come in automatico.")).arg(q(altro->nome));
}

QString SceltaMicrofono::valore() const { return q(impostazioni_.testo("uidMicrofono").value_or(kAutomatico)); }

void SceltaMicrofono::scegli(const QString& valore) {
  // The separator is an ordinary row to the picker, so choosing it must not store its value as a
  // UID.
  if (valore == kSeparatore) return;
  if (valore == kAutomatico) {
    impostazioni_.assegna("uidMicrofono", nullptr);
    impostazioni_.assegna("nomeMicrofono", nullptr);
    return;
  }
  const auto uid = valore.toStdString();
  std::optional<std::string> nome;
  if (elenco_)
    for (const auto& d : elenco_->microfoni())
      if (d.uid == uid) nome = d.nome;
  // A device no longer listed keeps the name stored with it.
  if (!nome && impostazioni_.testo("uidMicrofono") == uid) nome = impostazioni_.testo("nomeMicrofono");
  // The name goes first because the UID is the one that triggers alCambio, with Cambio::microfono:
  // by then the name already matches. An unknown name is stored as none, so an old one does not
  // stay attached to a new UID.
  impostazioni_.assegna("nomeMicrofono", nome ? nlohmann::json(*nome) : nlohmann::json());
  impostazioni_.assegna("uidMicrofono", uid);
}

}  // namespace velanto
