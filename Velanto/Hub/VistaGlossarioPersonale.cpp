#include "Velanto/Hub/VistaGlossarioPersonale.hpp"

#include <QPointer>
#include <QUrl>

#include <fmt/format.h>

#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Cervello/Glossario/Importa.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Errore.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/ContestoHub.hpp"
#include "Velanto/Hub/SceltaFile.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

using cervello::DescrizioneErrore::descrivi;

namespace {

QString qsG(const std::string& s) { return QString::fromStdString(s); }

// Why a chosen file imports nothing: refused as it was read, no entry in it, or
// too few to be a list of terms.
std::optional<std::string> rifiutoGlossario(const SceltaFile::Letto& letto,
                                            const cervello::Importa::Esito<cervello::VoceGlossario>& esito) {
  if (!letto.rifiuto.empty()) return fondamenta::tr("File non importato, niente è cambiato: ") + letto.rifiuto;
  if (esito.voci.empty()) return fondamenta::tr("Nel file non ho trovato termini da importare.");
  if (!cervello::Importa::quasiNullaDaUsare(esito)) return std::nullopt;
  const auto usabili = cervello::Importa::usabili(esito);
  return fmt::format(fmt::runtime(usabili == 1 ? fondamenta::tr("File non importato, niente è cambiato: ho "
                                                                "riconosciuto solo 1 termine su {1} righe.")
                                               : fondamenta::tr("File non importato, niente è cambiato: ho "
                                                                "riconosciuto solo {0} termini su {1} righe.")),
                     usabili, cervello::Importa::lette(esito));
}

}  // namespace

VistaGlossarioPersonale::VistaGlossarioPersonale(Collaboratori c, QObject* genitore)
    : QObject(genitore), c_(std::move(c)), imparate_({c_.fileImparate, c_.cestino, c_.caricaGlossario}) {
  if (c_.impostazioni)
    impara_ = c_.impostazioni->cambiato.collega([this](const std::string& proprieta) {
      if (proprieta == "imparaDalleCorrezioni") emit cambiata();
    });
  if (c_.segui) segui_ = c_.segui([this] { rileggi(); });
}

QVariantList VistaGlossarioPersonale::voci() const {
  QVariantList l;
  for (const auto& v : personali_) {
    std::string varianti;
    for (const auto& x : v.varianti) varianti += (varianti.empty() ? "" : ", ") + x;
    l.push_back(QVariantMap{{"termine", qsG(v.termine)}, {"varianti", qsG(varianti)}, {"nelPrompt", v.nelPrompt}});
  }
  return l;
}

QString VistaGlossarioPersonale::introduzione() const {
  return qsG(fmt::format(
      fmt::runtime(fondamenta::tr("Il glossario dice a Velanto come si scrivono nomi e termini (Coolify, Claude "
                                  "Code…) e come la trascrizione tende a storpiarli. Ne conosce {}, compresi i tuoi.")),
      c_.quanteVoci ? c_.quanteVoci() : static_cast<int>(personali_.size())));
}

bool VistaGlossarioPersonale::impara() const {
  return !c_.impostazioni || c_.impostazioni->vero("imparaDalleCorrezioni");
}

void VistaGlossarioPersonale::impostaImpara(bool valore) {
  // The setting's change tells every page; without settings, this one alone.
  if (c_.impostazioni) c_.impostazioni->assegna("imparaDalleCorrezioni", valore);
  else emit cambiata();
}

std::optional<std::vector<cervello::VoceGlossario>> VistaGlossarioPersonale::leggi() {
  try {
    return nucleo::GlossarioPersonale::carica(c_.file);
  } catch (const std::exception& e) {
    errore_ = qsG(fondamenta::tr("Il glossario personale non si legge: ") + descrivi(e));
    return std::nullopt;
  }
}

void VistaGlossarioPersonale::carica() {
  if (auto voci = leggi()) personali_ = std::move(*voci);
  emit cambiata();
}

void VistaGlossarioPersonale::rileggi() {
  carica();
  imparate_.carica();
}

bool VistaGlossarioPersonale::salva(std::vector<cervello::VoceGlossario> voci) {
  try {
    nucleo::GlossarioPersonale::salva(voci, c_.file);
  } catch (const std::exception& e) {
    errore_ = qsG(fondamenta::tr("Non salvato: ") + descrivi(e));
    emit cambiata();
    return false;
  }
  personali_ = std::move(voci);
  errore_.clear();
  if (c_.caricaGlossario) c_.caricaGlossario();
  emit cambiata();
  return true;
}

bool VistaGlossarioPersonale::aggiungi(const QString& termine, const QString& varianti, bool nelPrompt) {
  auto v = cervello::GlossarioPersonale::voce(termine.toStdString(), varianti.toStdString(), nelPrompt);
  if (!v) return false;
  if (auto attuali = leggi()) salva(cervello::GlossarioPersonale::unisci(std::move(*attuali), {*v}));
  else emit cambiata();
  return true;
}

void VistaGlossarioPersonale::togli(int indice) {
  if (indice < 0 || static_cast<std::size_t>(indice) >= personali_.size()) return;
  const auto riga = static_cast<std::size_t>(indice);
  auto attuali = leggi();
  if (!attuali) {
    emit cambiata();
    return;
  }
  // The row's entry as the file holds it, found by its term's key: at the row's
  // place when it is there, else the first of that key.
  const auto chiave = cervello::Testo::chiave(personali_[riga].termine);
  auto conChiave = [&](const cervello::VoceGlossario& v) { return cervello::Testo::chiave(v.termine) == chiave; };
  auto it = attuali->begin() + static_cast<std::ptrdiff_t>(std::min(riga, attuali->size()));
  if (it == attuali->end() || !conChiave(*it)) it = std::find_if(attuali->begin(), attuali->end(), conChiave);
  if (it == attuali->end()) {
    // Already gone from the file: nothing to put away, the list shows the file.
    personali_ = std::move(*attuali);
    emit cambiata();
    return;
  }
  if (!c_.cestino || !c_.cestino->mettiVoceGlossario(*it)) return;
  attuali->erase(it);
  salva(std::move(*attuali));
}

void VistaGlossarioPersonale::importa(const QString& percorso) {
  auto file = percorso.startsWith(QStringLiteral("file:")) ? QUrl(percorso).toLocalFile() : percorso;
  const auto letto = SceltaFile::leggi(file.toStdString());
  const auto esito = cervello::Importa::glossario(letto.testo);
  if (auto rifiuto = rifiutoGlossario(letto, esito)) {
    importati_ = qsG(*rifiuto);
    emit cambiata();
    return;
  }
  if (auto attuali = leggi()) salva(cervello::GlossarioPersonale::unisci(std::move(*attuali), esito.voci));
  importati_ = esito.saltate
                   ? qsG(fmt::format(fmt::runtime(fondamenta::tr("Importati {} termini; {} righe saltate.")),
                                     esito.voci.size(), esito.saltate))
                   : qsG(fmt::format(fmt::runtime(fondamenta::tr("Importati {} termini.")), esito.voci.size()));
  emit cambiata();
}

void VistaGlossarioPersonale::mostraCartella() {
  const auto cartella = c_.file.parent_path();
  std::error_code ignora;
  std::filesystem::create_directories(cartella, ignora);
  const auto indirizzo = ContestoHub::indirizzoFile(cartella);
  impostaCartellaNonAperta({});
  const ContestoHub::Apritore apri = c_.apri ? c_.apri : [](const std::string& u, std::function<void(int)> nonAperto) {
    return piattaforma::Apertura::apri(u, std::move(nonAperto));
  };
  ContestoHub::apriOSegnala(apri, indirizzo, [io = QPointer<VistaGlossarioPersonale>(this), indirizzo] {
    if (io) io->impostaCartellaNonAperta(indirizzo);
  });
}

void VistaGlossarioPersonale::impostaCartellaNonAperta(const QString& indirizzo) {
  if (indirizzo == cartellaNonAperta_) return;
  cartellaNonAperta_ = indirizzo;
  emit cambiata();
}

}  // namespace velanto
