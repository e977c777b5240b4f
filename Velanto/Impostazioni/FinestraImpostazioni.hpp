#pragma once
// The settings window: its view models over the long-lived models it is given,
// and the QML window that shows them. Closing it loses nothing: every change was
// already written to the settings, the login entry or the keychain.
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Aggiornamenti/PostoInstallazione.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Velanto/ModuloQml.hpp"

class QQuickWindow;
class QWindow;

namespace nucleo {
class AccountApp;
class StoricoSQLite;
}
namespace piattaforma {
class SistemaAudio;
}

namespace velanto {

class AvvioAllAccesso;
class Impostazioni;
class ModelloQml;
class VistaAccount;
class VistaChiave;
class VistaFormattazione;
class VistaGenerale;
class VistaStorico;
class SceltaMicrofono;
class VistaTeam;

class FinestraImpostazioni : public QObject {
  Q_OBJECT
 public:
  struct Dipendenze {
    Impostazioni& impostazioni;
    AvvioAllAccesso& avvio;
    nucleo::VoceDelMac voce;
    std::function<nucleo::StoricoSQLite*()> storico;
    std::function<bool()> collegato;       // signed in to the account
    std::function<void()> ricaricaChiavi;  // rebuild of the formatting chain
    std::function<void()> aggiornaUltime;  // reload of the recent dictations
    std::function<void(const std::string&)> apriFinestra;
    std::shared_ptr<piattaforma::SistemaAudio> sistemaAudio = nullptr;  // the microphone picker's devices
    std::shared_ptr<nucleo::AccountApp> account;  // none: the account pages show signed out
    // The installed engines' languages, who announces ("lingue") their change, and
    // the file dialog that picks a speech model; none: the language row says nothing of them.
    std::function<nucleo::LingueMotori()> lingue = nullptr;
    fondamenta::OggettoOsservabile* annunciLingue = nullptr;
    std::function<std::optional<std::string>(QWindow* sopra)> scegliFileModello = nullptr;
    std::function<void()> esci;                   // "Esci da Velanto"
    // Clearing the whole history also deletes the dictations in the trash.
    std::function<void()> svuotaDettatureNelCestino = nullptr;
    // The glossary and snippets tabs show the hub's own pages: their models, made
    // by the hub's makers afresh each time the tab is shown, children of
    // `genitore` (none: the tab stays empty).
    std::function<QObject*(QObject* genitore)> paginaGlossario = nullptr;
    std::function<QObject*(QObject* genitore)> paginaSnippet = nullptr;
    // What this copy does about updates, as the tray decides it: where it is
    // installed and whether the menu offers its install; none: a copy that
    // updates itself.
    std::optional<nucleo::PostoInstallazione::Tipo> postoInstallazione = std::nullopt;
    bool installabileInCasa = false;
  };

  explicit FinestraImpostazioni(Dipendenze d, QObject* genitore = nullptr);
  ~FinestraImpostazioni() override;

  // Creates the window on first use; later calls bring it to the front.
  QQuickWindow* mostra();
  QQuickWindow* finestra() const;

  // The window's own quit: where the desktop has no tray area and Velanto's
  // window was closed, the settings are still one launch away.
  Q_INVOKABLE void esci();
  // The model of the glossary ("glossario") or snippets ("snippet") tab's page,
  // child of `genitore`; null when there is none to give.
  Q_INVOKABLE QObject* pagina(const QString& nome, QObject* genitore) const;

 private:
  Dipendenze d_;
  std::unique_ptr<ModelloQml> impostazioniQml_;
  std::unique_ptr<ModelloQml> avvioQml_;
  std::unique_ptr<VistaGenerale> generale_;
  std::unique_ptr<VistaFormattazione> formattazione_;
  std::vector<std::unique_ptr<VistaChiave>> chiavi_;
  std::unique_ptr<VistaStorico> storico_;
  std::unique_ptr<SceltaMicrofono> microfono_;
  std::unique_ptr<VistaAccount> account_;
  std::unique_ptr<VistaTeam> team_;
  FinestraNelMotore finestra_;
};

}  // namespace velanto
