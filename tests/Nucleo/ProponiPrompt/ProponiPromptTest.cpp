// The prompt proposer on the virtual clock, over a scripted field.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Prompt/CampoPropostaAX.hpp"
#include "Nucleo/Prompt/ProponiPromptSelezione.hpp"
#include "sostituti/Nucleo/AccessibilitaProva.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using nucleo::IntervalloSelezione;
using nucleo::LetturaIntervallo;
using nucleo::ProponiPromptSelezione;

namespace {

// Exercises the prompt proposer on virtual time against a fake field whose selection, text and
// readability each test sets by hand. A test reports a paste through incolla(), which also runs
// the loop until it is idle, then calls seleziona() and moves the clock so that the proposer reads
// the field. Offers land in proposte and withdrawals in ritirate, while letture on the field shows
// when reads really took place. The last test leaves the proposer out and checks which focused
// field the real accessibility class agrees to open.
class CampoFinto : public nucleo::CampoSelezione {
 public:
  explicit CampoFinto(int id) : id(id) {}
  Compito<LetturaIntervallo> leggiSelezione() override {
    ++letture;
    co_return lettura;
  }
  Compito<std::optional<std::string>> leggiTestoDi(IntervalloSelezione) override { co_return testo; }
  // With osservabile false the empty result leaves the proposer only its timer, which is what most
  // tests here count on. Otherwise an earlier stream is ended first, so the fake never has two
  // open outputs.
  Compito<std::optional<Flusso<nucleo::Segnale>>> osservaSelezione() override {
    smettiDiOsservare();
    if (!osservabile) co_return std::nullopt;
    auto [f, u] = creaFlusso<nucleo::Segnale>(Politica::piuNuovi(1));
    uscita = u;
    co_return std::optional<Flusso<nucleo::Segnale>>(std::move(f));
  }
  bool stessoCampo(const CampoSelezione& altro) const override {
    auto* a = dynamic_cast<const CampoFinto*>(&altro);
    return a && a->id == id;
  }
  void smettiDiOsservare() override {
    // Counts only stops that end a live stream. Clearing the output afterwards makes a second call
    // do nothing.
    if (uscita) uscita.fine(), ++fermate;
    uscita = {};
  }
  void seleziona(std::int64_t lunghezza, std::optional<std::string> t) {
    lettura = LetturaIntervallo::selezione({0, lunghezza});
    testo = std::move(t);
    // Sent after lettura and testo are set, so a read triggered by the signal already finds the
    // new selection.
    if (uscita) uscita.invia({});
  }

  int id;
  bool osservabile = false;
  LetturaIntervallo lettura = LetturaIntervallo::selezione({0, 0});
  std::optional<std::string> testo;
  Uscita<nucleo::Segnale> uscita;
  int letture = 0, fermate = 0;
};

const std::string kDettato = "scrivi una mail al cliente per dirgli che la consegna slitta di una settimana";

cervello::ContestoDettatura contestoClaude() {
  cervello::ContestoDettatura c;
  c.bundleID = "com.anthropic.claudefordesktop";
  c.titoloFinestra = "Claude";
  c.testoPrima = "prima";
  return c;
}

struct Proponi : ::testing::Test {
  prova::Ambiente amb;
  std::shared_ptr<CampoFinto> campo = std::make_shared<CampoFinto>(1);
  int aperture = 0;
  std::vector<nucleo::PropostaAttiva> proposte;
  // The answer given to the proposer: false plays the part of a caller that cannot show the offer
  // now. The offer is recorded in proposte either way.
  bool accetta = true;
  int ritirate = 0;
  // Declared last, so the clock, the field and the counters that crea() captures through this
  // exist before it and outlive this pointer.
  std::shared_ptr<ProponiPromptSelezione> p = crea();

  std::shared_ptr<ProponiPromptSelezione> crea() {
    auto r = std::make_shared<ProponiPromptSelezione>(
        ProponiPromptSelezione::Regolazioni{},
        [this](cervello::ContestoDettatura) -> Compito<std::shared_ptr<nucleo::CampoSelezione>> {
          // Lets a test prove that a refused context was turned down before any field was opened.
          ++aperture;
          co_return campo;
        },
        [this] { return amb.adesso(); });
    r->allaProposta = [this](nucleo::PropostaAttiva a) {
      proposte.push_back(a);
      return accetta;
    };
    r->allaSelezioneCambiata = [this] { ++ritirate; };
    return r;
  }
  void incolla(const std::string& t, cervello::ContestoDettatura c = contestoClaude()) {
    p->dopoIncolla(t, c);
    amb.eseguiFinoAQuiete();
  }
  void TearDown() override {
    // Stopping and then draining the loop lets pending coroutines finish while the fixture they
    // refer to still exists.
    p->ferma();
    amb.eseguiFinoAQuiete();
  }
};

TEST_F(Proponi, SelezioneStabileDellUltimaDettaturaProposta) {
  incolla(kDettato);
  ASSERT_EQ(p->serie().size(), 1u);
  // The text is plain ASCII, so its byte count, 77, is also its length in characters.
  campo->seleziona(static_cast<std::int64_t>(kDettato.size()), kDettato);
  amb.avanza(300ms);  // first read: the range is new
  EXPECT_TRUE(proposte.empty());
  amb.avanza(300ms);  // the same range again: evaluated
  ASSERT_EQ(proposte.size(), 1u);
  EXPECT_EQ(proposte[0].testo, kDettato);
  EXPECT_EQ(proposte[0].contesto.bundleID, "com.anthropic.claudefordesktop");
  EXPECT_EQ(proposte[0].contesto.testoPrima, std::nullopt);  // the reduced context
  EXPECT_TRUE(p->aSchermo);
  // Changing the selection withdraws it and keeps the series.
  campo->seleziona(5, "altro");
  amb.avanza(1s);
  EXPECT_EQ(ritirate, 1);
  EXPECT_FALSE(p->aSchermo);
  EXPECT_EQ(p->serie().size(), 1u);
  EXPECT_TRUE(p->proposta());
  // Later pastes into the same field start no watch in this series.
  const int prima = campo->letture;
  incolla("un'altra frase dettata subito dopo");
  amb.avanza(5s);
  // Five seconds cover many 0.3 s intervals, so an unchanged count means that no watch is running,
  // not that one is slow.
  EXPECT_EQ(campo->letture, prima);
}

TEST_F(Proponi, ContestiEsclusiNonOsservano) {
  auto terminale = contestoClaude();
  terminale.bundleID = "com.apple.Terminal";
  auto qualsiasi = contestoClaude();
  qualsiasi.bundleID = "org.gnome.gedit";
  auto protetto = contestoClaude();
  protetto.campoProtetto = true;
  auto senzaApp = contestoClaude();
  senzaApp.bundleID.reset();
  // Each context differs from the accepted one in a single field, so that field alone explains the
  // refusal. The last line of the test confirms that the unmodified context is allowed.
  for (const auto& c : {terminale, qualsiasi, protetto, senzaApp}) {
    incolla(kDettato, c);
    EXPECT_TRUE(p->serie().empty());
  }
  // Text made only of white space starts no series, even in an allowed application.
  incolla(" \n ");
  EXPECT_TRUE(p->serie().empty());
  p->impostaAttiva(false);
  incolla(kDettato);
  EXPECT_TRUE(p->serie().empty());
  EXPECT_EQ(aperture, 0);
  EXPECT_TRUE(ProponiPromptSelezione::consentita(contestoClaude()));
}

TEST_F(Proponi, PillolaOccupataPoiUnAltraSelezione) {
  incolla(kDettato);
  accetta = false;
  campo->seleziona(static_cast<std::int64_t>(kDettato.size()), kDettato);
  amb.avanza(5s);
  EXPECT_EQ(proposte.size(), 1u);  // the same selection is not offered again
  EXPECT_FALSE(p->proposta());
  accetta = true;
  // One trailing space makes the range 78 long instead of 77. That is a new selection, and the
  // text still counts as the dictated one.
  const std::string parte = kDettato + " ";
  campo->seleziona(static_cast<std::int64_t>(parte.size()), parte);
  amb.avanza(5s);
  EXPECT_EQ(proposte.size(), 2u);
  EXPECT_TRUE(p->aSchermo);
}

TEST_F(Proponi, SerieDellaStessoCampoEDurata) {
  incolla("uno");
  // The second paste comes 599 s after the first and joins its series; after the stop, one that
  // comes 600 s later starts a new series.
  amb.avanza(599s);
  incolla("due");
  EXPECT_EQ(p->serie(), (std::vector<std::string>{"uno", "due"}));
  p->ferma();
  amb.avanza(600s);
  incolla("tre");
  EXPECT_EQ(p->serie(), (std::vector<std::string>{"tre"}));
  // With "tre" this makes 21 pastes. The series holds 20, so the oldest entry drops out and "t0"
  // becomes the first.
  for (int i = 0; i < 20; ++i) incolla("t" + std::to_string(i));
  ASSERT_EQ(p->serie().size(), 20u);
  EXPECT_EQ(p->serie().front(), "t0");
}

TEST_F(Proponi, LettureFalliteEAltroCampo) {
  incolla(kDettato);
  campo->lettura = LetturaIntervallo::di(LetturaIntervallo::Caso::illeggibile);
  amb.avanza(2700ms);  // nine unreadable reads, 0.3 s apart
  EXPECT_EQ(p->serie().size(), 1u);
  amb.avanza(300ms);  // the tenth ends the watch and forgets the series
  EXPECT_TRUE(p->serie().empty());
  incolla(kDettato);
  // A different field ends the watch at the first read, whereas an unreadable one is given ten.
  campo->lettura = LetturaIntervallo::di(LetturaIntervallo::Caso::altroCampo);
  amb.avanza(300ms);
  EXPECT_TRUE(p->serie().empty());
}

TEST_F(Proponi, NotificheDelCampoRallentanoIlControllo) {
  campo->osservabile = true;
  incolla(kDettato);
  campo->seleziona(3, "abc");  // a notification: read at once
  amb.eseguiFinoAQuiete();
  const int dopoNotifica = campo->letture;
  EXPECT_EQ(dopoNotifica, 1);
  amb.avanza(300ms);  // equal range, evaluated (too short to offer)
  EXPECT_EQ(campo->letture, 2);
  amb.avanza(900ms);  // notifications work: the next look comes 1 s later
  EXPECT_EQ(campo->letture, 2);
  amb.avanza(100ms);
  // The previous read was at 0.3 s, so the next is due at 1.3 s: nothing at 1.2 s, one more read
  // after the last 100 ms.
  EXPECT_EQ(campo->letture, 3);
  p->ferma();
  amb.eseguiFinoAQuiete();
  EXPECT_GE(campo->fermate, 1);
}

TEST_F(Proponi, SpegnereConUnaPropostaASchermo) {
  incolla(kDettato);
  campo->seleziona(static_cast<std::int64_t>(kDettato.size()), kDettato);
  amb.avanza(600ms);
  ASSERT_TRUE(p->aSchermo);
  p->impostaAttiva(false);
  // Checked before the loop runs again: the withdrawal happens inside impostaAttiva() itself. The
  // second check shows that the watch's later end does not repeat it.
  EXPECT_EQ(ritirate, 1);
  EXPECT_TRUE(p->serie().empty());
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(ritirate, 1);
}

// The field a proposal watches is the window in front's: another program's field
// that the accessibility layer still follows as the focus (the window in front
// took the keyboard without a focus event) is not opened.
TEST(CampoPropostaAXT, AnotherProgramsFieldFollowedAsTheFocusIsNotOpened) {
  prova::Ambiente amb;
  auto ax = std::make_shared<nucleo::prova::AccessibilitaProva>();
  ax->fuoco = nucleo::prova::nodo();
  ax->fuoco->pid = 200;
  ax->fuoco->ruolo = "AXTextArea";
  ax->fuoco->testo = "Caro Marco";
  std::optional<std::int32_t> davanti = 100;
  // The front window's process is asked through a reference to davanti, so changing that variable
  // later changes the answer for the same sistema. The number 4242 matches neither process in
  // play.
  const nucleo::CampoPropostaAX::Sistema sistema{ax, 4242, nullptr, [&davanti] { return davanti; }};
  auto apri = [&] {
    auto m = avvia(amb.principale(), [sistema]() -> Compito<std::shared_ptr<nucleo::CampoSelezione>> {
      co_return co_await nucleo::CampoPropostaAX::apriCampo(sistema, {});
    });
    return amb.completa(m);
  };
  // The focus belongs to process 200 and the window in front to 100, so nothing opens. Once both
  // are 200, the same field does.
  EXPECT_FALSE(apri());
  davanti = 200;
  EXPECT_TRUE(apri());
}

}  // namespace
