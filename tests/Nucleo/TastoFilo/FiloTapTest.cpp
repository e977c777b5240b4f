// The key thread over a scripted listener: start and stop, options, grabs, own
// events, lost events and a lost display. Real threads, bounded waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <mutex>

#include "sostituti/Nucleo/RaccoltaSegnali.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Tasto/Tasto.hpp"
#include "Piattaforma/Tastiera/AscoltoTasti.hpp"
#include "Piattaforma/Tastiera/EventiNostri.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using piattaforma::EventoTastiera;
using A = AzioneTasto;
using Tipo = EventoTastiera::Tipo;

// With the default options CTRL_D is the key whose press gives the avvia action. ALT_GR takes that
// part once a test sets the choice to comandoDestro.
constexpr std::uint16_t CTRL_D = 62, ESC = 53, SPAZIO = 49, P = 35, V = 9, ALT_GR = 61;

// What the test scripts: the events the listener reads, the keys really down, and
// whether the display is there. Shared by every listener the key thread opens.
struct Copione {
  // Guards the script, because the test thread writes it while the key thread reads it. The pipe's
  // two descriptors are fixed at construction and are used without the lock.
  std::mutex m;
  std::deque<EventoTastiera> coda;
  std::deque<EventoTastiera> dopo;  // read with the keymap answer but made after it
  // What premuti answers. manda keeps it in step with the events, so erasing a code here directly
  // stands for a release whose event was lost.
  std::set<std::uint16_t> giu;
  // The set from the latest prendi, replaced whole at each call, so an empty set means the grabs
  // were given up.
  std::set<std::uint16_t> presi;
  // Counts attempts to open, including those that fail.
  int aperture = 0;
  int riarmi = 0;
  bool morto = false;
  bool apriFallisce = false;
  // The read end is the descriptor of every listener, and a byte in the pipe is what makes it
  // readable.
  int tubo[2]{-1, -1};

  Copione() { EXPECT_EQ(::pipe(tubo), 0); }
  ~Copione() {
    ::close(tubo[0]);
    ::close(tubo[1]);
  }
  // The key state and the queue change under one lock, so neither is seen without the other. The
  // byte is written afterwards: whoever wakes on it finds the event already queued.
  void manda(EventoTastiera e) {
    {
      std::lock_guard l(m);
      if (e.tipo == Tipo::giu) giu.insert(e.codice);
      if (e.tipo == Tipo::su) giu.erase(e.codice);
      coda.push_back(e);
    }
    sveglia();
  }
  void sveglia() { EXPECT_EQ(::write(tubo[1], "x", 1), 1); }
  // Runs f under the lock and returns its result by value, so the caller compares a copy that the
  // key thread cannot change. f must not call manda or con, since the mutex is not recursive.
  template <class F>
  auto con(F f) {
    std::lock_guard l(m);
    return f(*this);
  }
};

// Holds nothing but the shared script, so when the key thread opens a second listener the
// counters, keys and queued events carry on from the first.
class AscoltoCopione : public piattaforma::AscoltoTasti {
 public:
  explicit AscoltoCopione(std::shared_ptr<Copione> c) : c_(std::move(c)) {}
  bool apri(std::string& errore) override {
    std::lock_guard l(c_->m);
    ++c_->aperture;
    if (c_->apriFallisce || c_->morto) {
      errore = "nessun display X raggiungibile";
      return false;
    }
    return true;
  }
  int descrittore() const override { return c_->tubo[0]; }
  // Has to be called when the descriptor is readable, because the read blocks on an empty pipe.
  // One call may take several wake bytes and hands over the whole queue. An event queued between
  // the read and the swap goes out now, and its byte later causes a harmless empty round.
  bool leggi(const std::function<void(const EventoTastiera&)>& f) override {
    char b[64];
    [[maybe_unused]] auto n = ::read(c_->tubo[0], b, sizeof b);
    std::deque<EventoTastiera> eventi;
    bool morto;
    {
      std::lock_guard l(c_->m);
      // The queue is taken under the lock and delivered after it, because a callback that led to
      // prendi would lock the same mutex twice.
      eventi.swap(c_->coda);
      morto = c_->morto;
    }
    for (auto& e : eventi) f(e);
    return !morto;
  }
  void prendi(const std::set<std::uint16_t>& codici) override {
    std::lock_guard l(c_->m);
    c_->presi = codici;
  }
  std::optional<std::set<std::uint16_t>> premuti(const std::function<void(const EventoTastiera&)>&) override {
    std::lock_guard l(c_->m);
    // With the display gone the answer is "unknown", which differs from an empty set, meaning that
    // no key is down.
    if (c_->morto) return std::nullopt;
    return c_->giu;
  }
  void rimandati(const std::function<void(const EventoTastiera&)>& f) override {
    std::deque<EventoTastiera> eventi;
    {
      std::lock_guard l(c_->m);
      eventi.swap(c_->dopo);
    }
    for (auto& e : eventi) f(e);
  }
  bool riarma() override {
    std::lock_guard l(c_->m);
    ++c_->riarmi;
    return true;
  }
  // Nothing to close: the pipe belongs to the script, and the next listener reads from it too.
  void chiudi() override {}

 private:
  std::shared_ptr<Copione> c_;
};

EventoTastiera giu(std::uint16_t c, bool xtest = false) { return {Tipo::giu, c, false, xtest}; }
EventoTastiera su(std::uint16_t c, bool xtest = false) { return {Tipo::su, c, false, xtest}; }

// Members are destroyed in reverse order, so the collector goes before the key whose signals it
// reads, and the script goes last.
struct FiloTap : ::testing::Test {
  std::shared_ptr<Copione> copione = std::make_shared<Copione>();
  std::unique_ptr<Tasto> tasto;
  std::unique_ptr<prova::RaccoltaSegnali> raccolta;

  // The 30 ms health check lets the repair and recovery tests finish quickly. The collector is
  // attached before any test calls avvia, so it sees the signals from the start.
  void crea(OpzioniTasto o = {}) {
    Tasto::Regolazioni r;
    r.intervalloSalute = 30ms;
    r.ascolto = [c = copione] { return std::make_unique<AscoltoCopione>(c); };
    tasto = std::make_unique<Tasto>(std::move(o), std::move(r));
    raccolta = std::make_unique<prova::RaccoltaSegnali>(tasto->segnali());
  }
  bool attendiPresi(std::set<std::uint16_t> attesi) {
    for (int i = 0; i < 500; ++i) {
      if (copione->con([](Copione& c) { return c.presi; }) == attesi) return true;
      // A predicate that is never true makes this a 10 ms pause, so 500 rounds wait about five
      // seconds before giving up.
      raccolta->attendi([](auto&) { return false; }, 10ms);
    }
    return false;
  }
  // Judges the newest health signal alone: an older one that matched does not count, and with none
  // yet the wait goes on.
  bool attendiSalute(const std::function<bool(const SaluteTasto&)>& vero) {
    return raccolta->attendi([&](const std::vector<SegnaleTasto>& v) {
      for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (it->tipo == SegnaleTasto::Tipo::salute) return vero(it->salute);
      return false;
    });
  }
};

TEST_F(FiloTap, AvviaDueVolteUnSoloAscolto) {
  crea();
  auto s = tasto->avvia();
  EXPECT_TRUE(s.tapVivo);
  EXPECT_TRUE(s.accessibilita);
  EXPECT_FALSE(s.avviso());
  EXPECT_TRUE(tasto->avvia().tapVivo);
  EXPECT_EQ(copione->con([](Copione& c) { return c.aperture; }), 1);
}

// A press read along with the keymap answer but made after it reaches the key at
// once: its bytes were already read, so no descriptor wakes the listener for it.
TEST_F(FiloTap, UnaPressioneRimandataDallaRispostaArrivaSenzaAltriRisvegli) {
  // Placed in dopo with no byte in the pipe, so rimandati is the way this press gets out.
  copione->con([](Copione& c) { c.dopo.push_back(giu(CTRL_D)); });
  Tasto::Regolazioni r;
  r.intervalloSalute = 1h;  // no health check to hand it later
  r.ascolto = [c = copione] { return std::make_unique<AscoltoCopione>(c); };
  tasto = std::make_unique<Tasto>(OpzioniTasto{}, std::move(r));
  raccolta = std::make_unique<prova::RaccoltaSegnali>(tasto->segnali());
  tasto->avvia();
  ASSERT_TRUE(raccolta->attendiAzioni(1));
  EXPECT_EQ(raccolta->azioni(), std::vector<A>{A::avvia()});
}

TEST_F(FiloTap, PressioneEscEPreseDeiTasti) {
  crea();
  tasto->avvia();
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(1));
  EXPECT_EQ(raccolta->azioni(), std::vector<A>{A::avvia()});
  // The grabs exist while a press is open. ESC ends it, and they must go at once, although CTRL_D
  // is still held.
  EXPECT_TRUE(attendiPresi({SPAZIO, ESC, P}));
  copione->manda(giu(ESC));
  ASSERT_TRUE(raccolta->attendiAzioni(2));
  EXPECT_EQ(raccolta->azioni()[1], A::annulla());
  EXPECT_TRUE(attendiPresi({}));
  // Both keys come up before the new press. That its avvia is the third action also shows that the
  // two releases gave none.
  copione->manda(su(ESC));
  copione->manda(su(CTRL_D));
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(3));
  EXPECT_EQ(raccolta->azioni()[2], A::avvia());
}

TEST_F(FiloTap, EventiNostriPassanoQuelliXTestAltruiNo) {
  crea();
  tasto->avvia();
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(1));
  {
    // While this object lives, XTEST keys count as our own, so V down and up give no action. ESC,
    // sent without the flag, supplies the second one.
    piattaforma::EventiNostri::Invio invio;
    copione->manda(giu(V, true));
    copione->manda(su(V, true));
    // Our own keys are handled before the next marker goes through.
    copione->manda(giu(ESC, false));
    ASSERT_TRUE(raccolta->attendiAzioni(2));
  }
  EXPECT_EQ(raccolta->azioni()[1], A::annulla());

  copione->manda(su(ESC));
  copione->manda(su(CTRL_D));
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(3));
  // Well after any marker: another program's XTEST key is the user's.
  ASSERT_FALSE(raccolta->attendi([](auto&) { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  piattaforma::EventiNostri::kCoda * 2)));
  copione->manda(giu(V, true));
  ASSERT_TRUE(raccolta->attendiAzioni(4));
  EXPECT_EQ(raccolta->azioni()[3], A::scarta());
}

TEST_F(FiloTap, AggiornaModiTieneLaPressioneLaSceltaRiapre) {
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  // The earlier log destination is kept and put back below, so this test's memory log does not
  // stay installed.
  auto prima = fondamenta::installaDestinazioneRegistro(registro);
  crea();
  tasto->avvia();
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(1));
  OpzioniTasto o;
  o.modi = {TastoModo::lettera('B'), TastoModo::maiuscole()};
  o.codiciLettere = {{"B", 11}};
  tasto->aggiorna(o);
  // 11 takes the place of P in the grabs while the press stays open. The capitals mode adds no
  // code to the set.
  EXPECT_TRUE(attendiPresi({SPAZIO, ESC, 11}));
  copione->manda(giu(11));
  ASSERT_TRUE(raccolta->attendiAzioni(2));
  EXPECT_EQ(raccolta->azioni()[1], A::modo(cervello::ModoDettatura::prompt));
  EXPECT_EQ(copione->con([](Copione& c) { return c.aperture; }), 1);

  o.scelta = SceltaTasto::comandoDestro;
  tasto->aggiorna(o);
  // Waiting for a health signal with the new choice ensures that the thread has taken it in before
  // the openings are counted. Unlike a change of modes, a change of key opens a second listener.
  ASSERT_TRUE(attendiSalute([](const SaluteTasto& s) { return s.scelta == SceltaTasto::comandoDestro; }));
  EXPECT_EQ(copione->con([](Copione& c) { return c.aperture; }), 2);
  EXPECT_TRUE(registro->contiene("tap acceso (comandoDestro)"));
  fondamenta::installaDestinazioneRegistro(prima);
  copione->manda(su(11));
  copione->manda(su(CTRL_D));
  copione->manda(giu(ALT_GR));
  ASSERT_TRUE(raccolta->attendiAzioni(3));
  EXPECT_EQ(raccolta->azioni()[2], A::avvia());
}

TEST_F(FiloTap, UnRilascioPersoVieneRiparatoDalControllo) {
  crea();
  tasto->avvia();
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(1));
  copione->con([](Copione& c) { return c.giu.erase(CTRL_D); });  // released, event lost
  ASSERT_TRUE(raccolta->attendiAzioni(2));
  auto fine = raccolta->azioni()[1];
  // Either ending is accepted: what matters is that the press does not stay open.
  EXPECT_TRUE(fine == A::ferma() || fine == A::scarta());
  EXPECT_TRUE(attendiSalute([](const SaluteTasto& s) { return s.riaccensioni == 1 && s.tapVivo; }));
  EXPECT_GE(copione->con([](Copione& c) { return c.riarmi; }), 1);
}

TEST_F(FiloTap, DisplayPersoChiudeLaPressioneEPoiRiparte) {
  crea();
  tasto->avvia();
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(1));
  copione->con([](Copione& c) { return c.morto = true; });
  // No event is queued. The byte only makes the listener read, and that read reports the display
  // lost.
  copione->sveglia();
  ASSERT_TRUE(raccolta->attendiAzioni(2));
  ASSERT_TRUE(attendiSalute([](const SaluteTasto& s) { return !s.tapVivo && !s.accessibilita; }));
  EXPECT_EQ(raccolta->ultimaSalute()->avviso(), "Manca una sessione X11: Velanto non sente il tasto.");
  copione->con([](Copione& c) {
    // CTRL_D is cleared before the display returns, in the same locked step, so the reopened
    // listener does not find the old press still held.
    c.giu.clear();
    return c.morto = false;
  });
  EXPECT_TRUE(attendiSalute([](const SaluteTasto& s) { return s.tapVivo && s.accessibilita; }));
}

TEST_F(FiloTap, SenzaDisplayNessunCrollo) {
  // Set without the lock because the key, and so its thread, does not exist yet.
  copione->apriFallisce = true;
  crea();
  auto s = tasto->avvia();
  EXPECT_FALSE(s.tapVivo);
  EXPECT_EQ(s.avviso(), "Manca una sessione X11: Velanto non sente il tasto.");
  tasto->ferma();
  tasto.reset();
}

TEST_F(FiloTap, FermaPoiAvviaRiparteConUnNuovoAscolto) {
  crea();
  tasto->avvia();
  tasto->ferma();
  ASSERT_TRUE(attendiSalute([](const SaluteTasto& s) { return !s.tapVivo; }));
  EXPECT_TRUE(tasto->avvia().tapVivo);
  EXPECT_EQ(copione->con([](Copione& c) { return c.aperture; }), 2);
}

TEST_F(FiloTap, ReimpostaFiniscePressioneSenzaAzione) {
  crea();
  tasto->avvia();
  copione->manda(giu(CTRL_D));
  ASSERT_TRUE(raccolta->attendiAzioni(1));
  tasto->reimposta();
  EXPECT_TRUE(attendiPresi({}));
  copione->manda(su(CTRL_D));
  // The layout event serves as a marker. It is queued after the release, so once its signal
  // arrives the release has been handled, and the action list can be checked without a blind wait.
  copione->manda(EventoTastiera{Tipo::layout});
  ASSERT_TRUE(raccolta->attendi(
      [](const auto& v) { return prova::RaccoltaSegnali::conta(v, SegnaleTasto::Tipo::tastiera) == 1; }));
  EXPECT_EQ(raccolta->azioni(), std::vector<A>{A::avvia()});
}

}  // namespace
}  // namespace nucleo
