// The hub and the quick-notes window on the harness's X server, over fixture
// stores: every section, the help, a tour step, the bell and the notes window
// are drawn and kept as pictures under artefatti/hub for a look by eye.
#include "Fondamenta/Registro.hpp"
#include "Harness.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/BordiPagina.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Hub/VistaGuida.hpp"
#include "Velanto/Hub/VistaHome.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "Velanto/RiunioniFinestra/RiunioniFinestra.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;

namespace {

std::filesystem::path artefatti() {
  std::filesystem::path d = VELANTO_ARTEFATTI;
  std::filesystem::create_directories(d);
  return d;
}

void foto(QQuickWindow* w, const std::string& nome) {
  const auto immagine = w->grabWindow();
  ASSERT_FALSE(immagine.isNull()) << nome;
  ASSERT_TRUE(immagine.save(QString::fromStdString((artefatti() / (nome + ".png")).string()))) << nome;
}

struct HubDesktop : ::testing::Test {
  void SetUp() override { VELANTO_SOLO_NEL_HARNESS(); }
  std::unique_ptr<Banco> b;
  void prepara() {
    b = std::make_unique<Banco>("xcb");
    const auto t = std::chrono::system_clock::now();
    b->salvaNota({fondamenta::Uuid::casuale(), "Lista della spesa\nlatte, pane, caffè", t, t});
    b->salvaNota({fondamenta::Uuid::casuale(), "Messaggio per Anna: ci vediamo giovedì alle 18 davanti al cinema.", t, t});
    const auto adesso = fondamenta::orologioParete().adesso();
    b->storico->contaDettaturaSubito({adesso, nucleo::CategoriaApp::lavoro, 1840, 620});
    b->storico->contaDettaturaSubito({adesso - std::chrono::hours(24), nucleo::CategoriaApp::messaggi, 10505, 3100});
    const char* testi[] = {"Ciao Marco, ti mando il resoconto della riunione entro stasera.",
                           "Ricordami di comprare il latte e di chiamare il dentista.",
                           "La nuova versione è pronta per le prove: il pulsante di esportazione ora funziona anche offline."};
    for (int i = 0; i < 3; ++i) {
      nucleo::VoceStorico v;
      v.data = adesso - std::chrono::hours(20 * i) - std::chrono::minutes(7);
      v.finale = v.grezzo = testi[i];
      b->storico->aggiungiSubito(v, i == 0 ? std::optional(std::vector<float>(1600, 0.f)) : std::nullopt);
    }
    nucleo::Snippet::aggiungi("la mia firma", "Anna Rossi\nVia Roma 1, Milano", b->dir / "snippet.json");
    nucleo::Snippet::aggiungi("indirizzo", "Via Roma 1, 20121 Milano", b->dir / "snippet.json");
    b->server.risposte["GET /v1/utilizzo/classifica"] = {nlohmann::json{
        {"nascosta", false},
        {"partecipo", true},
        {"righe",
         {{{"posizione", 1}, {"nome", "Anna"}, {"parole", 23456}, {"sonoIo", false}},
          {{"posizione", 2}, {"nome", "Giulia"}, {"parole", 12345}, {"sonoIo", true}}}}}};
    b->server.risposte["GET /v1/notifiche"] = {nlohmann::json{
        {"nonLette", 1},
        {"elenco",
         {{{"id", "a"}, {"titolo", "Nuovo: lo Scratchpad"}, {"testo", "Ctrl+Alt+N apre le note veloci."}, {"letta", false}},
          {{"id", "b"}, {"titolo", "Benvenuto in Velanto"}, {"testo", ""}, {"letta", true}}}}}};
  }
};

TEST_F(HubDesktop, EverySectionHelpTourBellAndNotesAreDrawn) {
  prepara();
  b->avvisoLingue = "Qui la dettatura trascrive solo l'inglese";
  auto* w = b->apri("hub");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(980, 680));
  for (const auto& s : velanto::HubApp::tutteLeSezioni()) {
    b->hub->impostaSezione(s.id);
    b->disegna(w);
    foto(w, std::string("sezione-") + s.id);
  }
  b->hub->impostaSezione("home");
  b->hub->impostaGuidaAperta(true);
  b->disegna(w);
  foto(w, "guida");
  clic(*b, w, "guida.articolo.1");
  foto(w, "guida-articolo");
  b->hub->impostaGuidaAperta(false);
  b->disegna(w);
  clic(*b, w, "notifiche.campanella");
  foto(w, "notifiche");
  clic(*b, w, "notifiche.campanella");
  b->hub->avviaTour("Ctrl destro");
  b->amb.avanza(1s);
  b->disegna(w);
  foto(w, "tour-1");
  b->hub->vaiAlPasso(6);
  b->amb.avanza(1s);
  b->disegna(w);
  EXPECT_TRUE(b->hub->area());
  foto(w, "tour-scratchpad");
  b->hub->chiudiTour();
  b->disegna(w);
  // An invitation no browser takes, and a sign-in that led nowhere.
  b->hub->impostaSezione("home");
  b->browser = Banco::Browser::senzaBrowser;
  b->server.collegato = false;
  b->server.errore = "Il browser non si apre";
  b->server.annunci.notificaCambio("stato");
  clic(*b, w, "hub.invitaAmico");
  EXPECT_TRUE(mostrato(trova(w, "hub.nonAperto")));
  EXPECT_TRUE(mostrato(trova(w, "home.accesso.errore")));
  foto(w, "browser-non-aperto");
  auto* s = b->apri("scratchpad");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->title(), "Scratchpad");
  foto(s, "scratchpad");
}

// Every section, the meetings one on a chosen meeting, and the help, at the
// hub's default size and at the smallest it allows: no text or control of the page leaves it
// or is cut by a container that does not scroll that way, the meeting's tabs
// included. Pictures under artefatti/hub.
TEST_F(HubDesktop, EverySectionStaysInsideItsPageAtTheDefaultAndSmallestSizes) {
  prepara();
  b->avvisoLingue = "Qui la dettatura trascrive solo l'inglese";
  // The meetings section over a real archive and controller, as the app makes them.
  auto archivio = nucleo::ArchivioRiunioni::apri(b->dir / "riunioni");
  nucleo::RiunioniApp::Servizi servizi;
  servizi.archivio = archivio;
  servizi.regolazioni = [] { return nucleo::RiunioniApp::Regolazioni{}; };
  servizi.clienteAI = [] { return std::shared_ptr<cervello::ClienteLLM>(); };
  auto riunioni = nucleo::RiunioniApp::crea(std::move(servizi));
  riunioni->preparaTrascrittore(nullptr);
  velanto::ServiziPaginaRiunione::attuali() = {.riunioni = riunioni};
  velanto::RiunioniFinestra::registra(*b->contesto, [riunioni] { return riunioni; }, {});
  cervello::Riunione r;
  r.id = fondamenta::Uuid::casuale();
  r.titolo = "Revisione trimestrale del bilancio con il gruppo commerciale";
  r.inizio = std::chrono::sys_days{std::chrono::year{2026} / 3 / 12} + 9h;
  r.durata = 1865;
  r.app = "Videochiamata del gruppo di lavoro";
  r.partecipanti = {{"Giulia Bianchi", std::nullopt}, {"Marco Rossi", std::string("marco@esempio.it")}};
  r.stato = cervello::Riunione::Stato::pronta;
  cervello::SegmentoRiunione frase;
  frase.a = 3;
  frase.testo = "Buongiorno a tutti, iniziamo con il bilancio del trimestre appena chiuso.";
  r.segmenti = {frase};
  for (int voce = 1; voce <= 3; ++voce) {
    auto altra = frase;
    altra.canale = cervello::Canale::altri;
    altra.da = 3.0 * voce;
    altra.a = altra.da + 3;
    altra.voce = voce;
    r.segmenti.push_back(altra);
  }
  // Who spoke, named and numbered, and a note under the facts.
  using cervello::Canale;
  r.voci = std::vector<cervello::VoceRiunione>{{Canale::io, true, std::nullopt, std::string("Anna Rossi")},
                                               {Canale::altri, false, 1, std::string("Giulia Bianchi")},
                                               {Canale::altri, false, 2, std::nullopt},
                                               {Canale::altri, false, 3, std::string("Marco Rossi")}};
  r.nota = "La trascrizione dei primi minuti è incompleta: il microfono era spento.";
  auto* w = b->apri("hub");
  ASSERT_NE(w, nullptr);
  const std::vector<std::pair<QSize, std::string>> misure{{{980, 680}, "predefinita"}, {{820, 560}, "minima"}};
  const auto ridimensiona = [&](QSize dimensione) {
    w->resize(dimensione);
    return attendi([&] {
      b->disegna(w);
      return w->size() == dimensione;
    });
  };
  // No meeting yet: the section's invitation.
  b->hub->impostaSezione(velanto::RiunioniFinestra::kSezione);
  for (const auto& [dimensione, nome] : misure) {
    SCOPED_TRACE(nome + " riunioni vuote");
    ASSERT_TRUE(ridimensiona(dimensione)) << nome;
    ASSERT_TRUE(mostrato(trova(w, "riunioni.vuoto")));
    for (const auto& t : prova_bordi::tagliati(trova(w, "hub.pagina"))) ADD_FAILURE() << t;
    foto(w, "sezione-rorurorad-vuota-" + nome);
  }
  b->hub->impostaSezione("home");
  b->disegna(w);

  b->attendi(archivio->crea(r));
  const auto cartella = b->attendi(riunioni->nuovaCartella("Clienti e fornitori del nord-est"));
  ASSERT_TRUE(cartella);
  b->attendi(archivio->mettiInCartella(r.id, cartella->id));
  ASSERT_TRUE(attendi([&] {
    b->disegna(w);
    return riunioni->elenco().size() == 1;
  }));

  for (const auto& [dimensione, nome] : misure) {
    ASSERT_TRUE(ridimensiona(dimensione)) << nome;
    for (const auto& sezione : velanto::HubApp::tutteLeSezioni()) {
      SCOPED_TRACE(nome + " " + sezione.id);
      b->hub->impostaSezione(sezione.id);
      b->disegna(w);
      if (sezione.id == std::string(velanto::RiunioniFinestra::kSezione)) {
        auto* vista = trova(w, "riunioni")->property("vista").value<velanto::VistaRiunioni*>();
        ASSERT_NE(vista, nullptr);
        vista->impostaScelta(QString::fromStdString(r.id.testo()));
        b->disegna(w);
        ASSERT_TRUE(mostrato(trova(w, "pagina.titolo")));
      }
      auto* pagina = trova(w, "hub.pagina");
      ASSERT_TRUE(mostrato(pagina));
      for (const auto& t : prova_bordi::tagliati(pagina)) ADD_FAILURE() << t;
      foto(w, "sezione-" + std::string(sezione.id) + "-" + nome);
    }
    // The help over the page: its list and an article, inside the window.
    b->hub->impostaSezione("home");
    b->hub->impostaGuidaAperta(true);
    b->disegna(w);
    for (const char* vista : {"elenco", "articolo"}) {
      SCOPED_TRACE(nome + " guida " + vista);
      if (vista == std::string("articolo")) clic(*b, w, "guida.articolo.1");
      auto* guida = trova(w, "guida");
      ASSERT_TRUE(mostrato(guida));
      const auto r = guida->mapRectToScene(QRectF(0, 0, guida->width(), guida->height()));
      EXPECT_TRUE(QRectF(0, 0, w->width(), w->height()).contains(r)) << descrivi(guida);
      for (const auto& t : prova_bordi::tagliati(guida)) ADD_FAILURE() << t;
      foto(w, "guida-" + std::string(vista) + "-" + nome);
    }
    b->hub->impostaGuidaAperta(false);
    b->disegna(w);
  }
  b->finestre->chiudi("hub");
  b->disegna(nullptr);
  velanto::ServiziPaginaRiunione::attuali() = {};
}

// "Nuova nota" on the hub's page, no note stored yet: the notes window comes up
// on a new note with the keyboard in its editor, so what is typed at once,
// through the X server, is the note.
TEST_F(HubDesktop, ANewQuickNoteTakesWhatIsTypedAtOnce) {
  b = std::make_unique<Banco>("xcb");
  auto* w = b->apri("hub");
  ASSERT_NE(w, nullptr);
  b->hub->impostaSezione("scratchpad");
  b->disegna(w);
  clic(*b, w, "scratchpadHub.nuova");
  QQuickWindow* s = nullptr;
  ASSERT_TRUE(attendi([&] {
    b->disegna(nullptr);
    s = b->finestre->finestra("scratchpad");
    return s && s->isExposed() && QGuiApplication::focusWindow() == s;
  })) << "the notes window did not become the active one";
  auto* editor = trova(s, "scratchpad.editor");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(prova_comando::esegui({"xdotool", "type", "--delay", "20", "Latte e pane"}));
  EXPECT_TRUE(attendi([&] {
    b->disegna(nullptr);
    return editor->property("text").toString() == "Latte e pane";
  })) << editor->property("text").toString().toStdString();
  foto(s, "scratchpad-nuova");
}

// Aiuto › "Scrivici" on a desktop with no mail program: the help popover itself
// says so, with the plain address and subject to copy, and the log has it.
TEST_F(HubDesktop, WriteToUsWithoutAMailProgramShowsTheAddressInTheHelp) {
  prepara();
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  auto prima = fondamenta::installaDestinazioneRegistro(registro);
  auto* w = b->apri("hub");
  ASSERT_NE(w, nullptr);
  b->hub->impostaGuidaAperta(true);
  b->disegna(w);
  b->browser = Banco::Browser::senzaBrowser;
  clic(*b, w, "guida.scrivici");
  ASSERT_EQ(b->aperti, std::vector<std::string>{velanto::VistaGuida::kSupporto});
  EXPECT_TRUE(b->hub->guidaAperta());
  auto* avviso = trova(w, "guida.nonAperto");
  ASSERT_TRUE(attendi([&] {
    b->disegna(w);
    return mostrato(avviso);
  })) << descrivi(avviso);
  EXPECT_EQ(testo(w, "guida.nonAperto.testo"), "Nessun programma di posta si apre: scrivi tu a questo indirizzo");
  EXPECT_EQ(testo(w, "guida.nonAperto.indirizzo"), "supporto@velanto.app");
  EXPECT_EQ(testo(w, "guida.nonAperto.oggetto"), "Aiuto con Velanto");
  // Inside the popover's content, whole: what the user is looking at.
  auto* popover = trova(w, "guida");
  ASSERT_NE(popover, nullptr);
  const auto dentro = popover->mapRectToScene(QRectF(0, 0, popover->width(), popover->height()));
  for (const char* nome : {"guida.nonAperto.testo", "guida.nonAperto.indirizzo", "guida.nonAperto.oggetto"}) {
    auto* i = trova(w, nome);
    ASSERT_TRUE(mostrato(i)) << nome;
    EXPECT_TRUE(dentro.contains(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())))) << nome << descrivi(i);
  }
  EXPECT_TRUE(registro->contiene("app: nessun programma apre un indirizzo mailto: (xdg-open esce con 3)"));
  fondamenta::installaDestinazioneRegistro(prima);
  foto(w, "guida-scrivici-senza-posta");
  clic(*b, w, "guida.nonAperto.chiudi");
  EXPECT_FALSE(mostrato(trova(w, "guida.nonAperto")));
}

// The home page's search typed through the X server: after a search that found
// nothing, the letter that brings dictations back leaves the keyboard in the
// field, and the letters after it are typed there too.
TEST_F(HubDesktop, TheHomeSearchKeepsTheKeyboardWhenDictationsComeBack) {
  prepara();
  auto* w = b->apri("hub");
  ASSERT_NE(w, nullptr);
  b->hub->impostaSezione("home");
  b->disegna(w);
  ASSERT_TRUE(attendi([&] {
    b->disegna(w);
    return QGuiApplication::focusWindow() == w;
  })) << "the hub did not become the active window";
  auto* vista = qobject_cast<velanto::VistaHome*>(trova(w, "home")->property("vista").value<QObject*>());
  ASSERT_NE(vista, nullptr);
  ASSERT_EQ(vista->mostrate().size(), 3u);
  clic(*b, w, "home.cerca");
  auto* campo = trova(w, "home.cerca");
  ASSERT_TRUE(campo->hasActiveFocus());
  // Typed as a user would, then the pause after which the search runs.
  auto scrivi = [&](const std::vector<std::string>& comando, const QString& atteso) {
    ASSERT_TRUE(prova_comando::esegui(comando));
    ASSERT_TRUE(attendi([&] {
      b->disegna(w);
      return campo->property("text").toString() == atteso;
    })) << "«" << campo->property("text").toString().toStdString() << "» in place of «" << atteso.toStdString()
        << "»";
    b->amb.avanza(velanto::VistaHome::kAttesaRicerca);
    b->disegna(w);
  };
  ASSERT_NO_FATAL_FAILURE(scrivi({"xdotool", "type", "--delay", "20", "zebra"}, "zebra"));
  ASSERT_TRUE(attendi([&] {
    b->disegna(w);
    return vista->mostrate().empty() && mostrato(trova(w, "home.vuoto"));
  })) << "no dictation holds «zebra»";
  ASSERT_NO_FATAL_FAILURE(scrivi({"xdotool", "key", "--clearmodifiers", "ctrl+a"}, "zebra"));
  ASSERT_NO_FATAL_FAILURE(scrivi({"xdotool", "type", "--delay", "20", "c"}, "c"));
  ASSERT_TRUE(attendi([&] {
    b->disegna(w);
    return !vista->mostrate().empty();
  })) << "the dictations holding «c» did not come back";
  EXPECT_TRUE(campo->hasActiveFocus()) << "the field lost the keyboard as the dictations came back";
  ASSERT_NO_FATAL_FAILURE(scrivi({"xdotool", "type", "--delay", "20", "hiam"}, "chiam"));
  ASSERT_TRUE(attendi([&] {
    b->disegna(w);
    return vista->mostrate().size() == 1;
  }));
  EXPECT_EQ(testo(w, "home.testo.0").toStdString(), "Ricordami di comprare il latte e di chiamare il dentista.");
}

}  // namespace
