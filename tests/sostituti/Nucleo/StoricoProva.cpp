/*
 * Appends each entry and its audio together, so their indexes match; a set error throws before
 * anything is stored.
 */
#include "sostituti/Nucleo/StoricoProva.hpp"

#include "Fondamenta/Errore.hpp"

namespace nucleo::prova {

fondamenta::Compito<void> StoricoProva::contaDettatura(Conteggio conteggio) {
  if (erroreConteggio) throw fondamenta::Errore(*erroreConteggio);
  conteggi.push_back(conteggio);
  co_return;
}

fondamenta::Compito<VoceStorico> StoricoProva::aggiungi(VoceStorico voce, std::optional<std::vector<float>> campioni) {
  if (erroreVoce) throw fondamenta::Errore(*erroreVoce);
  // Ids start at 1: with two entries stored, the next gets 3 and, given samples, "3.wav".
  voce.id = static_cast<std::int64_t>(voci.size() + 1);
  if (campioni) voce.fileAudio = std::to_string(*voce.id) + ".wav";
  voci.push_back(voce);
  audio.push_back(std::move(campioni));
  co_return voce;
}

}  // namespace nucleo::prova
