/*
 * Drives the floating panel from the orchestrator's states. A state becomes a phase, which
 * mostraFase writes to the model before placing and revealing the panel; timed messages then go
 * back through nascondi, which either rests the pill or fades it out. The phase meant can run
 * ahead of the phase drawn, during the listening delay and during the fade-out. Both waits rest on
 * generazione_, which each change of phase increases so that earlier delayed work lapses.
 */
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"

#include <cmath>

#include "Fondamenta/Asincrono.hpp"

namespace nucleo {
namespace {
using Caso = FasePillola::Caso;
}

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
// because pannello and dopo call weak_from_this.
std::shared_ptr<PillolaOnda> PillolaOnda::crea(std::shared_ptr<LivelliOnda> livelli,
                                               std::shared_ptr<const Desktop> desktop, CreaPannello creaPannello) {
  return std::shared_ptr<PillolaOnda>(new PillolaOnda(std::move(livelli), std::move(desktop), std::move(creaPannello)));
}

PillolaOnda::PillolaOnda(std::shared_ptr<LivelliOnda> livelli, std::shared_ptr<const Desktop> desktop,
                         CreaPannello creaPannello)
    : livelli_(std::move(livelli)), desktop_(std::move(desktop)), creaPannello_(std::move(creaPannello)) {}

void PillolaOnda::mostra(const StatoPillola& stato, std::shared_ptr<FonteLivelli>) {
  if (auto a = stato.come<StatoPillola::Ascolto>()) {
    modello_.modo.imposta(a->modo);
    if (a->maniLibere) {
      // nascostaOARiposo is evaluated before mostraFase replaces the phase, so it describes the
      // phase being left: the screen is chosen again when the pill comes from hidden or rest, and
      // otherwise normally stays the same.
      mostraFase(FasePillola::di(Caso::maniLibere), nascostaOARiposo());
    } else if (fase().caso != Caso::ascolto) {
      mostraAscolto(kRitardoAscolto);
    }
  } else if (auto e = stato.come<StatoPillola::Errore>()) {
    mostraPer(FasePillola::errore(e->testo), kDurataMessaggio);
  } else if (auto v = stato.come<StatoPillola::Avviso>()) {
    mostraPer(FasePillola::avviso(v->testo), kDurataMessaggio);
  } else if (auto t = stato.come<StatoPillola::DaToccare>()) {
    mostraPer(FasePillola::daToccare(t->testo), kDurataDaToccare);
  } else if (auto r = stato.come<StatoPillola::Recupero>()) {
    // The bar is reset before the phase changes, so an observer of the new phase already finds it
    // full.
    modello_.avviaBarra(r->durata);
    mostraFase(FasePillola::recupero(r->testo), nascostaOARiposo());
  } else if (auto i = stato.come<StatoPillola::Imparato>()) {
    modello_.avviaBarra(i->durata);
    mostraFase(FasePillola::imparato(i->testo), nascostaOARiposo());
  } else if (stato.e<StatoPillola::Elabora>()) {
    mostraFase(FasePillola::di(Caso::elaborazione), nascostaOARiposo());
  } else if (stato.e<StatoPillola::ScrivePrompt>()) {
    mostraFase(FasePillola::di(Caso::scrivePrompt), nascostaOARiposo());
  } else if (stato.e<StatoPillola::Proposta>()) {
    mostraFase(FasePillola::di(Caso::proposta), nascostaOARiposo());
  }
}

void PillolaOnda::nascondi() {
  if (aRiposo_) {
    // A pill already at rest is left alone, without raising the panel or choosing a screen again.
    if (fase().caso != Caso::riposo) mostraFase(FasePillola::di(Caso::riposo), true);
  } else {
    dissolvi();
  }
}

void PillolaOnda::impostaARiposo(bool valore) {
  if (valore == aRiposo_) return;
  aRiposo_ = valore;
  if (valore && fase().caso == Caso::nascosta) mostraFase(FasePillola::di(Caso::riposo), true);
  if (!valore && fase().caso == Caso::riposo) dissolvi();
}

bool PillolaOnda::nascostaOARiposo() const { return fase().caso == Caso::nascosta || fase().caso == Caso::riposo; }

PannelloPillola& PillolaOnda::pannello() {
  // Creation waits for the first use because weak_from_this is still empty inside the constructor.
  if (!pannello_) pannello_ = creaPannello_(weak_from_this());
  return *pannello_;
}

bool PillolaOnda::trasparenteAiClic(Caso caso) {
  switch (caso) {
    case Caso::errore:
    case Caso::avviso:
    case Caso::nascosta:
    case Caso::ascolto:
    case Caso::elaborazione:
    case Caso::scrivePrompt: return true;
    default: return false;
  }
}

void PillolaOnda::mostraFase(FasePillola f, bool riscegli) {
  // Cancels the delayed work noted earlier, such as the end of a previous message or the close of
  // a fade-out.
  ++generazione_;
  auto& p = pannello();
  // Read before anything is changed: a panel that is hidden or still fading needs the fade-in
  // below, even when the phase does not ask for a new screen.
  const bool nonDelTutto = !p.visibile() || p.alfa() < 1;
  const auto caso = f.caso;
  modello_.fase.imposta(f);
  modello_.faseMostrata.imposta(std::move(f));
  p.ignoraMouse(trasparenteAiClic(caso));
  if (riscegli || !schermo_ || nonDelTutto) {
    schermo_ = PosizionePillola::schermoScelto(*desktop_);
    disponi();
    if (nonDelTutto) {
      // Opacity goes to zero before the panel is raised, so it does not flash at its old opacity
      // before the fade.
      p.impostaAlfa(0);
      p.ordinaDavanti();
      p.animaAlfa(1, kComparsa);
      return;
    }
  } else {
    disponi();
  }
  p.impostaAlfa(1);
  p.ordinaDavanti();
}

void PillolaOnda::dopo(fondamenta::Durata attesa, std::function<void(PillolaOnda&)> azione) {
  fondamenta::dopoPer(
      fondamenta::principale(), attesa, weak_from_this(),
      [nota = generazione_, azione = std::move(azione)](PillolaOnda& io) {
        // An error shown at 0 s would end at 3 s; if a notice replaces it at 2 s, the error's
        // callback finds a newer generation and does nothing, and the notice stays until 5 s.
        if (io.generazione_ == nota) azione(io);
      },
      "pillola.dopo");
}

void PillolaOnda::mostraPer(FasePillola f, fondamenta::Durata durata) {
  mostraFase(std::move(f), nascostaOARiposo());
  dopo(durata, [](PillolaOnda& io) { io.nascondi(); });
}

void PillolaOnda::mostraAscolto(fondamenta::Durata ritardo) {
  livelli_->azzera();
  // Only the phase meant changes at once; the panel and faseMostrata wait for the delay. A
  // nascondi within those 120 ms raises the generation, so a very short dictation never shows the
  // listening phase.
  if (ritardo > fondamenta::Durata::zero() && nascostaOARiposo()) {
    ++generazione_;
    modello_.fase.imposta(FasePillola::di(Caso::ascolto));
    // The flag is true outright because the phase is already ascolto by then, and nascostaOARiposo
    // would no longer tell that the pill came from hidden or rest.
    dopo(ritardo, [](PillolaOnda& io) { io.mostraFase(FasePillola::di(Caso::ascolto), true); });
  } else {
    mostraFase(FasePillola::di(Caso::ascolto), true);
  }
}

void PillolaOnda::dissolvi() {
  if (fase().caso == Caso::nascosta) return;
  ++generazione_;
  // faseMostrata keeps the old phase until the fade ends, so the views still have something to
  // draw while the panel vanishes.
  modello_.fase.imposta(FasePillola::di(Caso::nascosta));
  auto& p = pannello();
  // Clicks pass through from the start of the fade, before the panel is out of the way.
  p.ignoraMouse(true);
  p.animaAlfa(0, kDissolvenza);
  dopo(kDissolvenza, [](PillolaOnda& io) {
    io.pannello().ordinaFuori();
    io.modello_.faseMostrata.imposta(FasePillola::di(Caso::nascosta));
  });
}

double PillolaOnda::larghezza(Caso caso) const {
  switch (caso) {
    case Caso::imparato:
    case Caso::proposta: return 360;
    case Caso::riposo: return 66;
    case Caso::maniLibere:
      if (modello_.modo.valore() != cervello::ModoDettatura::normale) return 250;
      return modello_.firma.valore() ? 302 : 172;
    default: return 380;
  }
}

void PillolaOnda::disponi() {
  if (!schermo_ || !pannello_) return;
  const double l = larghezza(fase().caso);
  const auto& v = schermo_->visibile;
  // Centres the panel on the visible frame: with x = 0, a width of 1920 and a 380 wide phase, the
  // left edge is 960 - 190 = 770. Rounding keeps it on a whole coordinate.
  const Rettangolo cornice{std::round(v.x + v.larghezza / 2 - l / 2), v.y + 12 - 10, l, kAltezzaPannello};
  if (pannello_->cornice() != cornice) pannello_->impostaCornice(cornice);
}

void PillolaOnda::alPassaggio(bool sopra) {
  const auto c = fase().caso;
  // Hover matters only in the two phases with a countdown. The bar is paused here, and the closure
  // passes the same pause on to whoever set it.
  if (c != Caso::recupero && c != Caso::imparato) return;
  modello_.pausaBarra(sopra);
  if (const auto& f = modello_.suPausaRecupero()) f(sopra);
}

void PillolaOnda::schermiCambiati() {
  if (fase().caso == Caso::nascosta || !schermo_) return;
  std::optional<Schermo> trovato;
  for (const auto& s : desktop_->schermi())
    if (s.nome == schermo_->nome) {
      trovato = s;
      break;
    }
  // The match by name is a fresh copy, so a resized screen brings its new frames. If the screen is
  // gone, another is chosen; with no screens left the result is empty and disponi leaves the panel
  // where it is.
  schermo_ = trovato ? trovato : PosizionePillola::schermoScelto(*desktop_);
  disponi();
}

}  // namespace nucleo
