#pragma once
// The view models of the trash, history, transforms, glossary and team pages
// over the running application, for whoever shows them (the main window, the
// history window); each page's QML file takes its model as `vista`.
#include <memory>

#include "Velanto/Hub/FinestraPagina.hpp"
#include "Velanto/Hub/PaginaStorico.hpp"
#include "Velanto/Hub/VistaCestino.hpp"
#include "Velanto/Hub/VistaCondivisi.hpp"
#include "Velanto/Hub/VistaGlossarioHub.hpp"
#include "Velanto/Hub/VistaSnippetHub.hpp"
#include "Velanto/Hub/VistaTrasformazioni.hpp"

namespace velanto {

class StatoApp;

namespace PagineHub {

// "Hub/CestinoVista.qml"
std::unique_ptr<VistaCestino> cestino(const std::shared_ptr<StatoApp>& stato);
// "Hub/StoricoVista.qml"
std::unique_ptr<PaginaStorico> storico(const std::shared_ptr<StatoApp>& stato);
// "Hub/TransformsVista.qml"
std::unique_ptr<VistaTrasformazioni> transforms(const std::shared_ptr<StatoApp>& stato);
// "Hub/GlossarioHubVista.qml"
std::unique_ptr<VistaGlossarioHub> glossario(const std::shared_ptr<StatoApp>& stato);
// "Hub/GlossarioVista.qml" on its own: the settings window's glossary tab.
std::unique_ptr<VistaGlossarioPersonale> glossarioPersonale(const std::shared_ptr<StatoApp>& stato);
// What "Hub/SnippetVista.qml"'s model is made with in the running app: the
// snippet file; after a change the dictation's snippets reloaded and the
// formatting chain rebuilt; removals through the trash; the file shown in the
// file manager (its folder made first when there is no file yet).
VistaSnippetHub::Collaboratori collaboratoriSnippet(const std::shared_ptr<StatoApp>& stato);
// Their `mostra`: a file that exists is shown selected by the desktop's file
// manager, else its folder goes to xdg-open (made first when there is no file
// yet); `nonMostrato` gets the folder's address when that does not open either.
void mostraFileSnippet(const std::filesystem::path& file, std::function<void(const QString&)> nonMostrato);
// "Hub/CondivisiVista.qml": the team's snippets (the "Del team" tab of the snippets section).
std::unique_ptr<VistaCondivisi> snippetTeam(const std::shared_ptr<StatoApp>& stato);

// The history window "storico", "Storico di Velanto", 900 × 560, owning its page.
std::unique_ptr<FinestraPagina> finestraStorico(const std::shared_ptr<StatoApp>& stato);

}  // namespace PagineHub
}  // namespace velanto
