#pragma once
// The application's windows and the hub built over the app state: the window
// registry with "hub" and "scratchpad", the hub model, the pages' context with
// the makers of their view models over the app state's stores. Main thread.
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

namespace fondamenta {
class Difetti;
}
namespace nucleo {
class StoricoSQLite;
class Taccuino;
namespace InvioStatistiche {
struct LetturaSnippet;
}
}
class QQmlEngine;

#include "Cervello/Formattazione/Snippet.hpp"
#include "Velanto/Hub/SceltaFile.hpp"
#include "Velanto/Hub/Server.hpp"
#include "Velanto/Hub/VistaScratchpad.hpp"
#include "Velanto/Impostazioni/FinestraImpostazioni.hpp"

namespace velanto {

class ContestoHub;
class Finestre;
class HubApp;
class Impostazioni;
class StatoApp;

// What the hub's windows and pages read and call, from the app state or, in
// tests, from fixtures.
struct DipendenzeHub {
  std::function<std::string()> documento;  // the guide's bytes
  std::optional<ServerHub> server;         // none: no bell
  std::shared_ptr<nucleo::Taccuino> note;  // the one store of the window and the page
  note::Cestino cestino;                   // none: notes are not removed
  std::function<nucleo::StoricoSQLite*()> storico;
  std::function<void(const std::string&)> copia;
  std::function<void(const std::filesystem::path&)> suona;
  std::filesystem::path fileSnippet;
  std::function<void()> snippetCambiati;
  std::function<bool(const cervello::VoceSnippet&)> cestinoSnippet;  // none: snippets are not removed
  SceltaFile* sceltaFile = nullptr;                                  // none: the page's dialog
  // As the snippets page's `mostra`: when nothing showed the file, the address to open by hand.
  std::function<void(const std::filesystem::path&, std::function<void(const QString&)>)> mostraFile;
  // As the snippets page's `segui`: none, the list is read only when the page is shown.
  std::function<fondamenta::Sottoscrizione(std::function<void()>)> seguiSnippet;
  // As the snippets page's `lettura`: none, the page reads the file itself.
  std::function<std::shared_ptr<const nucleo::InvioStatistiche::LetturaSnippet>()> letturaSnippet;
  Impostazioni* impostazioni = nullptr;  // none: no styles page
  // The home page's word on the dictation languages while it holds ("Qui la
  // dettatura trascrive solo l'inglese"), read again when `annunci` tells "lingue".
  std::function<std::optional<std::string>()> avvisoLingue;
  // Also tells "storico" when the history opens or another takes its place: the
  // home and statistics pages read it again.
  fondamenta::OggettoOsservabile* annunci = nullptr;
};

class FinestreApp {
 public:
  // The windows "hub" and "scratchpad" and the pages' view models, over `d`.
  static void prepara(Finestre& finestre, ContestoHub& contesto, const DipendenzeHub& d);

  FinestreApp(QQmlEngine& motore, fondamenta::Difetti& difetti, std::shared_ptr<StatoApp> stato,
              std::function<void()> apriImpostazioni);
  ~FinestreApp();

  // What the settings window is given over the same app state; its glossary and
  // snippets tabs are the hub's own pages, each made with a model of its own.
  // `esci`: the window's "Esci da Velanto".
  FinestraImpostazioni::Dipendenze dipendenzeImpostazioni(std::function<void()> esci);

  Finestre& registro() { return *finestre_; }
  HubApp& hub() { return *hub_; }
  ContestoHub& contesto() { return *contesto_; }

 private:
  std::shared_ptr<StatoApp> stato_;
  std::unique_ptr<Finestre> finestre_;
  std::unique_ptr<HubApp> hub_;
  std::unique_ptr<ContestoHub> contesto_;
};

}  // namespace velanto
