/*
 * Registers one object as QDesktopServices' handler for four schemes, so that a URL Qt is asked to
 * open reaches `apri`; its destructor unregisters them.
 */
#include "Velanto/ApritoreQt.hpp"

#include <QCoreApplication>
#include <QDesktopServices>

#include "Piattaforma/Apertura/Apertura.hpp"

namespace velanto {

namespace {
constexpr const char* kSchemi[] = {"http", "https", "mailto", "file"};
}

void ApritoreQt::instrada() {
  auto* app = QCoreApplication::instance();
  // A second call finds the first call's child and changes nothing.
  if (!app || app->findChild<ApritoreQt*>(QString(), Qt::FindDirectChildrenOnly)) return;
  // A child of the application, gone with it.
  auto* apritore = new ApritoreQt(app);
  // Qt finds the slot by this string at run time, so renaming `apri` must change it too.
  for (const char* schema : kSchemi) QDesktopServices::setUrlHandler(QString::fromLatin1(schema), apritore, "apri");
}

ApritoreQt::~ApritoreQt() {
  for (const char* schema : kSchemi) QDesktopServices::unsetUrlHandler(QString::fromLatin1(schema));
}

// Percent-encoded: a space in a file's path leaves here as %20.
void ApritoreQt::apri(const QUrl& indirizzo) { piattaforma::Apertura::apri(indirizzo.toEncoded().toStdString()); }

}  // namespace velanto
