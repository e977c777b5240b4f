/*
 * Keeps the index of the group shown, picks a key inside the settings' "stili" from it, and serves
 * the page the style stored there. scelto reads the choice and scegli writes it. The page's
 * refresh comes back through the settings' change signal, so a choice stored by other code shows
 * here too.
 */
#include "Velanto/Hub/VistaStili.hpp"

#include <QCoreApplication>

#include "Cervello/Formattazione/Stile.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {
namespace {

// The order matches the labels in gruppi() and the cases in esempi(). impostaGruppo keeps gruppo_
// within 0–3, so indexing this table stays in range.
const char* const stiliGruppi[] = {"messaggi", "lavoro", "email", "altro"};
const char* const stiliNomi[] = {"formale", "informale", "moltoInformale"};

}  // namespace

VistaStili::VistaStili(Impostazioni& impostazioni, QObject* genitore)
    : QObject(genitore), impostazioni_(impostazioni) {
  osserva_ = impostazioni_.cambiato.collega([this](const std::string& nome) {
    if (nome == "stili") emit cambiata();
  });
}

void VistaStili::impostaGruppo(int g) {
  if (g < 0 || g > 3 || g == gruppo_) return;
  gruppo_ = g;
  emit cambiata();
}

QStringList VistaStili::gruppi() const {
  return {tr("Messaggi personali"), tr("Messaggi di lavoro"), tr("Email"), tr("Altro")};
}

QString VistaStili::esempi() const {
  switch (gruppo_) {
    case 0: return tr("WhatsApp, Telegram, Signal…");
    case 1: return tr("Slack, Teams, Discord…");
    case 2: return tr("Thunderbird, Evolution, Gmail nel browser…");
    default: return tr("Tutte le altre app: editor di codice, prompt per l'AI, documenti, note.");
  }
}

QString VistaStili::scelto() const {
  const auto& m = impostazioni_.valore("stili");
  // A value of the wrong type is treated like a missing one and ends at "formale".
  if (m.is_object())
    if (auto it = m.find(stiliGruppi[gruppo_]); it != m.end() && it->is_string())
      return QString::fromStdString(it->get<std::string>());
  return QStringLiteral("formale");
}

QVariantList VistaStili::stili() const {
  static const QString esempio = tr(kEsempio);
  const QString titoli[] = {tr("Formale"), tr("Informale"), tr("Molto informale")};
  const QString descrizioni[] = {tr("Maiuscole e punteggiatura complete."), tr("Maiuscole, niente punto finale."),
                                 tr("Minuscole e niente punto finale.")};
  const auto attuale = scelto();
  QVariantList l;
  // Row i joins titoli, descrizioni, Stile::tutti and stiliNomi, so all four must keep one order.
  // A stored name outside stiliNomi marks no row as chosen.
  for (int i = 0; i < 3; ++i)
    l.push_back(QVariantMap{
        {"titolo", titoli[i]},
        {"descrizione", descrizioni[i]},
        {"esempio", QString::fromStdString(cervello::Stile::applica(esempio.toStdString(), {}, false,
                                                                    cervello::Stile::tutti[static_cast<std::size_t>(i)]))},
        {"scelto", attuale == QLatin1String(stiliNomi[i])}});
  return l;
}

void VistaStili::scegli(int stile) {
  if (stile < 0 || stile > 2) return;
  auto m = impostazioni_.valore("stili");
  if (!m.is_object()) m = nlohmann::json::object();
  // The other groups' choices stay in the copy: group 1 with style 2 stores "lavoro":
  // "moltoInformale".
  m[stiliGruppi[gruppo_]] = stiliNomi[stile];
  impostazioni_.assegna("stili", m);
}

}  // namespace velanto
