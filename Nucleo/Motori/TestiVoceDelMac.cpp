#include "Nucleo/Motori/TestiVoceDelMac.hpp"

#include "Fondamenta/Localizzazione.hpp"

namespace nucleo {

namespace {

// The translated text with the engine's display name in place of "%@".
std::string conNome(std::string_view chiave, const VoceDelMac& voce) {
  auto testo = fondamenta::tr(chiave);
  if (auto p = testo.find("%@"); p != std::string::npos) testo.replace(p, 2, nomeVisibile(voce.motore));
  return testo;
}

}  // namespace

std::string testoStato(const VoceDelMac& voce, const ServizioVoce::Stato& stato) {
  using C = ServizioVoce::Stato::Caso;
  const bool riserva = voce.riservaApple;
  switch (stato.caso) {
    case C::pronto: return conNome("Trascrizione: %@ su questo computer", voce);
    case C::avvio:
      return riserva ? conNome("Trascrizione: %@ si accende (intanto PocketSphinx)", voce)
                     : conNome("Trascrizione: %@ si accende, aspetta qualche secondo", voce);
    case C::spento:
      return riserva ? conNome("Trascrizione: %@ spento (riserva PocketSphinx)", voce)
                     : conNome("Trascrizione: %@ spento (si riaccende quando detti)", voce);
    case C::nonInstallato: return conNome("Trascrizione: manca %@", voce);
    case C::errore:
      return riserva ? conNome("Trascrizione: %@ in errore (riserva PocketSphinx)", voce)
                     : conNome("Trascrizione: %@ in errore (riprova a dettare)", voce);
  }
  return {};
}

std::string notaFormattazione(const VoceDelMac& voce) {
  if (voce.motore == MotoreVoce::parakeet) {
    return fondamenta::tr(
        "Parakeet trascrive nella lingua scelta; la formattazione segue le sue regole (punteggiatura, numeri, comandi "
        "detti). Su questo computer c'è Parakeet: sbaglia più parole e più nomi di Whisper, e il glossario e "
        "l'AI ne correggono una parte.");
  }
  return fondamenta::tr(
      "Whisper trascrive nella lingua scelta; la formattazione segue le sue regole (punteggiatura, numeri, comandi "
      "detti). L'italiano è quello misurato su migliaia di dettature.");
}

std::string chiTrascrive(const VoceDelMac& voce) {
  return conNome(
      "La voce la trascrive %@ sul tuo computer. Poi, se hai messo una chiave, il testo (mai l'audio) va al fornitore che "
      "scegli qui sotto, che mette punteggiatura, a capo ed elenchi, toglie «ehm» e ripartenze e scrive giusti i tuoi "
      "termini. La stessa AI fa stili, transforms e comandi.",
      voce);
}

std::string notaPrivacy(const VoceDelMac& voce) {
  return conNome("Si trascrive su questo computer con %@. L'audio non esce mai; si tiene solo se lo chiedi (scheda Storico).",
                 voce);
}

}  // namespace nucleo
