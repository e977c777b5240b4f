/*
 * Wires the running app state into the hub, its pages and the other windows. The constructor
 * builds the window registry, the hub model and the page context in that order, then hands
 * `prepara` a bundle of callbacks from which it registers view model makers and window
 * descriptions. Nothing is shown at that point: the makers run later, when a page or window asks
 * for its model. Most callbacks hold the state weakly and give an empty result once it is gone.
 * The same state also feeds the settings window, which borrows two page makers from the context.
 */
#include "Velanto/Hub/FinestreApp.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QQmlEngine>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Guida/Guida.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Pezzi/Pezzi.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Piattaforma/Audio/Suoni.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/ContestoHub.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/HubApp.hpp"
#include "Velanto/Hub/PagineHub.hpp"
#include "Velanto/Hub/Server.hpp"
#include "Velanto/Hub/VistaGuida.hpp"
#include "Velanto/Hub/VistaHome.hpp"
#include "Velanto/Hub/VistaStili.hpp"
#include "Velanto/Hub/VistaSnippetHub.hpp"
#include "Velanto/Hub/VistaStatistiche.hpp"
#include "Velanto/Hub/VistaNotifiche.hpp"
#include "Velanto/Hub/VistaScratchpad.hpp"
#include "Velanto/Hub/VistaScratchpadHub.hpp"
#include "Velanto/Hub/UscitaNote.hpp"
#include "Velanto/Impostazioni/TastiModoGrezzi.hpp"

namespace velanto {
namespace {
std::string finestreDocumentoGuida() { return nucleo::Guida::leggiDocumento(nucleo::Guida::documentoInstallato()); }

// A stored dictation played again; a new one stops the one before. Decoding and
// the sound server's round trip happen off the main thread.
void finestreRiascolta(std::filesystem::path file) {
  // Shared by all calls, so the player outlives the job that made it and can stop its previous
  // sound.
  static std::shared_ptr<piattaforma::Riproduttore> riproduttore;
  fondamenta::sfondo().accoda([file = std::move(file)] {
    if (!riproduttore) riproduttore = piattaforma::creaRiproduttorePulse();
    // A file that yields no sound is passed over without a word to the caller.
    if (auto s = piattaforma::caricaSuono(file, 1.0f))
      riproduttore->suona("hub.riascolto", std::make_shared<piattaforma::Suono>(std::move(*s)));
  });
}

}  // namespace

FinestreApp::FinestreApp(QQmlEngine& motore, fondamenta::Difetti& difetti, std::shared_ptr<StatoApp> stato,
                         std::function<void()> apriImpostazioni)
    : stato_(std::move(stato)) {
  // Made first: the hub's callback and the context below both refer to the registry.
  finestre_ = std::make_unique<Finestre>(motore, &difetti);
  hub_ = std::make_unique<HubApp>(HubApp::Collaboratori{
      .documento = finestreDocumentoGuida,
      .difetti = &difetti,
      .apriHub = [this] { finestre_->apri("hub"); },
      .lingua = fondamenta::Localizzazione::linguaDiSistema(),
  });
  const auto& account = stato_->componenti().account;
  // The callbacks below end up in models and windows that the state does not control. A strong
  // pointer in them would keep the state alive for as long as they exist.
  std::weak_ptr<StatoApp> w = stato_;
  contesto_ = std::make_unique<ContestoHub>(
      *hub_, finestre_.get(),
      ContestoHub::Azioni{.apriIndirizzo =
                              [](const std::string& u, std::function<void(int)> nonAperto) {
                                return piattaforma::Apertura::apri(u, std::move(nonAperto));
                              },
                          .indirizzoSito = account ? account->indirizzoSito() : nucleo::AccountApp::kSitoPredefinito,
                          .apriImpostazioni = std::move(apriImpostazioni),
                          .etichettaTasto = [w] {
                            auto s = w.lock();
                            // An empty label stands for a state that is gone.
                            return s ? etichettaTasto(s->impostazioni().tasto()) : std::string{};
                          }});
  contesto_->impostaStato(stato_);
  // One set of callbacks over the snippets file, spread over the matching fields below.
  auto snippet = PagineHub::collaboratoriSnippet(stato_);
  // `DipendenzeHub` is a temporary here, so `prepara` copies out whatever its makers need later.
  // The settings and `annunci` go in as bare pointers, which hold because `stato_` is a member and
  // keeps the state alive. Without an account there is no server: the notifications maker is then
  // not registered. The designated fields must stay in the order of the struct's declaration.
  prepara(*finestre_, *contesto_,
          DipendenzeHub{.documento = finestreDocumentoGuida,
                        .server = account ? std::optional(ServerHub::di(account)) : std::nullopt,
                        .note = stato_->taccuino(),
                        .cestino =
                            [w](const nucleo::NotaRapida& n) {
                              // False when the state or its bin is missing, so the caller learns
                              // that the note was not taken.
                              auto s = w.lock();
                              return s && s->cestino() && s->cestino()->mettiNota(n);
                            },
                        .storico = [w]() -> nucleo::StoricoSQLite* {
                          // The store is looked up at each call rather than kept, because another
                          // history may take its place while the pages live. The pointer is bare
                          // and not the caller's to delete.
                          auto s = w.lock();
                          return s ? s->storico().get() : nullptr;
                        },
                        // Asked by the user: an ordinary copy of theirs.
                        .copia = [w](const std::string& t) {
                          if (auto s = w.lock(); s && s->componenti().inseritore)
                            s->componenti().inseritore->copiaDellUtente(t);
                        },
                        .suona = [](const std::filesystem::path& f) { finestreRiascolta(f); },
                        .fileSnippet = snippet.file,
                        .snippetCambiati = snippet.alCambio,
                        .cestinoSnippet = snippet.cestino,
                        .mostraFile = snippet.mostra,
                        .seguiSnippet = snippet.segui,
                        .letturaSnippet = snippet.lettura,
                        .impostazioni = &stato_->impostazioni(),
                        .avvisoLingue = [w]() -> std::optional<std::string> {
                          auto s = w.lock();
                          return s ? nucleo::avvisoSoloLingua(s->lingue()) : std::nullopt;
                        },
                        .annunci = stato_.get()});
  // The pages that take their model as `vista`, made over the running app.
  auto registraPagina = [this, w](const char* file, auto fai) {
    // The key is "pagina:" plus the file name, for example "pagina:CestinoVista.qml". Whoever asks
    // the context for such a maker must spell it the same way, as the settings' glossary tab does
    // below.
    contesto_->registraVista(QStringLiteral("pagina:") + QString::fromLatin1(file),
                             [w, fai](QObject* genitore) -> QObject* {
                               // The strong pointer lives only for this call; a page asked for
                               // after the state is gone gets no model.
                               auto s = w.lock();
                               if (!s) return nullptr;
                               auto v = fai(s);
                               // The parent is set before the smart pointer lets go, so from then
                               // on the parent deletes the model.
                               v->setParent(genitore);
                               return v.release();
                             });
  };
  registraPagina("CestinoVista.qml", [](const auto& s) { return PagineHub::cestino(s); });
  registraPagina("StoricoVista.qml", [](const auto& s) { return PagineHub::storico(s); });
  registraPagina("TransformsVista.qml", [](const auto& s) { return PagineHub::transforms(s); });
  registraPagina("GlossarioHubVista.qml", [](const auto& s) { return PagineHub::glossario(s); });
  registraPagina("CondivisiVista.qml", [](const auto& s) { return PagineHub::snippetTeam(s); });
  registraPagina("GlossarioVista.qml", [](const auto& s) { return PagineHub::glossarioPersonale(s); });
  // Captures `this` in an object that may live longer; the destructor takes it back.
  stato_->apriFinestra = [this](const std::string& id) { finestre_->apri(id); };
}

// The result holds `this`, the context's bare pointer and a reference to the settings, so it must
// not be used after this object is destroyed. Services such as the voice and the audio system are
// read once, here, while the history, the languages and the login state are asked for anew at each
// call.
FinestraImpostazioni::Dipendenze FinestreApp::dipendenzeImpostazioni(std::function<void()> esci) {
  std::weak_ptr<StatoApp> w = stato_;
  FinestraImpostazioni::Dipendenze d{
      .impostazioni = stato_->impostazioni(),
      .avvio = stato_->avvioAllAccesso(),
      .voce = stato_->componenti().voce,
      .storico = [w]() -> nucleo::StoricoSQLite* {
        auto s = w.lock();
        return s ? s->storico().get() : nullptr;
      },
      .collegato = [w] {
        auto s = w.lock();
        // Both the state and the account are checked: an app without an account counts as not
        // connected.
        return s && s->componenti().account && s->componenti().account->collegato();
      },
      .ricaricaChiavi = [w] {
        if (auto s = w.lock()) s->richiediChiavi();
      },
      .aggiornaUltime = [w] {
        if (auto s = w.lock()) s->richiediUltime();
      },
      .apriFinestra = [this](const std::string& id) { finestre_->apri(id); },
      .sistemaAudio = stato_->componenti().sistemaAudio,
      .account = stato_->componenti().account,
      .lingue = [w] {
        auto s = w.lock();
        return s ? s->lingue() : nucleo::LingueMotori{};
      },
      .annunciLingue = stato_.get(),
      .scegliFileModello = [](QWindow* sopra) -> std::optional<std::string> {
        // The dialog has no widget parent, since the settings window is a QWindow; `modaleSopra`
        // is given that window instead.
        QFileDialog d(nullptr, QString::fromStdString(fondamenta::tr("Scegli un modello della voce")), QString(),
                      QString::fromStdString(fondamenta::tr("Modelli ONNX (*.onnx)")));
        d.setFileMode(QFileDialog::ExistingFile);
        modaleSopra(d, sopra);
        // `exec` runs its own event loop until the user answers, so other events are handled
        // meanwhile. Cancelling gives no path.
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
        return d.selectedFiles().front().toStdString();
      },
      .esci = std::move(esci),
      .svuotaDettatureNelCestino = [w] {
        // Nothing happens without a bin.
        if (auto s = w.lock(); s && s->cestino()) s->cestino()->svuotaDettature();
      },
      // The hub's makers: the same wiring as its sections', a model of their own.
      .paginaGlossario = [c = contesto_.get()](QObject* g) { return c->vista(QStringLiteral("pagina:GlossarioVista.qml"), g); },
      .paginaSnippet = [c = contesto_.get()](QObject* g) { return c->vista(QStringLiteral("snippet"), g); }};
  return d;
}

void FinestreApp::prepara(Finestre& finestre, ContestoHub& contesto, const DipendenzeHub& d) {
  // The makers keep this bare pointer, so the context must outlive the pages and windows made
  // through it.
  auto* c = &contesto;
  c->registraVista("guida", [c, doc = d.documento](QObject* g) { return new VistaGuida(*c, doc, g); });
  if (d.server)
    c->registraVista("notifiche", [c, s = *d.server](QObject* g) { return new VistaNotifiche(s, c, g); });
  // The whole bundle is copied into the maker: `d` is a reference that may be dead by the time the
  // page is built. Without a server the page gets a default `ServerHub`, so it can still be made.
  c->registraVista("home", [d](QObject* g) {
    return new VistaHome({.storico = d.storico,
                          .account = d.server.value_or(ServerHub{}),
                          .copia = d.copia,
                          .suona = d.suona,
                          .avvisoLingue = d.avvisoLingue,
                          .annunci = d.annunci},
                         g);
  });
  c->registraVista("statistiche", [d](QObject* g) {
    return new VistaStatistiche(d.storico, d.server.value_or(ServerHub{}), d.annunci, g);
  });
  c->registraVista("snippet", [d](QObject* g) {
    // The model takes plain callbacks and a path rather than the app state, so the same page works
    // over fixtures too. A null `sceltaFile` passes through unchanged.
    return new VistaSnippetHub({.file = d.fileSnippet,
                                .alCambio = d.snippetCambiati,
                                .cestino = d.cestinoSnippet,
                                .scelta = d.sceltaFile,
                                .mostra = d.mostraFile,
                                .segui = d.seguiSnippet,
                                .lettura = d.letturaSnippet},
                               g);
  });
  if (d.impostazioni)
    c->registraVista("stili", [i = d.impostazioni](QObject* g) { return new VistaStili(*i, g); });
  // Takes the same notes store and the same bin callback as the "scratchpad" window below, so page
  // and window work on one set of notes.
  c->registraVista("scratchpadHub",
                   [c, n = d.note, t = d.cestino](QObject* g) { return new VistaScratchpadHub(n, t, c, g); });

  // The properties are asked for at each creation, so a hub closed and opened again receives the
  // context afresh.
  finestre.registra("hub", {.qml = QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Hub/HubVista.qml")),
                            .dimensione = {980, 680},
                            .minima = {820, 560},
                            .ricordaCornice = true,
                            .proprieta = [c] { return QVariantMap{{"contesto", QVariant::fromValue(c)}}; }});
  // The history window, once its page is in the module.
  if (!c->pagina(QStringLiteral("StoricoVista.qml")).isEmpty())
    finestre.registra("storico", {.qml = QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Hub/FinestraPagina.qml")),
                                  .dimensione = {900, 640},
                                  .minima = {720, 480},
                                  .ricordaCornice = true,
                                  .proprieta = [c] {
                                    // The title is translated when the window is created, not when
                                    // it is registered, so it follows the translation installed by
                                    // then.
                                    return QVariantMap{{"contesto", QVariant::fromValue(c)},
                                                       {"file", QStringLiteral("StoricoVista.qml")},
                                                       {"title", QCoreApplication::translate("FinestreApp", "Storico")}};
                                  }});
  // The maker gives the model no parent: `Finestre::apri` adopts it and passes it on to the
  // window.
  finestre.registra("scratchpad",
                    {.qml = QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Hub/ScratchpadVista.qml")),
                     .dimensione = {820, 560},
                     .minima = {720, 460},
                     .ricordaCornice = true,
                     .vista = [n = d.note, t = d.cestino, c = d.copia] { return new VistaScratchpad(n, t, c); }});
  // Asked at a quit while the notes' file cannot take what was typed.
  finestre.registra(note::kFinestraUscita, {.qml = QUrl(QStringLiteral("qrc:/qt/qml/Velanto/Hub/NoteNonSalvate.qml")),
                                            .vista = [copia = d.copia] { return new VistaUscitaNote(copia); }});
}

FinestreApp::~FinestreApp() {
  // The state is shared and may outlive this object; a call through the old callback would reach a
  // destroyed registry.
  if (stato_) stato_->apriFinestra = nullptr;
  // Members die in reverse order of declaration, which would take the context and the hub before
  // the registry. Dropping the registry here destroys the open windows while the objects their
  // bindings read still exist.
  finestre_.reset();
}

}  // namespace velanto
