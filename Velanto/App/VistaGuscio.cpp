#include "Velanto/App/VistaGuscio.hpp"

#include <QVariantMap>

namespace velanto {
namespace {

void appiattisci(const std::vector<VoceMenu>& voci, int livello, QVariantList& righe) {
  for (const auto& v : voci) {
    // The status line is the window's heading.
    if (v.id == "stato") continue;
    QVariantMap r;
    r["id"] = QString::fromStdString(v.id);
    r["titolo"] = QString::fromStdString(v.titolo);
    r["livello"] = livello;
    if (v.spunta) r["spunta"] = *v.spunta;
    switch (v.tipo) {
      case VoceMenu::Tipo::testo: r["tipo"] = QStringLiteral("testo"); break;
      case VoceMenu::Tipo::azione: r["tipo"] = QStringLiteral("azione"); break;
      case VoceMenu::Tipo::separatore: r["tipo"] = QStringLiteral("separatore"); break;
      case VoceMenu::Tipo::sottomenu: r["tipo"] = QStringLiteral("gruppo"); break;
    }
    righe.push_back(r);
    if (v.tipo == VoceMenu::Tipo::sottomenu) appiattisci(v.voci, livello + 1, righe);
  }
}

}  // namespace

VistaGuscio::VistaGuscio(AzioniMenu azioni, QObject* genitore) : QObject(genitore), azioni_(std::move(azioni)) {
  aggiorna(ModelloMenu{});
}

void VistaGuscio::aggiorna(const ModelloMenu& m) {
  voci_ = vociMenu(m, azioni_);
  stato_ = QString::fromStdString(rigaStato(m));
  righe_.clear();
  appiattisci(voci_, 0, righe_);
  emit cambiata();
}

void VistaGuscio::attiva(const QString& id) {
  // Only commands: a text line or a group does nothing, whatever QML asks.
  const auto* v = trovaVoce(voci_, id.toStdString());
  if (!v || v->tipo != VoceMenu::Tipo::azione || !v->azione) return;
  // On the next turn: the command may change the model, which rebuilds the rows
  // and the button that called.
  QMetaObject::invokeMethod(
      this, [f = v->azione] { f(); }, Qt::QueuedConnection);
}

}  // namespace velanto
