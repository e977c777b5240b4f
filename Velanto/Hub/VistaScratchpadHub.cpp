#include "Velanto/Hub/VistaScratchpadHub.hpp"

#include "Velanto/Hub/ContestoHub.hpp"

namespace velanto {

VistaScratchpadHub::VistaScratchpadHub(std::shared_ptr<NoteRapide> note, ContestoHub* contesto, QObject* genitore)
    : QObject(genitore), note_(std::move(note)), contesto_(contesto) {}

void VistaScratchpadHub::carica() {
  recenti_ = note_ ? note_->cerca("") : std::vector<NotaRapida>{};
  emit recentiCambiate();
}

QVariantList VistaScratchpadHub::recenti() const {
  QVariantList l;
  for (std::size_t i = 0; i < recenti_.size() && i < kMostrate; ++i)
    l.push_back(QVariantMap{{"id", QString::fromStdString(recenti_[i].id)},
                            {"titolo", QString::fromStdString(recenti_[i].titolo())},
                            {"testo", QString::fromStdString(recenti_[i].testo)}});
  return l;
}

void VistaScratchpadHub::apri() {
  if (contesto_) contesto_->apriFinestra(QStringLiteral("scratchpad"));
}

}  // namespace velanto
