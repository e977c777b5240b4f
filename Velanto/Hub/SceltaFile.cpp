#include "Velanto/Hub/SceltaFile.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"

namespace velanto {
namespace {

// A file or folder the page gave as a URL or as a plain path.
QString percorsoLocale(const QUrl& u) {
  if (u.isLocalFile()) return u.toLocalFile();
  return u.scheme().isEmpty() ? u.path() : QString();
}

}  // namespace

void modaleSopra(QDialog& dialogo, QWindow* finestra) {
  dialogo.setWindowModality(Qt::WindowModal);
  if (!finestra) return;
  // The native window must exist for its parent to be set; Qt's own dialogs
  // (and a platform theme's) read the parent from it.
  dialogo.winId();
  dialogo.windowHandle()->setTransientParent(finestra);
}

DialogoFile::~DialogoFile() { delete dialogo_.data(); }

QWindow* DialogoFile::parentWindow() const {
  if (finestra_) return finestra_;
  // Declared in a page, it is one of an item's resources.
  for (auto* o = parent(); o; o = o->parent()) {
    if (auto* i = qobject_cast<QQuickItem*>(o)) return i->window();
    if (auto* w = qobject_cast<QWindow*>(o)) return w;
  }
  return nullptr;
}

void DialogoFile::impostaFinestra(QWindow* f) {
  if (f == finestra_) return;
  finestra_ = f;
  emit cambiato();
}

void DialogoFile::impostaFile(const QUrl& f) {
  if (f == file_) return;
  file_ = f;
  emit cambiato();
}

void DialogoFile::impostaErrore(QString e) {
  if (e == errore_) return;
  errore_ = std::move(e);
  emit erroreCambiato();
}

bool DialogoFile::open() {
  if (dialogo_) {
    dialogo_->raise();
    dialogo_->activateWindow();
    return true;
  }
  // Widgets exist only in a QApplication: without one the dialog would abort the process.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    impostaErrore(tr("La finestra per scegliere il file non si apre: l'app è partita senza le finestre di sistema."));
    return false;
  }
  auto* d = new QFileDialog(nullptr, titolo_);
  d->setObjectName(QStringLiteral("dialogoFile"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setAcceptMode(modo_ == SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(modo_ == SaveFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!filtri_.isEmpty()) d->setNameFilters(filtri_);
  if (!suffisso_.isEmpty()) d->setDefaultSuffix(suffisso_);
  // Where it opens: the page's folder, else the proposed file's, else home (never
  // the folder the app was started from).
  const auto file = percorsoLocale(file_), cartella = percorsoLocale(cartella_);
  if (!cartella.isEmpty()) d->setDirectory(cartella);
  else if (!file.isEmpty() && QFileInfo(file).isAbsolute()) d->setDirectory(QFileInfo(file).absolutePath());
  else d->setDirectory(QDir::homePath());
  if (!file.isEmpty()) d->selectFile(file);
  modaleSopra(*d, parentWindow());
  connect(d, &QFileDialog::fileSelected, this, [this](const QString& f) {
    impostaFile(QUrl::fromLocalFile(f));
    emit accepted();
  });
  connect(d, &QFileDialog::rejected, this, &DialogoFile::rejected);
  dialogo_ = d;
  impostaErrore({});
  d->open();
  return true;
}

void SceltaFile::chiedi(Risposta fatto) {
  inAttesa_ = std::move(fatto);
  emit apri();
}

void SceltaFile::scelto(const QUrl& file) {
  auto f = std::exchange(inAttesa_, nullptr);
  // The dialog gives local files only.
  if (f) f(file.isLocalFile() ? std::optional(leggi(file.toLocalFile().toStdString())) : std::nullopt);
}

void SceltaFile::annullato() {
  if (auto f = std::exchange(inAttesa_, nullptr)) f(std::nullopt);
}

SceltaFile::Letto SceltaFile::leggi(const std::filesystem::path& file) {
  try {
    return {nucleo::GlossarioPersonale::leggiTesto(file), {}};
  } catch (const std::exception& e) {
    return {{}, cervello::DescrizioneErrore::descrivi(e)};
  }
}

}  // namespace velanto
