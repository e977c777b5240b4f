/*
 * Serves texts either through scripted sessions or as whole clips. Both take their text from
 * `prossimo` and log it in the engine's `ordine` when the final request is made, before any delay,
 * so the log shows request order even if answers arrive in another.
 */
#include "sostituti/Nucleo/MotoreProva.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo::prova {

// Only the sample and chunk counts are kept, under the lock that also guards their readers and the
// cancel flag.
void SessioneProva::aggiungi(std::vector<float> c) {
  std::lock_guard l(m_);
  campioni_ += c.size();
  ++pezzi_;
}

std::size_t SessioneProva::campioni() const {
  std::lock_guard l(m_);
  return campioni_;
}
int SessioneProva::pezzi() const {
  std::lock_guard l(m_);
  return pezzi_;
}
bool SessioneProva::annullata() const {
  std::lock_guard l(m_);
  return annullata_;
}

void SessioneProva::annulla() {
  std::lock_guard l(m_);
  annullata_ = true;
}

fondamenta::Compito<Trascrizione> SessioneProva::concludi() {
  if (ordine) ordine->push_back(testo);
  if (ritardo > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardo);
  // Set after the delay but before the error, so a failed session counts as concluded and a
  // waiting one does not.
  conclusa = true;
  if (errore) throw fondamenta::Errore(*errore);
  co_return Trascrizione{testo, fondamenta::secondi(ritardo), {}};
}

fondamenta::Compito<void> MotoreProva::prepara() {
  ++preparazioni;
  if (errorePrepara) throw fondamenta::Errore(*errorePrepara);
  co_return;
}

// Once the queue is empty, each further request gets `testo`.
std::string MotoreProva::prossimo() {
  if (testi.empty()) return testo;
  auto t = testi.front();
  testi.pop_front();
  return t;
}

fondamenta::Compito<Trascrizione> MotoreProva::trascrivi(std::vector<float> campioni,
                                                         std::vector<cervello::VoceGlossario>) {
  ++clipIntere;
  clip.push_back(std::move(campioni));
  inizi.push_back(fondamenta::orologio().adesso());
  auto t = prossimo();
  ordine.push_back(t);
  if (ritardo > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardo);
  if (errore) throw fondamenta::Errore(*errore);
  co_return Trascrizione{t, fondamenta::secondi(ritardo), note, punteggio};
}

fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> MotoreProva::apriSessione(
    std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) {
  contesti.push_back(contesto);
  // Thrown before `prossimo`, so a failed opening uses up no queued text.
  if (apriFallisce) throw fondamenta::Errore("Servizio voce non installato");
  // The base class makes this session, so nothing is added to `sessioni`.
  if (sessioniIntere) {
    auto intera = MotoreTrascrizione::apriSessione(std::move(glossario), std::move(contesto));
    co_return co_await std::move(intera);
  }
  auto s = std::make_shared<SessioneProva>();
  // The text is taken at opening, even if the session is never concluded.
  s->testo = prossimo();
  s->ritardo = ritardo;
  s->errore = errore;
  // Points into this engine, which must outlive any session that is still to be concluded.
  s->ordine = &ordine;
  sessioni.push_back(s);
  co_return s;
}

}  // namespace nucleo::prova
