/*
 * Builds the models of the hub's pages from the app state and hands each one to the caller as its
 * owner. The pages reach the state through callbacks that hold it weakly, so an open page does not
 * keep it alive; once it is gone they do nothing or answer with false, zero, null or an empty
 * subscription. The helpers in the unnamed namespace hold the wiring that several pages share.
 * Showing the snippet file is the one job here that leaves the main thread.
 */
#include "Velanto/Hub/PagineHub.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Account/InvioStatistiche.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/ContestoHub.hpp"

namespace velanto::PagineHub {

namespace {

// `snippet` only chooses what is reloaded after a change; the folder, the trash and the account
// calls are the same for both kinds of shared list.
VistaCondivisi::Collaboratori collaboratoriTeam(const std::shared_ptr<StatoApp>& stato, bool snippet) {
  std::weak_ptr<StatoApp> w = stato;
  VistaCondivisi::Collaboratori c;
  c.dati = stato->fileSnippet().parent_path();
  c.cestino = stato->cestino();
  auto account = stato->componenti().account;
  // Without an account both tests answer false. An account with no identity counts as not admin.
  c.collegato = [account] { return account && account->collegato(); };
  c.admin = [account] { return account && account->identita() && account->identita()->admin(); };
  // Without an account, chiamata and scaricaCondivisi stay as the view's collaborators define them
  // by default.
  if (account) {
    c.chiamata = [account](std::string metodo, std::string percorso, std::optional<nlohmann::json> corpo) {
      return account->servizio().chiama(std::move(metodo), std::move(percorso), std::move(corpo), true);
    };
    c.scaricaCondivisi = [account, dati = c.dati]() -> fondamenta::Compito<bool> {
      auto scarica = nucleo::InvioStatistiche::scaricaCondivisi(account->servizio(), dati);
      co_return co_await std::move(scarica);
    };
  }
  // A glossary change needs one reload. A snippet change also calls richiediChiavi, as does the
  // personal snippets' alCambio.
  c.dopoIlCambio = [w, snippet] {
    auto s = w.lock();
    if (!s) return;
    if (!snippet) {
      s->caricaGlossario();
      return;
    }
    s->caricaSnippet();
    s->richiediChiavi();
  };
  return c;
}

// `f` after each announcement of the app state's field `campo`, while the
// subscription lives: how a page follows the app state's readings of its file.
std::function<fondamenta::Sottoscrizione(std::function<void()>)> seguiCampo(const std::shared_ptr<StatoApp>& stato,
                                                                            std::string campo) {
  std::weak_ptr<StatoApp> w = stato;
  // Nothing is subscribed until the page calls this function. `campo` is copied into the inner
  // callback, so the function can be called more than once.
  return [w, campo = std::move(campo)](std::function<void()> f) {
    auto s = w.lock();
    return s ? s->cambiato.collega([campo, f = std::move(f)](const std::string& c) {
      // The state has one signal for all its fields and passes the field's name, so other fields'
      // changes are filtered out here.
      if (c == campo) f();
    })
             : fondamenta::Sottoscrizione{};
  };
}

VistaGlossarioPersonale::Collaboratori collaboratoriGlossario(const std::shared_ptr<StatoApp>& stato) {
  std::weak_ptr<StatoApp> w = stato;
  auto ricarica = [w] {
    if (auto s = w.lock()) s->richiediGlossario();
  };
  // The settings are passed by address, unlike the weakly held state, so that object must outlive
  // the view.
  return {.file = stato->fileGlossarioPersonale(),
          .cestino = stato->cestino(),
          .impostazioni = &stato->impostazioni(),
          .caricaGlossario = ricarica,
          .quanteVoci = [w] {
            auto s = w.lock();
            return s ? static_cast<int>(s->glossario().size()) : 0;
          },
          .fileImparate = stato->fileAppreso(),
          .segui = seguiCampo(stato, "glossario"),
          .lettura = [w]() -> std::shared_ptr<const nucleo::InvioStatistiche::LetturaGlossario> {
            auto s = w.lock();
            return s ? s->letturaGlossario() : nullptr;
          }};
}

}  // namespace

std::unique_ptr<VistaCestino> cestino(const std::shared_ptr<StatoApp>& stato) {
  return std::make_unique<VistaCestino>(stato->cestino());
}

std::unique_ptr<PaginaStorico> storico(const std::shared_ptr<StatoApp>& stato) {
  return std::make_unique<PaginaStorico>(CollaboratoriStorico::di(stato));
}

std::unique_ptr<VistaTrasformazioni> transforms(const std::shared_ptr<StatoApp>& stato) {
  // The transformations file sits in the same folder as the snippets file, so both follow the same
  // data location.
  const auto dati = stato->fileSnippet().parent_path();
  std::weak_ptr<StatoApp> w = stato;
  return std::make_unique<VistaTrasformazioni>(VistaTrasformazioni::Collaboratori{
      .file = dati / "trasformazioni.json",
      .cestino = stato->cestino(),
      .impostazioni = &stato->impostazioni(),
      .conAI = [w] {
        // Asked anew at each call, so the answer follows an AI client that appears or goes away
        // while the page is open; osservaAI tells the page when to ask again.
        auto s = w.lock();
        return s && s->clienteAI();
      },
      .osservaAI = [w](std::function<void()> f) {
        auto s = w.lock();
        return s ? s->seguiClienteAI(std::move(f)) : fondamenta::Sottoscrizione{};
      }});
}

std::unique_ptr<VistaGlossarioPersonale> glossarioPersonale(const std::shared_ptr<StatoApp>& stato) {
  return std::make_unique<VistaGlossarioPersonale>(collaboratoriGlossario(stato));
}

// The personal half gets the same collaborators as the standalone glossary page; false makes the
// team half reload the glossary, not the snippets.
std::unique_ptr<VistaGlossarioHub> glossario(const std::shared_ptr<StatoApp>& stato) {
  return std::make_unique<VistaGlossarioHub>(collaboratoriGlossario(stato), collaboratoriTeam(stato, false));
}

VistaSnippetHub::Collaboratori collaboratoriSnippet(const std::shared_ptr<StatoApp>& stato) {
  std::weak_ptr<StatoApp> w = stato;
  return {.file = stato->fileSnippet(),
          .alCambio =
              [w] {
                if (auto s = w.lock()) {
                  s->caricaSnippet();
                  s->richiediChiavi();
                }
              },
          .cestino =
              [w](const cervello::VoceSnippet& v) {
                auto s = w.lock();
                // True only when the trash took the snippet: a state already gone, a missing trash
                // and a refusal all give false.
                return s && s->cestino() && s->cestino()->mettiSnippet(v);
              },
          .mostra = mostraFileSnippet,
          .segui = seguiCampo(stato, "snippet"),
          .lettura = [w]() -> std::shared_ptr<const nucleo::InvioStatistiche::LetturaSnippet> {
            auto s = w.lock();
            return s ? s->letturaSnippet() : nullptr;
          }};
}

// Highlights the file in the file manager, and falls back to opening its folder when the file does
// not exist or cannot be highlighted. nonMostrato is called only if the folder cannot be opened
// either, and it receives the folder's address, not the file's.
void mostraFileSnippet(const std::filesystem::path& file, std::function<void(const QString&)> nonMostrato) {
  const auto cartella = ContestoHub::indirizzoFile(file.parent_path());
  auto apriCartella = [cartella, nonMostrato = std::move(nonMostrato)] {
    ContestoHub::apriOSegnala(piattaforma::Apertura::apri, cartella, [cartella, nonMostrato] { nonMostrato(cartella); });
  };
  // With an error code these calls do not throw. A failed check counts as a missing file, and a
  // failed creation still leads to the attempt to open the folder, whose failure is the one
  // reported.
  std::error_code ignora;
  if (!std::filesystem::exists(file, ignora)) {
    std::filesystem::create_directories(file.parent_path(), ignora);
    apriCartella();
    return;
  }
  const auto indirizzo = ContestoHub::indirizzoFile(file).toStdString();
  // The file manager may be started by the bus for this call: it waits off the window's thread.
  fondamenta::avvia(
      fondamenta::sfondo(),
      [indirizzo, apriCartella]() -> fondamenta::Compito<> {
        const bool mostrato = piattaforma::Apertura::mostraNelGestoreFile(indirizzo);
        // The fallback may end in the caller's callback, so it runs back on the main thread, as it
        // does on the direct path above.
        co_await fondamenta::passaA(fondamenta::principale());
        if (!mostrato) apriCartella();
      },
      "mostra il file degli snippet");
}

// True makes a change to the team's snippets reload the snippets and request the keys.
std::unique_ptr<VistaCondivisi> snippetTeam(const std::shared_ptr<StatoApp>& stato) {
  return std::make_unique<VistaCondivisi>(VistaCondivisi::Tipo::snippet, collaboratoriTeam(stato, true));
}

std::unique_ptr<FinestraPagina> finestraStorico(const std::shared_ptr<StatoApp>& stato) {
  // The unique_ptr lets go here because the window becomes the page's QObject parent below; with
  // two owners the page would be deleted twice.
  auto pagina = storico(stato).release();
  auto finestra = std::make_unique<FinestraPagina>(
      QStringLiteral("Hub/StoricoVista.qml"), pagina, QString::fromStdString(fondamenta::tr("Storico di Velanto")),
      QSize(900, 560), QSize(820, 420));
  pagina->setParent(finestra.get());  // the page's model lives as long as its window
  return finestra;
}

}  // namespace velanto::PagineHub
