/*
 * Keeps two editable lists, glossary terms and snippets, in step with the file behind each. Every
 * edit and import runs as a callback inside modifica, which turns an exception into the message,
 * reads the file again and, if nothing threw, calls alCambio_. The rows in voci_ come from rileggi
 * alone, through the derived class's leggi, so the view shows what the file holds and not what an
 * edit meant to write.
 */
#include "Velanto/Impostazioni/VistaGlossarioSnippet.hpp"

#include <QVariantMap>
#include <algorithm>
#include <fmt/format.h>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/Importa.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/Hub/SceltaFile.hpp"
#include "Velanto/Ponte/Testo.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroVistaGlossarioSnippet("impostazioni");


// "a, b ,c" -> a, b, c (blank pieces dropped).
std::vector<std::string> varianti(const QString& testo) {
  std::vector<std::string> r;
  // SkipEmptyParts drops only pieces with no characters at all, so "a, ,b" still yields " "; the
  // trim and the second test remove that one and leave a, b.
  for (const auto& v : testo.split(',', Qt::SkipEmptyParts))
    if (auto t = v.trimmed(); !t.isEmpty()) r.push_back(t.toStdString());
  return r;
}

// fmt::runtime is needed because the formats come from tr at run time. With 12 and 3 the
// untranslated text reads "Importate 12 voci, 3 righe saltate".
std::string esitoImportazione(std::size_t voci, int saltate) {
  auto testo = fmt::format(fmt::runtime(fondamenta::tr("Importate {} voci")), voci);
  if (saltate > 0) testo += fmt::format(fmt::runtime(fondamenta::tr(", {} righe saltate")), saltate);
  return testo;
}
}  // namespace

VistaElenco::VistaElenco(std::filesystem::path file, std::function<void()> alCambio, std::string illeggibile,
                         QObject* genitore)
    : QObject(genitore), file_(std::move(file)), alCambio_(std::move(alCambio)), illeggibile_(std::move(illeggibile)) {}

void VistaElenco::rileggi() {
  try {
    voci_ = leggi();
    leggibile_ = true;
  } catch (const std::exception& e) {
    // A failed read empties the rows, so none are left on screen for a file that can't be read.
    // The message replaces one just set by modifica and names only the file; the exception's text
    // goes to the log as Privato.
    voci_.clear();
    leggibile_ = false;
    messaggio_ = q(illeggibile_ + file_.filename().string());
    registroVistaGlossarioSnippet.errore("{}: {}", file_.filename().string(), fondamenta::Privato{e.what()});
  }
  emit cambiata();
}

void VistaElenco::dici(std::string messaggio) {
  messaggio_ = q(messaggio);
  emit cambiata();
}

void VistaElenco::appari() {
  messaggio_.clear();
  rileggi();
}

// Only an exception makes this false: a `cambio` that returns early counts as success. The re-read
// comes before alCambio_, so voci_ is already up to date when it runs, and its emit also publishes
// any message the callback left.
bool VistaElenco::modifica(const std::function<void()>& cambio, const std::string& seFallisce) {
  bool riuscita = true;
  try {
    cambio();
  } catch (const std::exception& e) {
    messaggio_ = q(seFallisce + e.what());
    riuscita = false;
  }
  rileggi();
  if (riuscita && alCambio_) alCambio_();
  return riuscita;
}

void VistaElenco::importa(const QString& percorso) {
  const auto p = percorso.trimmed().toStdString();
  if (p.empty()) return dici(fondamenta::tr("Scrivi il percorso del file da importare."));
  modifica([&] { messaggio_ = q(importaDa(p)); }, fondamenta::tr("File non importato, niente è cambiato: "));
}

VistaElenco::~VistaElenco() = default;

void VistaElenco::scegli(QWindow* finestra) {
  // Built on first use and kept, with this object as the parent that deletes it. Connecting inside
  // the branch leaves a single connection, so an accepted file is imported once however often the
  // chooser was opened.
  if (!dialogo_) {
    dialogo_ = new DialogoFile(this);
    dialogo_->setProperty("title", q(fondamenta::tr("Scegli il file da importare")));
    dialogo_->setProperty("nameFilters", QStringList{q(tipiFile()), q(fondamenta::tr("Tutti i file (*)"))});
    connect(dialogo_, &DialogoFile::accepted, this, [this] { importa(dialogo_->selectedFile().toLocalFile()); });
  }
  dialogo_->impostaFinestra(finestra);
  if (!dialogo_->open()) dici(dialogo_->errore().toStdString());
}

VistaGlossario::VistaGlossario(std::filesystem::path file, std::function<void()> alCambio, QObject* genitore)
    : VistaElenco(std::move(file), std::move(alCambio),
                  fondamenta::tr("Il glossario personale è illeggibile: correggi o togli il file "), genitore) {
  // Called here and not in the base constructor, where leggi is still pure virtual; by now the
  // call reaches this class's own leggi.
  rileggi();
}

QVariantList VistaGlossario::leggi() const {
  QVariantList r;
  for (const auto& v : nucleo::GlossarioPersonale::carica(file_)) {
    std::string elenco;
    for (const auto& x : v.varianti) elenco += (elenco.empty() ? "" : ", ") + x;
    r.push_back(QVariantMap{{"termine", q(v.termine)}, {"varianti", q(elenco)}});
  }
  return r;
}

std::string VistaGlossario::importaDa(const std::filesystem::path& scelto) {
  auto r = nucleo::GlossarioPersonale::importa(scelto, file_);
  return esitoImportazione(r.voci, r.saltate);
}

std::string VistaGlossario::tipiFile() const {
  return fondamenta::tr("Elenchi di termini (*.csv *.tsv *.json *.txt)");
}

bool VistaGlossario::aggiungi(const QString& termine, const QString& elenco) {
  const auto t = termine.trimmed().toStdString();
  if (t.empty()) {
    dici(fondamenta::tr("Scrivi il termine come va scritto."));
    return false;
  }
  return modifica(
      [&] {
        // A term already listed (same key) gets the new variants.
        auto voci = nucleo::GlossarioPersonale::carica(file_);
        const auto chiave = cervello::Testo::chiave(t);
        auto v = std::find_if(voci.begin(), voci.end(), [&](const cervello::VoceGlossario& x) {
          return cervello::Testo::chiave(x.termine) == chiave;
        });
        if (v == voci.end()) v = voci.insert(voci.end(), cervello::VoceGlossario{});
        // Both fields are overwritten, not merged: a stored term with variants a, b that is added
        // again with c ends up with c alone, in the spelling just typed.
        v->termine = t;
        v->varianti = varianti(elenco);
        nucleo::GlossarioPersonale::salva(voci, file_);
        dici({});
      },
      fondamenta::tr("Voce non salvata: "));
}

// `indice` is a row of voci_, which leggi builds in file order, so it is also a position in the
// list loaded here; one out of range changes nothing. metti_ is asked before the file is written,
// so a refusal can still stop the removal.
void VistaGlossario::togli(int indice) {
  modifica(
      [&] {
        auto voci = nucleo::GlossarioPersonale::carica(file_);
        if (indice < 0 || static_cast<std::size_t>(indice) >= voci.size()) return;
        if (metti_ && !metti_(voci[static_cast<std::size_t>(indice)])) return;  // the trash refused: it stays
        voci.erase(voci.begin() + indice);
        nucleo::GlossarioPersonale::salva(voci, file_);
      },
      fondamenta::tr("Voce non tolta: "));
}

VistaSnippet::VistaSnippet(std::filesystem::path file, std::function<void()> alCambio, QObject* genitore)
    : VistaElenco(std::move(file), std::move(alCambio),
                  fondamenta::tr("Gli snippet sono illeggibili: correggi o togli il file "), genitore) {
  rileggi();
}

QVariantList VistaSnippet::leggi() const {
  QVariantList r;
  for (const auto& v : nucleo::Snippet::carica(file_))
    r.push_back(QVariantMap{{"frase", q(v.frase)}, {"testo", q(v.testo)}});
  return r;
}

std::string VistaSnippet::importaDa(const std::filesystem::path& scelto) {
  auto esito = cervello::Importa::snippet(nucleo::GlossarioPersonale::leggiTesto(scelto));
  // Read all, then written in one step: a failure leaves the snippets as they were.
  nucleo::Snippet::salva(cervello::Snippet::unisci(esito.voci, nucleo::Snippet::carica(file_)), file_);
  return esitoImportazione(esito.voci.size(), esito.saltate);
}

std::string VistaSnippet::tipiFile() const { return fondamenta::tr("Elenchi di snippet (*.csv *.tsv *.json)"); }

bool VistaSnippet::aggiungi(const QString& frase, const QString& testo) {
  return modifica(
      [&] {
        nucleo::Snippet::aggiungi(frase.toStdString(), testo.toStdString(), file_);
        dici({});
      },
      fondamenta::tr("Snippet non salvato: "));
}

void VistaSnippet::togli(const QString& frase) {
  modifica(
      [&] {
        // Entries are matched by key, not by exact text, and each match is offered to metti_
        // before the file is touched. Without metti_ the snippet is removed directly.
        if (metti_) {
          const auto chiave = cervello::Snippet::chiave(frase.toStdString());
          for (const auto& v : nucleo::Snippet::carica(file_))
            if (cervello::Snippet::chiave(v.frase) == chiave && !metti_(v)) return;  // the trash refused: it stays
        }
        nucleo::Snippet::togli(frase.toStdString(), file_);
      },
      fondamenta::tr("Snippet non tolto: "));
}

}  // namespace velanto
