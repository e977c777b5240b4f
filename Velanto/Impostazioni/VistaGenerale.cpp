#include "Velanto/Impostazioni/VistaGenerale.hpp"

#include <QVariantMap>

#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"
#include "Velanto/Impostazioni/TastiModoGrezzi.hpp"

namespace velanto {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

VistaGenerale::VistaGenerale(Impostazioni& impostazioni, AvvioAllAccesso& avvio, nucleo::VoceDelMac voce,
                             QObject* genitore)
    : QObject(genitore), impostazioni_(impostazioni), avvio_(avvio), voce_(voce) {
  cambi_ = impostazioni_.cambiato.collega([this](const std::string& n) {
    if (n == "tasto" || n == "tastoPrompt" || n == "tastoPunteggiatura" || n == "uidMicrofono") emit cambiata();
  });
}

QVariantList VistaGenerale::tasti() const {
  QVariantList l;
  for (auto s : {nucleo::SceltaTasto::fn, nucleo::SceltaTasto::comandoDestro, nucleo::SceltaTasto::controlloOpzione})
    l.push_back(QVariantMap{{"valore", q(std::string(nucleo::nome(s)))}, {"testo", q(nucleo::descrizione(s))}});
  return l;
}

QVariantList VistaGenerale::scelte(const char* altro) const {
  const auto occupato = impostazioni_.valore(altro).get<std::string>();
  QVariantList l;
  for (const auto& t : tastiModoAmmessi(impostazioni_.tasto()))
    if (t != occupato)
      l.push_back(QVariantMap{
          {"valore", q(t)}, {"testo", q(etichettaTastoModo(t))}, {"modificatore", tastoModoModificatore(t)}});
  return l;
}

QString VistaGenerale::combinazione(const char* proprieta) const {
  return q(impostazioni_.etichetteTasti()[std::string_view(proprieta) == "tastoPrompt" ? 1 : 2]);
}

QString VistaGenerale::testoTieni() const {
  return q(fondamenta::tr("Tieni ") + etichettaTasto(impostazioni_.tasto()) +
           fondamenta::tr(
               " e aggiungi il tasto in più, anche a metà frase: ⌃, ⇧ e ⌥ si tengono, una lettera basta toccarla e "
               "non si scrive. Col Prompt quello che detti diventa un prompt fatto bene, nella forma dell'AI in cui "
               "incolli; con la Punteggiatura a voce «virgola», «punto», «due punti, vai a capo» diventano segni."));
}

std::vector<std::string> VistaGenerale::lettere() const {
  std::vector<std::string> r;
  for (const char* p : {"tastoPrompt", "tastoPunteggiatura"}) {
    auto t = impostazioni_.valore(p).get<std::string>();
    if (!tastoModoModificatore(t)) r.push_back(t);
  }
  return r;
}

QString VistaGenerale::notaLettere() const {
  const auto l = lettere();
  if (l.empty()) return {};
  std::vector<std::string> combinazioni;
  for (const auto& x : l) combinazioni.push_back(combinazioneTastoModo(impostazioni_.tasto(), x));
  return q(fondamenta::tr(
               "Con l'immissione protetta accesa (un campo password, 1Password, «Proteggi immissione da tastiera» del "
               "Terminale) macOS non dà le lettere a Velanto: lì per i modi funzionano solo ⌃, ⇧ e ⌥, e con ") +
           elencaConE(combinazioni) + fondamenta::tr(" la lettera si scrive nell'app."));
}

QString VistaGenerale::notaComando() const {
  const auto l = lettere();
  if (l.empty() || impostazioni_.tasto() != nucleo::SceltaTasto::comandoDestro) return {};
  std::vector<std::string> v;
  for (const auto& x : l) v.push_back("⌘" + x);
  return q(fondamenta::tr("Con ⌘ destro la lettera del modo è di Velanto, anche in un tocco veloce: per ") +
           elencaConE(v) + fondamenta::tr(" usa il ⌘ sinistro."));
}

QString VistaGenerale::notaLingua() const { return q(nucleo::notaFormattazione(voce_)); }

QString VistaGenerale::testoProposta() const {
  return q(
      fondamenta::tr("Nelle app dove scrivi a un'AI compare «Fanne un prompt: Compatto · Esteso»: un clic, o ") +
      etichettaTasto(impostazioni_.tasto()) +
      fondamenta::tr(
          " e «compatto». Il testo selezionato si legge solo quando serve, e non lascia il Mac finché non scegli."));
}

void VistaGenerale::appari() { avvio_.aggiorna(); }

}  // namespace velanto
