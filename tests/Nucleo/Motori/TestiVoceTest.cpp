// The status and settings texts of the engine that transcribes on this machine.
#include <gtest/gtest.h>

#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"

namespace nucleo {
namespace {

using S = ServizioVoce::Stato;

// The second field of VoceDelMac says whether a reserve engine exists. It changes the starting,
// off and error lines: with a reserve they name it, without one they tell the user to wait,
// dictate or retry.
TEST(TestiVoce, StatusLine) {
  const VoceDelMac whisperConRiserva{MotoreVoce::mlx, true}, whisperSolo{MotoreVoce::mlx, false};
  const VoceDelMac parakeetConRiserva{MotoreVoce::parakeet, true}, parakeetSolo{MotoreVoce::parakeet, false};
  struct Caso {
    VoceDelMac voce;
    S stato;
    const char* atteso;
  };
  // The missing-model line is the same with and without a reserve, so both variants are listed.
  // The detail given to S::errore, "porta occupata", does not appear in the expected line.
  const Caso casi[] = {
      {whisperConRiserva, S::pronto(), "Trascrizione: Whisper su questo computer"},
      {parakeetSolo, S::pronto(), "Trascrizione: Parakeet su questo computer"},
      {parakeetConRiserva, S::avvio(), "Trascrizione: Parakeet si accende (intanto PocketSphinx)"},
      {whisperSolo, S::avvio(), "Trascrizione: Whisper si accende, aspetta qualche secondo"},
      {whisperConRiserva, S::spento(), "Trascrizione: Whisper spento (riserva PocketSphinx)"},
      {whisperSolo, S::spento(), "Trascrizione: Whisper spento (si riaccende quando detti)"},
      {whisperConRiserva, S::nonInstallato(), "Trascrizione: manca Whisper"},
      {whisperSolo, S::nonInstallato(), "Trascrizione: manca Whisper"},
      {parakeetConRiserva, S::errore("porta occupata"), "Trascrizione: Parakeet in errore (riserva PocketSphinx)"},
      {whisperSolo, S::errore("porta occupata"), "Trascrizione: Whisper in errore (riprova a dettare)"},
  };
  for (const auto& c : casi) EXPECT_EQ(testoStato(c.voce, c.stato), c.atteso);
}

TEST(TestiVoce, SettingsAndPrivacy) {
  const VoceDelMac whisper{MotoreVoce::mlx, false}, parakeet{MotoreVoce::parakeet, true};
  // The first sentence is shared by the engines with only the name changed; the closing remark on
  // quality belongs to the engine, so both notes are checked whole.
  EXPECT_EQ(
      notaFormattazione(whisper),
      "Whisper trascrive nella lingua scelta; la formattazione segue le sue regole (punteggiatura, numeri, comandi "
      "detti). L'italiano è quello misurato su migliaia di dettature.");
  EXPECT_EQ(notaFormattazione(parakeet),
            "Parakeet trascrive nella lingua scelta; la formattazione segue le sue regole (punteggiatura, numeri, "
            "comandi detti). Su questo computer c'è Parakeet: sbaglia più parole e più nomi di Whisper, e il glossario "
            "e l'AI ne correggono una parte.");
  EXPECT_EQ(chiTrascrive(parakeet),
            "La voce la trascrive Parakeet sul tuo computer. Poi, se hai messo una chiave, il testo (mai l'audio) va al "
            "fornitore che scegli qui sotto, che mette punteggiatura, a capo ed elenchi, toglie «ehm» e ripartenze e "
            "scrive giusti i tuoi termini. La stessa AI fa stili, transforms e comandi.");
  EXPECT_EQ(notaPrivacy(whisper),
            "Si trascrive su questo computer con Whisper. L'audio non esce mai; si tiene solo se lo chiedi (scheda Storico).");
}

// The lookup key is the Italian text with %@ still in it, and the name goes in after the lookup.
// That is why the privacy translation can move the name from the end of the clause to the front.
TEST(TestiVoce, TranslationsTakeTheNameWhereTheyPutIt) {
  fondamenta::Localizzazione::condivisa().imposta(
      {{"Trascrizione: manca %@", "Transcription: %@ is missing"},
       {"Si trascrive su questo computer con %@. L'audio non esce mai; si tiene solo se lo chiedi (scheda Storico).",
        "%@ transcribes on this computer."}});
  const VoceDelMac whisper{MotoreVoce::mlx, false};
  EXPECT_EQ(testoStato(whisper, S::nonInstallato()), "Transcription: Whisper is missing");
  EXPECT_EQ(notaPrivacy(whisper), "Whisper transcribes on this computer.");
  // This key was not in the table given to imposta, so the Italian text itself is used and still
  // receives the name.
  EXPECT_EQ(testoStato(whisper, S::pronto()), "Trascrizione: Whisper su questo computer");  // no translation: the Italian
  // The table is shared by the whole process, so leaving it filled would turn the Italian expected
  // by other tests into English. EXPECT does not leave the test on a mismatch, so this line is
  // still reached.
  fondamenta::Localizzazione::condivisa().azzera();
}

}  // namespace
}  // namespace nucleo
