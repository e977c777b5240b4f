// The texts of the history list and the dictation detail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Velanto/App/MenuVista.hpp"
#include "Velanto/Hub/TestiStorico.hpp"
#include "VociDesktopVere.hpp"
#include "tests/Fondamenta/Basi/AmbienteSalvato.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace velanto::TestiStorico;

TEST(TestiStorico, Durate) {
  const struct {
    double secondi;
    const char* unita;
    const char* atteso;
  } casi[] = {{12.34, "s", "12.3 s"}, {0.1234, "ms", "123 ms"}, {0.0025, "ms", "3 ms"}, {-0.0025, "ms", "-3 ms"},
              {0, "ms", "0 ms"},      {0.0, "s", "0.0 s"},      {std::nan(""), "ms", "—"},
              {std::numeric_limits<double>::infinity(), "ms", "—"}, {1e300, "ms", "—"}};
  for (const auto& c : casi) EXPECT_EQ(testoDurata(c.secondi, c.unita), c.atteso) << c.secondi;
  EXPECT_EQ(testoTotale(1.2345), "1234 ms");
  EXPECT_EQ(testoTotale(0.0009), "0 ms");
  EXPECT_EQ(testoTotale(1234567.0), "1234567000 ms");  // no grouping separators
}

TEST(TestiStorico, EsitiEModi) {
  EXPECT_EQ(testoEsito(nucleo::EsitoIncolla::incollato), "incollato");
  EXPECT_EQ(testoEsito(nucleo::EsitoIncolla::soloCopiato), "solo copiato");
  EXPECT_EQ(testoEsito(nucleo::EsitoIncolla::nonIncollato), "non incollato");
  EXPECT_EQ(etichettaModo(cervello::ModoDettatura::normale).testo, "");
  EXPECT_EQ(etichettaModo(cervello::ModoDettatura::prompt).testo, "Prompt");
  EXPECT_EQ(etichettaModo(cervello::ModoDettatura::prompt).simbolo, "sparkles");
  EXPECT_EQ(etichettaModo(cervello::ModoDettatura::prompt).aiuto,
            "Prompt dalla voce: in «Incollato» il prompt, in «Trascrizione» quello che hai detto");
  EXPECT_EQ(etichettaModo(cervello::ModoDettatura::punteggiatura).testo, "Punteggiatura");
  EXPECT_EQ(etichettaModo(cervello::ModoDettatura::punteggiatura).simbolo, "textformat");
}

// An application by the name its desktop entry gives, else by its identifier;
// Velanto's own fields (its quick notes) by Velanto's name, with no desktop entry
// of its own installed (run from where it was built).
TEST(TestiStorico, NomiDelleApp) {
  const std::pair<std::optional<std::string>, const char*> casi[] = {
      {std::nullopt, "—"},
      {"com.esempio.non.installata", "com.esempio.non.installata"},
      {"com.morvalesolutions.velanto", "Velanto"},
  };
  for (const auto& [app, atteso] : casi)
    EXPECT_EQ(nomeMostratoApp(std::nullopt, app), atteso) << app.value_or("(nessuna)");
}

// Each program by the name of its own desktop entry, though two text editors or
// two terminals share the identity the tables key on; an entry kept before the
// program was, by its identity's first entry as before.
TEST(TestiStorico, NomiDeiProgrammiConLeLoroVoci) {
  prova_basi::CartellaProvvisoria c;
  prova_desktop_voci::scrivi(*c / "sistema");
  prova_basi::AmbienteSalvato salvato{"XDG_DATA_HOME", "XDG_DATA_DIRS"};
  ::setenv("XDG_DATA_HOME", (*c / "utente").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (*c / "sistema").c_str(), 1);
  const std::string editor = "com.apple.TextEdit", terminale = "com.apple.Terminal";
  const struct {
    std::optional<std::string> programma, app;
    const char* atteso;
  } casi[] = {
      {"org.xfce.mousepad", editor, "Mousepad"},
      {"org.gnome.gedit", editor, "gedit"},
      {"org.kde.kwrite", editor, "KWrite"},
      {"xfce4-terminal", terminale, "Xfce Terminal"},
      {"debian-xterm", terminale, "XTerm"},
      // No entry when dictated into, found by its own key now; none at all.
      {"gnome-text-editor", editor, "Text Editor"},
      {"editorsenzavoce", editor, "editorsenzavoce"},
      {"velanto", "com.morvalesolutions.velanto", "Velanto"},
      {std::nullopt, editor, "gedit"},
  };
  for (const auto& k : casi)
    EXPECT_EQ(nomeMostratoApp(k.programma, k.app), k.atteso) << k.programma.value_or("(nessuno)");
}

TEST(TestiStorico, Anteprima) {
  const struct {
    std::string testo, atteso;
  } casi[] = {{"uno\n\ndue\r\ntre", "uno due tre"},
              {std::string(51, 'a'), std::string(49, 'a') + "…"},
              {std::string(50, 'a'), std::string(50, 'a')},
              {"  spazi \t", "spazi"}};
  for (const auto& c : casi) EXPECT_EQ(velanto::anteprima(c.testo), c.atteso);
}

// Stored lines as the history shows them: the engines by the names a Linux user
// knows, the key as "tasto"; other words, and punctuation, as they are.
TEST(TestiStorico, RigheConINomiCheLUtenteConosce) {
  const std::pair<const char*, const char*> casi[] = {
      {"riprova con apple-transcriber al posto di mlx-whisper", "riprova con PocketSphinx al posto di Whisper"},
      {"riserva apple-dictation al posto di parakeet: errore: tempo scaduto",
       "riserva PocketSphinx al posto di Whisper: errore: tempo scaduto"},
      {"prompt dalla proposta (adatta, Fn): 50 caratteri", "prompt dalla proposta (adatta, tasto): 50 caratteri"},
      {"prompt dalla proposta (esteso, clic): 7 caratteri", "prompt dalla proposta (esteso, clic): 7 caratteri"},
      {"groq: errore: rete assente", "groq: errore: rete assente"},
      {"Fnord e mlx-whisperone", "Fnord e mlx-whisperone"},
      {"", ""},
      {"  due  spazi ", "  due  spazi "},
  };
  for (const auto& [dentro, fuori] : casi) EXPECT_EQ(rigaVisibile(dentro), fuori) << dentro;
  const auto regole = ripiegoVisibile("regole: senza formattatore");
  EXPECT_EQ(regole.testo, "Formattata con le sole regole: nessun modello AI impostato");
  EXPECT_FALSE(regole.avviso);
  const auto errore = ripiegoVisibile("groq: errore: rete assente");
  EXPECT_EQ(errore.testo, "groq: errore: rete assente");
  EXPECT_TRUE(errore.avviso);
}
