// The quick notes: their titles, search and file; the quick-notes window's
// autosave on the virtual clock, new notes and removal through the trash; the
// hub page of recent notes.
#include <sys/stat.h>

#include "Fondamenta/FileAtomico.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaScratchpad.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;

namespace {

velanto::NotaRapida nota(std::string id, std::string testo, int minuti = 0) {
  const auto t = std::chrono::system_clock::time_point{} + std::chrono::hours(490000) + std::chrono::minutes(minuti);
  return {std::move(id), std::move(testo), t, t};
}

TEST(NotaRapida, Title) {
  const std::string cento(100, 'a');
  struct Caso {
    std::string testo, titolo;
  };
  for (const auto& c : std::vector<Caso>{{"Spesa\nlatte", "Spesa"},
                                         {"  \t Spesa  \nlatte", "Spesa"},
                                         {"\n\nTerza", "Terza"},
                                         {"\r\n\r\nDopo CRLF", "Dopo CRLF"},
                                         {"   \nparola", "Nota senza titolo"},
                                         {"", "Nota senza titolo"},
                                         {"\u2028Dopo LS", "Dopo LS"},
                                         {"riga\u2029altra", "riga"},
                                         {cento, std::string(80, 'a')},
                                         {std::string(79, 'a') + "èè", std::string(79, 'a') + "è"}})
    EXPECT_EQ(nota("x", c.testo).titolo(), c.titolo) << c.testo;
}

struct FileNote : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("note-" + std::to_string(::getpid()));
  void SetUp() override {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(FileNote, SearchSaveRemoveAndTheFile) {
  velanto::NoteRapideFile n(dir / "sotto" / "scratchpad.json");
  n.salva(nota("a", "Comprare il LATTE"));
  amb.avanza(1min);
  n.salva(nota("b", "Chiamare Anna"));
  amb.avanza(1min);
  n.salva(nota("c", "latte di mandorla"));
  auto ids = [](const std::vector<velanto::NotaRapida>& l) {
    std::vector<std::string> r;
    for (const auto& x : l) r.push_back(x.id);
    return r;
  };
  EXPECT_EQ(ids(n.cerca("")), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(ids(n.cerca("   ")), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(ids(n.cerca(" Latte\t")), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(ids(n.cerca("nulla")), (std::vector<std::string>{}));
  // A blank text removes the note.
  n.salva(nota("b", " \n\t"));
  EXPECT_EQ(ids(n.cerca("")), (std::vector<std::string>{"c", "a"}));
  n.togli("a");
  n.togli("assente");
  velanto::NoteRapideFile riletto(dir / "sotto" / "scratchpad.json");
  ASSERT_EQ(ids(riletto.cerca("")), (std::vector<std::string>{"c"}));
  EXPECT_EQ(riletto.note()[0].testo, "latte di mandorla");
  EXPECT_EQ(riletto.note()[0].modificata, n.note()[0].modificata);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "sotto" / "scratchpad.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const auto json = nlohmann::json::parse(fondamenta::FileAtomico::leggi(dir / "sotto" / "scratchpad.json"));
  ASSERT_TRUE(json.is_array());
  EXPECT_EQ(json[0].size(), 4u);
  EXPECT_TRUE(json[0]["creata"].get<std::string>().ends_with("Z"));
}

TEST_F(FileNote, AnUnreadableFileIsSetAsideNotOverwritten) {
  const std::string rotto = "[{\"id\": \"a\", \"testo\": \"importante\"";
  for (const std::string& contenuto : {rotto, std::string("{}"), std::string("[{\"id\": 1}]")}) {
    fondamenta::FileAtomico::scrivi(dir / "scratchpad.json", contenuto);
    velanto::NoteRapideFile n(dir / "scratchpad.json");
    EXPECT_TRUE(n.cerca("").empty());
    n.salva(nota("b", "nuova"));
    ASSERT_TRUE(n.messoDaParte());
    EXPECT_EQ(fondamenta::FileAtomico::leggi(*n.messoDaParte()), contenuto);
    EXPECT_EQ(velanto::NoteRapideFile(dir / "scratchpad.json").cerca("").size(), 1u);
    std::filesystem::remove(dir / "scratchpad.json");
  }
}

struct Note : ::testing::Test {
  Banco b{"offscreen"};
  QQuickWindow* apri() {
    auto* w = b.apri("scratchpad");
    EXPECT_NE(w, nullptr);
    return w;
  }
  velanto::VistaScratchpad* vista(QQuickWindow* w) {
    return qobject_cast<velanto::VistaScratchpad*>(w->property("vista").value<QObject*>());
  }
  std::vector<std::string> salvati() {
    std::vector<std::string> r;
    for (const auto& n : velanto::NoteRapideFile(b.dir / "scratchpad.json").cerca("")) r.push_back(n.testo);
    return r;
  }
};

TEST_F(Note, AnEmptyStoreOpensOnANewNoteAndTypingIsSavedHalfASecondLater) {
  auto* w = apri();
  EXPECT_EQ(w->title(), "Scratchpad");
  EXPECT_EQ(w->size(), QSize(820, 560));
  ASSERT_EQ(vista(w)->note().size(), 1u);
  EXPECT_TRUE(mostrato(trova(w, "scratchpad.suggerimento")));
  EXPECT_EQ(testo(w, "scratchpad.titolo.0"), "Nota senza titolo");
  b.amb.avanza(2s);
  EXPECT_FALSE(std::filesystem::exists(b.dir / "scratchpad.json"));  // an untouched new note is not stored
  digita(b, w, "scratchpad.editor", "Idea");
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.suggerimento")));
  EXPECT_EQ(testo(w, "scratchpad.titolo.0"), "Idea");
  b.amb.avanza(400ms);
  EXPECT_TRUE(salvati().empty());
  digita(b, w, "scratchpad.editor", " due");
  b.amb.avanza(400ms);
  EXPECT_TRUE(salvati().empty());
  b.amb.avanza(100ms);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Idea due"}));
  // A single space hides the hint.
  vista(w)->nuova();
  b.disegna(w);
  EXPECT_TRUE(mostrato(trova(w, "scratchpad.suggerimento")));
  digita(b, w, "scratchpad.editor", " ");
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.suggerimento")));
}

TEST_F(Note, SwitchingNotesStillSavesTheFirstAndClosingDoesNotCancel) {
  b.note->salva(nota("vecchia", "Vecchia"));
  b.amb.avanza(1min);
  b.note->salva(nota("nuova", "Nuova"));
  auto* w = apri();
  EXPECT_EQ(vista(w)->scelta(), "nuova");
  EXPECT_EQ(vista(w)->testo(), "Nuova");
  digita(b, w, "scratchpad.editor", "!");
  clic(b, w, "scratchpad.nota.1");
  EXPECT_EQ(vista(w)->testo(), "Vecchia");
  b.amb.avanza(500ms);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Nuova!", "Vecchia"}));
  digita(b, w, "scratchpad.editor", "?");
  b.finestre->chiudi("scratchpad");
  b.disegna(nullptr);
  b.amb.avanza(500ms);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Vecchia?", "Nuova!"}));
  // Reopened: the newest first, selected.
  auto* di = apri();
  EXPECT_EQ(vista(di)->testo(), "Vecchia?");
}

TEST_F(Note, SearchAndRemovalThroughTheTrash) {
  b.note->salva(nota("a", "Latte e pane"));
  b.amb.avanza(1min);
  b.note->salva(nota("b", "Chiamare Anna"));
  auto* w = apri();
  digita(b, w, "scratchpad.cerca.testo", "LATTE");
  ASSERT_EQ(vista(w)->note().size(), 1u);
  EXPECT_EQ(vista(w)->note()[0].id, "a");
  vista(w)->impostaCerca("");
  b.disegna(w);
  ASSERT_EQ(vista(w)->note().size(), 2u);
  b.cestinoAccetta = false;
  vista(w)->togli("a");
  EXPECT_EQ(b.nelCestino.size(), 1u);
  EXPECT_EQ(salvati().size(), 2u);
  b.cestinoAccetta = true;
  vista(w)->togli("a");
  ASSERT_EQ(b.nelCestino.size(), 2u);
  EXPECT_EQ(b.nelCestino[1].testo, "Latte e pane");
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Chiamare Anna"}));
  EXPECT_EQ(vista(w)->note().size(), 1u);
}

TEST_F(Note, HubPageShowsTheTwentyNewestAndOpensTheWindow) {
  auto* w = b.apri("hub");
  b.hub->impostaSezione("scratchpad");
  b.disegna(w);
  EXPECT_TRUE(mostrato(trova(w, "scratchpadHub.nessuna")));
  EXPECT_EQ(testo(w, "scratchpadHub.nessuna"), "Nessuna nota.");
  for (int i = 0; i < 25; ++i) {
    b.note->salva(nota("n" + std::to_string(i), "Nota " + std::to_string(i) + "\nseconda riga"));
    b.amb.avanza(1min);
  }
  b.hub->impostaSezione("home");
  b.hub->impostaSezione("scratchpad");
  b.disegna(w);
  EXPECT_FALSE(mostrato(trova(w, "scratchpadHub.nessuna")));
  EXPECT_TRUE(trova(w, "scratchpadHub.nota.19"));
  EXPECT_FALSE(trova(w, "scratchpadHub.nota.20"));
  EXPECT_NE(trova(w, "scratchpadHub.nota.0"), nullptr);
  clic(b, w, "scratchpadHub.nuova");
  auto* s = b.finestre->finestra("scratchpad");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vista(s)->testo(), "Nota 24\nseconda riga");
}

}  // namespace
