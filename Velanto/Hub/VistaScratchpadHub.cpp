/*
 * Holds the notes that the last search returned and gives QML the first 20 of them. Every refresh
 * passes through carica, whose callback swaps the list and then emits the signal: a change in the
 * store calls it, and so does the end of a removal. The constructor only subscribes, so the list
 * stays empty until a first carica.
 */
#include "Velanto/Hub/VistaScratchpadHub.hpp"

#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/Hub/ContestoHub.hpp"

namespace velanto {

VistaScratchpadHub::VistaScratchpadHub(std::shared_ptr<nucleo::Taccuino> taccuino, note::Cestino cestino,
                                       ContestoHub* contesto, QObject* genitore)
    : QObject(genitore), taccuino_(std::move(taccuino)), cestino_(std::move(cestino)), contesto_(contesto) {
  if (taccuino_) osserva_ = taccuino_->osservaCambi([this] { carica(); });
}

void VistaScratchpadHub::carica() {
  note::cerca(this, taccuino_, "", [this](std::vector<nucleo::NotaRapida> l) {
    recenti_ = std::move(l);
    emit recentiCambiate();
  });
}

namespace {

// The start of a note, as much as its preview of three lines can show: a long
// note is never laid out whole for it.
QString scratchpadHubAnteprima(const std::string& testo) {
  constexpr std::size_t kMassimo = 2048;
  if (testo.size() <= kMassimo) return QString::fromStdString(testo);
  // Steps back while the byte at the cut continues a UTF-8 character, so none is split: if a
  // three-byte character starts at byte 2047, fine goes from 2048 to 2047 and the character is
  // left out.
  std::size_t fine = kMassimo;
  while (fine > 0 && (static_cast<unsigned char>(testo[fine]) & 0xC0) == 0x80) --fine;
  return QString::fromUtf8(testo.data(), static_cast<qsizetype>(fine));
}

}  // namespace

QVariantList VistaScratchpadHub::recenti() const {
  QVariantList l;
  for (std::size_t i = 0; i < recenti_.size() && i < kMostrate; ++i)
    l.push_back(QVariantMap{{"id", QString::fromStdString(recenti_[i].id.testo())},
                            {"titolo", QString::fromStdString(recenti_[i].titolo())},
                            {"testo", scratchpadHubAnteprima(recenti_[i].testo)}});
  return l;
}

void VistaScratchpadHub::apri() {
  if (contesto_) contesto_->apriFinestra(QStringLiteral("scratchpad"));
}

void VistaScratchpadHub::togli(const QString& id) {
  const auto sid = id.toStdString();
  // Looked up by id in the held list, since it may have been replaced after the view drew its row;
  // an id no longer there does nothing.
  auto it = std::find_if(recenti_.begin(), recenti_.end(), [&](const auto& n) { return n.id.testo() == sid; });
  if (it != recenti_.end()) note::togli(this, taccuino_, cestino_, *it, [this] { carica(); });
}

}  // namespace velanto
