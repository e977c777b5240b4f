#pragma once
// What the hub's pages and windows reach: the hub model, the window registry,
// the site and settings actions, and the pages' view models, made afresh for
// each page by name (`vista("home", pagina)`), owned by the page that asked.
// A page file that is not in the module yet gives an empty page, so pages plug
// in by adding their QML file and their view model's maker. Main thread only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Velanto/Hub/HubApp.hpp"

namespace velanto {

class Finestre;
class StatoApp;

class ContestoHub : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatto dall'applicazione")
  Q_PROPERTY(HubApp* hub READ hub CONSTANT)
  // Velanto's menu on a button of the hub, where the desktop has no tray area.
  Q_PROPERTY(bool conMenu READ conMenu NOTIFY conMenuCambiato)
  // The address last asked for when no browser opened it, for the user to open
  // by hand; empty otherwise.
  Q_PROPERTY(QString nonAperto READ nonAperto WRITE impostaNonAperto NOTIFY nonApertoCambiato)

 public:
  using Fabbrica = std::function<QObject*(QObject* genitore)>;
  // Hands an address to the desktop; false when it could not start, and
  // `nonAperto` called (on any thread) with the opener's exit status when the
  // desktop found no program for it.
  using Apritore = std::function<bool(const std::string&, std::function<void(int)> nonAperto)>;
  struct Azioni {
    Apritore apriIndirizzo;                                 // the browser (site, mail)
    std::string indirizzoSito;                              // the product site's base address
    std::function<void()> apriImpostazioni;
    std::function<std::string()> etichettaTasto;            // the dictation key's label
  };

  ContestoHub(HubApp& hub, Finestre* finestre, Azioni azioni, QObject* genitore = nullptr);
  ~ContestoHub() override;

  HubApp* hub() const { return &hub_; }
  Finestre* finestre() const { return finestre_; }

  void registraVista(const QString& nome, Fabbrica f) { fabbriche_[nome] = std::move(f); }
  // The app state, for view models a page makes itself from QML (a page's
  // `contesto` handed to them): none in tests that build pages over fixtures.
  void impostaStato(std::weak_ptr<StatoApp> s) { stato_ = std::move(s); }
  std::shared_ptr<StatoApp> stato() const { return stato_.lock(); }
  // A fresh view model, child of `genitore`; null for a name nobody registered.
  Q_INVOKABLE QObject* vista(const QString& nome, QObject* genitore);
  // Whether the page's file takes its own model (`vista`) instead of this context.
  Q_INVOKABLE bool conModello(const QString& file) const;
  // A page's model made by `vista`, no longer shown (null is ignored).
  Q_INVOKABLE void rilascia(QObject* modello);
  // The page's address in the module, or empty when the file is not there.
  Q_INVOKABLE QString pagina(const QString& file) const;
  Q_INVOKABLE void apriFinestra(const QString& id);
  // The site's base address with the path appended (no slash added).
  Q_INVOKABLE QString indirizzoSito(const QString& percorso) const;
  Q_INVOKABLE void apriSito(const QString& percorso);
  Q_INVOKABLE void apriIndirizzo(const QString& indirizzo);
  // An address nothing opened must not pass in silence: one line in the log,
  // naming the scheme only (an address may carry what is the user's), and
  // `nonAperto` on the main thread, for the page to show the address by hand.
  static void apriOSegnala(const Apritore& apri, const QString& indirizzo, std::function<void()> nonAperto);
  // A local path as a file: address, percent-encoded where an address must be
  // (spaces, accented letters), as the opener and the file manager take it.
  static QString indirizzoFile(const std::filesystem::path& percorso);
  Q_INVOKABLE void apriImpostazioni();
  // The tour with the chosen dictation key's label.
  Q_INVOKABLE void avviaTour();
  QString etichettaTasto() const;
  bool conMenu() const { return static_cast<bool>(menu_); }
  QString nonAperto() const { return nonAperto_; }
  void impostaNonAperto(const QString& indirizzo);
  void impostaMenu(std::function<void()> apri) {
    menu_ = std::move(apri);
    emit conMenuCambiato();
  }
  Q_INVOKABLE void apriMenu() {
    if (menu_) menu_();
  }

 signals:
  void conMenuCambiato();
  void nonApertoCambiato();

 private:
  HubApp& hub_;
  Finestre* finestre_;
  Azioni azioni_;
  std::map<QString, Fabbrica> fabbriche_;
  std::function<void()> menu_;
  std::weak_ptr<StatoApp> stato_;
  QString nonAperto_;
};

}  // namespace velanto
