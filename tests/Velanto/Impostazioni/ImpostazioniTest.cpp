// The settings over the user defaults: defaults, stored forms, recovery of
// unusable values, announcements by kind and the mode keys kept valid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Fondamenta/Difetti.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace {

using nlohmann::json;
using velanto::Impostazioni;
using C = Impostazioni::Cambio;

// Keeps the announced kinds in order, repeats included. The callback holds a pointer to this
// object, so it must stay in place and alive for as long as the settings it is attached to are
// assigned.
struct Annunci {
  std::vector<C> visti;
  void collega(Impostazioni& i) {
    i.alCambio = [this](C c) { visti.push_back(c); };
  }
};

TEST(Impostazioni, EmptyStoreGivesTheDefaultsAndWritesNothing) {
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  // The count covers the whole table of settings and must be raised or lowered with it; the bridge
  // test at the end expects the same number from campi().
  EXPECT_EQ(Impostazioni::descrizioni().size(), 48u);
  EXPECT_EQ(i.valore("tasto"), "fn");
  EXPECT_EQ(i.valore("tastoPrompt"), "P");
  EXPECT_EQ(i.valore("tastoPunteggiatura"), "shift");
  EXPECT_EQ(i.valore("bloccaSelettoreEmoji"), true);
  EXPECT_EQ(i.valore("teniAudio"), false);
  EXPECT_EQ(i.valore("giorniAudio"), 14);
  // No choice is read as null here, whereas linguaMiaRiunioni below gives an empty string: the two
  // are not interchangeable for callers.
  EXPECT_EQ(i.valore("uidMicrofono"), nullptr);
  EXPECT_EQ(i.valore("principale"), nullptr);
  EXPECT_EQ(i.valore("modelloAnthropic"), "claude-haiku-4-5");
  EXPECT_EQ(i.valore("modelloOpenAI"), "gpt-5-mini");
  EXPECT_EQ(i.valore("qualitaPrompt"), "veloce");
  EXPECT_EQ(i.valore("linguaDettatura"), "it");
  EXPECT_EQ(i.valore("modelloVoce"), nullptr);
  EXPECT_EQ(i.valore("stili"), json::object());
  EXPECT_EQ(i.valore("durataMassimaRiunione"), 120);
  EXPECT_EQ(i.valore("modelloRiassunto"), "automatico");
  EXPECT_EQ(i.valore("linguaMiaRiunioni"), "");
  EXPECT_EQ(i.valore("linguaPonte"), "en");
  // The meetings controller's switches as the running app reads them (its own
  // tests start from defaults of their own).
  for (const auto& [chiave, atteso] : {std::pair{"sincronizzaNote", false}, {"rilevaChiamate", true},
                                       {"fermaAFineChiamata", true}, {"cancellaAudioRiunioni", false},
                                       {"frasiVeloci", true}, {"riconosciMiaVoce", true}, {"schemaAutomatico", true},
                                       {"proponiTraduzione", true}, {"preferisciIntegrato", true}})
    EXPECT_EQ(i.vero(chiave), atteso) << chiave;
  // Reading falls back to the defaults without storing them, so after all the reads above the
  // store is still an empty object.
  EXPECT_EQ(d.tutto(), json::object());
}

// The key in the store and the name of the setting are separate fields because they can differ:
// "fornitorePrincipale" is stored, "principale" is read.
struct CasoLettura {
  const char* chiave;
  json memorizzato;
  const char* proprieta;
  json atteso;
};

// GoogleTest finds this function by the type's namespace and uses it to show a failing case as
// key=value, for example giorniAudio=-3.
void PrintTo(const CasoLettura& c, std::ostream* o) { *o << c.chiave << '=' << c.memorizzato.dump(); }

class Lettura : public ::testing::TestWithParam<CasoLettura> {};

TEST_P(Lettura, UnusableStoredValuesLoadAsTheDefaultAndStayStored) {
  const auto& c = GetParam();
  fondamenta::DifettiMemoria d(json{{c.chiave, c.memorizzato}});
  Impostazioni i(d, "/nonesiste");
  EXPECT_EQ(i.valore(c.proprieta), c.atteso);
  // The fallback happens in memory only. Loading must not overwrite what it could not use, so the
  // stored value is compared with the one put in.
  EXPECT_EQ(d.tutto()[c.chiave], c.memorizzato);
}

// Numbers below 1 fall back, 1 itself is kept. Choices are matched with their exact case: "CURATO"
// gives the default "veloce", not "curato". Strings such as "NO" are not read as booleans. A
// one-letter mode key is raised to upper case, "x" to "X", while "xx" falls back to "P". In
// "stili" an unknown kind or style drops just that entry, so only "lavoro" is left of three, but a
// value that is not a string, the 3, discards the whole object.
INSTANTIATE_TEST_SUITE_P(
    Casi, Lettura,
    ::testing::Values(
        CasoLettura{"giorniAudio", 0, "giorniAudio", 14}, CasoLettura{"giorniAudio", -3, "giorniAudio", 14},
        CasoLettura{"giorniAudio", 1, "giorniAudio", 1},
        CasoLettura{"durataMassimaRiunione", 0, "durataMassimaRiunione", 120},
        CasoLettura{"tasto", "FN", "tasto", "fn"}, CasoLettura{"tasto", "", "tasto", "fn"},
        CasoLettura{"tasto", "comandoDestro", "tasto", "comandoDestro"},
        CasoLettura{"qualitaPrompt", "CURATO", "qualitaPrompt", "veloce"},
        CasoLettura{"qualitaPrompt", "curato", "qualitaPrompt", "curato"},
        CasoLettura{"linguaDettatura", "EN", "linguaDettatura", "it"},
        CasoLettura{"fornitorePrincipale", "groq", "principale", nullptr},
        CasoLettura{"fornitorePrincipale", "velanto-groq", "principale", "velanto-groq"},
        CasoLettura{"bloccaSelettoreEmoji", "NO", "bloccaSelettoreEmoji", true},
        CasoLettura{"teniAudio", "YES", "teniAudio", false}, CasoLettura{"uidMicrofono", "", "uidMicrofono", nullptr},
        CasoLettura{"linguaMiaRiunioni", "", "linguaMiaRiunioni", ""},
        CasoLettura{"tastoPrompt", "x", "tastoPrompt", "X"}, CasoLettura{"tastoPrompt", "xx", "tastoPrompt", "P"},
        CasoLettura{"stili", json{{"lavoro", "formale"}, {"banca", "formale"}, {"email", "rigido"}}, "stili",
                    json{{"lavoro", "formale"}}},
        CasoLettura{"stili", json{{"lavoro", "formale"}, {"email", 3}}, "stili", json::object()}));

TEST(Impostazioni, LoadedModeKeysAreMadeToFitTheDictationKey) {
  // Ctrl+Alt allows only Shift among the modifiers; "ctrl" there falls back to P.
  fondamenta::DifettiMemoria d(
      json{{"tasto", "controlloOpzione"}, {"tastoPrompt", "ctrl"}, {"tastoPunteggiatura", "shift"}});
  Impostazioni i(d, "/nonesiste");
  // "ctrl" is a valid mode key by itself and is refused only together with this dictation key, so
  // the check needs both values loaded. The punctuation key, which fits, is left as stored.
  EXPECT_EQ(i.valore("tastoPrompt"), "P");
  EXPECT_EQ(i.valore("tastoPunteggiatura"), "shift");
  // Repairing at load leaves the store alone; compare the test further down where assigning a new
  // dictation key does rewrite it.
  EXPECT_EQ(d.tutto()["tastoPrompt"], "ctrl");
}

TEST(Impostazioni, AssignmentWritesTheStoredFormAndAnnouncesItsKindOnlyOnChange) {
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  Annunci a;
  a.collega(i);
  std::vector<std::string> notificati;
  auto s = i.cambiato.collega([&](const std::string& n) { notificati.push_back(n); });

  // The store is empty before this call, so finding the key afterwards shows that an assignment is
  // written even when the value equals the current one. Only the announcements depend on a change.
  i.assegna("silenziaMusica", true);  // already true
  EXPECT_EQ(d.tutto()["silenziaMusica"], true);
  EXPECT_TRUE(a.visti.empty());
  EXPECT_TRUE(notificati.empty());

  // Assigning accepts 0 and stores it as it is; the lower limit is applied at load, which is why
  // the second instance below reads 14.
  i.assegna("giorniAudio", 0);
  EXPECT_EQ(d.tutto()["giorniAudio"], 0);
  i.assegna("principale", "velanto-groq");
  // Clearing the provider stores an empty string under the stored key and does not remove the key.
  // Loading turns that string back into null.
  i.assegna("principale", nullptr);
  EXPECT_EQ(d.tutto()["fornitorePrincipale"], "");
  // This setting belongs to no kind, so alCambio stays silent, but cambiato still gives its name.
  // That is why the seven changes below yield seven names and six kinds.
  i.assegna("nomeMicrofono", "USB");  // announces nothing
  i.assegna("pausaAltrove", true);
  EXPECT_EQ(d.tutto()["pausaMusicaAltrove"], true);
  i.assegna("stili", json{{"email", "informale"}});
  i.assegna("iconaNelDock", true);
  EXPECT_EQ(a.visti,
            (std::vector<C>{C::audio, C::formattazione, C::formattazione, C::musica, C::scrittura, C::aspetto}));
  EXPECT_EQ(notificati, (std::vector<std::string>{"giorniAudio", "principale", "principale", "nomeMicrofono",
                                                  "pausaAltrove", "stili", "iconaNelDock"}));

  // A later start reads back what was written; 0 days loads as 14 again.
  Impostazioni dopo(d, "/nonesiste");
  // A second instance over the same store stands for the next start, so these values come through
  // the stored forms and not from the memory of the first.
  EXPECT_EQ(dopo.valore("giorniAudio"), 14);
  EXPECT_EQ(dopo.valore("principale"), nullptr);
  EXPECT_EQ(dopo.valore("nomeMicrofono"), "USB");
  EXPECT_EQ(dopo.valore("stili"), (json{{"email", "informale"}}));
}

TEST(Impostazioni, EveryKindIsAnnouncedByItsSettings) {
  const std::map<std::string, C> attesi = {{"bloccaSelettoreEmoji", C::tasto},
                                           {"preferisciIntegrato", C::microfono},
                                           {"uidMicrofono", C::microfono},
                                           {"teniAudio", C::audio},
                                           {"suoniDettatura", C::musica},
                                           {"silenziaApp", C::musica},
                                           {"imparaDalleCorrezioni", C::apprendimento},
                                           {"campiWeb", C::campiWeb},
                                           {"aggiornaDaSola", C::aggiornamenti},
                                           {"usaAIVelanto", C::formattazione},
                                           {"modelloOpenAI", C::formattazione},
                                           {"qualitaPrompt", C::formattazione},
                                           {"comandoInvio", C::scrittura},
                                           {"linguaDettatura", C::scrittura},
                                           {"tagFile", C::scrittura},
                                           {"idTrasformazioneAutomatica", C::scrittura},
                                           {"firmaInPillola", C::aspetto}};
  // Only the settings that are not booleans need a value here; each has to differ from its
  // default, because an unchanged value announces nothing.
  const std::map<std::string, json> nuovi = {{"uidMicrofono", "mic-1"},
                                             {"modelloOpenAI", "gpt-x"},
                                             {"qualitaPrompt", "curato"},
                                             {"linguaDettatura", "en"},
                                             {"idTrasformazioneAutomatica", "t1"}};
  for (const auto& [p, k] : attesi) {
    fondamenta::DifettiMemoria d;
    Impostazioni i(d, "/nonesiste");
    Annunci a;
    a.collega(i);
    auto it = nuovi.find(p);
    // A setting without an entry in the map is taken as a boolean and flipped, which makes it a
    // change whatever its default is. A new non-boolean setting in the list above therefore needs
    // its own value.
    i.assegna(p, it != nuovi.end() ? it->second : json(!i.vero(p)));
    // Comparing the whole list also catches a kind announced twice or a second kind announced
    // along with the right one.
    EXPECT_EQ(a.visti, std::vector<C>{k}) << p;
  }
  // These settings do change here, yet no kind is announced for them.
  for (const char* muto : {"primoAvvioFatto", "sincronizzaNote", "rilevaChiamate", "cancellaAudioRiunioni"}) {
    fondamenta::DifettiMemoria d;
    Impostazioni i(d, "/nonesiste");
    Annunci a;
    a.collega(i);
    i.assegna(muto, !i.vero(muto));
    EXPECT_TRUE(a.visti.empty()) << muto;
  }
}

TEST(Impostazioni, BadValuesAreRefusedAndChangeNothing) {
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  Annunci a;
  a.collega(i);
  // Assignment is stricter than loading: values that would quietly become the default when read
  // from the store, such as the provider "groq" without its prefix, throw here.
  EXPECT_THROW(i.assegna("tasto", "fnx"), fondamenta::Errore);
  EXPECT_THROW(i.assegna("teniAudio", "sì"), fondamenta::Errore);
  EXPECT_THROW(i.assegna("principale", "groq"), fondamenta::Errore);
  EXPECT_THROW(i.assegna("tastoPrompt", "F1"), fondamenta::Errore);
  // At load an unknown style only drops its own entry; in an assignment it refuses the whole
  // object.
  EXPECT_THROW(i.assegna("stili", json{{"lavoro", "rigido"}}), fondamenta::Errore);
  EXPECT_THROW(i.assegna("nonEsiste", true), fondamenta::Errore);
  EXPECT_TRUE(a.visti.empty());
  // The check comes before the write and the announcement, so a refused value leaves no trace in
  // either.
  EXPECT_EQ(d.tutto(), json::object());
}

TEST(Impostazioni, ANewDictationKeyRewritesModeKeysThatNoLongerFit) {
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  // Both modifiers are accepted with the default dictation key. They are set before the recorder
  // is attached, so that it holds only what the change of dictation key causes.
  i.assegna("tastoPrompt", "ctrl");
  i.assegna("tastoPunteggiatura", "alt");
  Annunci a;
  a.collega(i);
  // Ctrl and Alt are now part of the dictation key, so both mode keys go back to their defaults.
  // The new values are also written to the store, and each rewritten key announces itself: one
  // announcement for the dictation key and two for these make three.
  i.assegna("tasto", "controlloOpzione");
  EXPECT_EQ(i.valore("tastoPrompt"), "P");
  EXPECT_EQ(i.valore("tastoPunteggiatura"), "shift");
  EXPECT_EQ(d.tutto()["tastoPrompt"], "P");
  EXPECT_EQ(d.tutto()["tastoPunteggiatura"], "shift");
  EXPECT_EQ(a.visti, (std::vector<C>{C::tasto, C::tasto, C::tasto}));

  // Keys that still fit stay, and only the dictation key announces.
  a.visti.clear();
  // Going back does not bring the earlier "ctrl" and "alt" back, since they were overwritten in
  // the store.
  i.assegna("tasto", "fn");
  EXPECT_EQ(i.valore("tastoPrompt"), "P");
  EXPECT_EQ(a.visti, std::vector<C>{C::tasto});
}

TEST(Impostazioni, EffectiveProviders) {
  using S = nucleo::Chiavi::Servizio;
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  i.assegna("principale", "velanto-anthropic");
  i.assegna("riserva", "velanto-openai");
  // The argument lists the services that have a key. Anthropic, the chosen main one, is not among
  // them, so groq takes its place and openai stays the reserve.
  EXPECT_EQ(i.fornitoriEffettivi({S::groq, S::openai}), std::pair(std::optional(S::groq), std::optional(S::openai)));
  EXPECT_EQ(i.fornitoriEffettivi({}), std::pair(std::optional<S>(), std::optional<S>()));
  // Main and reserve are now the same service. It is used once, as the main one, and gemini fills
  // the reserve; with anthropic alone the reserve stays empty.
  i.assegna("riserva", "velanto-anthropic");
  EXPECT_EQ(i.fornitoriEffettivi({S::gemini, S::anthropic}),
            std::pair(std::optional(S::anthropic), std::optional(S::gemini)));
  EXPECT_EQ(i.fornitoriEffettivi({S::anthropic}), std::pair(std::optional(S::anthropic), std::optional<S>()));
}

TEST(Impostazioni, KeyLabelsFollowTheKeys) {
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  // The stored "fn" is shown as the right Ctrl key, so labels must come from here and not from the
  // stored names.
  EXPECT_EQ(i.etichetteTasti(), (std::array<std::string, 3>{"Ctrl destro", "Ctrl destro+P", "Ctrl destro+⇧"}));
  i.assegna("tasto", "controlloOpzione");
  i.assegna("tastoPunteggiatura", "v");
  EXPECT_EQ(i.etichetteTasti(), (std::array<std::string, 3>{"Ctrl+Alt", "Ctrl+Alt+P", "Ctrl+Alt+V"}));
}

TEST(Impostazioni, MyLanguageFollowsTheInterfaceUnlessSet) {
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  // With nothing set, the argument decides: true gives English, false Italian. Once a language is
  // stored the argument no longer matters.
  EXPECT_EQ(i.linguaMia(true), "en");
  EXPECT_EQ(i.linguaMia(false), "it");
  i.assegna("linguaMiaRiunioni", "de");
  EXPECT_EQ(i.linguaMia(true), "de");
}

TEST(Impostazioni, TurningFeaturesOffDeletesTheirFilesEveryTime) {
  const prova_basi::CartellaProvvisoria propria;
  const auto dir = *propria / "dati";
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, dir);
  // This also creates the data folder itself, which the files written directly under it need.
  std::filesystem::create_directories(i.cartellaModelloGrigio());
  std::ofstream(i.cartellaModelloGrigio() / "modello.bin") << "x";
  std::ofstream(i.fileImprontaVoce()) << "{}";
  std::ofstream(dir / "altro.json") << "{}";
  i.assegna("frasiVeloci", false);
  // The value is already false and the folder is already gone: the deletion must cope with having
  // nothing to delete.
  i.assegna("frasiVeloci", false);
  i.assegna("riconosciMiaVoce", false);
  i.assegna("riconosciMiaVoce", false);
  EXPECT_FALSE(std::filesystem::exists(i.cartellaModelloGrigio()));
  EXPECT_FALSE(std::filesystem::exists(i.fileImprontaVoce()));
  // Only the files of the feature turned off are removed; anything else in the data folder has to
  // survive.
  EXPECT_TRUE(std::filesystem::exists(dir / "altro.json"));
  EXPECT_EQ(i.cartellaModelloGrigio(), dir / "modelli/grigio/nemotron-latin-560-1a41b75");
}

TEST(Impostazioni, FieldsReachTheBridgeTable) {
  fondamenta::DifettiMemoria d;
  Impostazioni i(d, "/nonesiste");
  EXPECT_EQ(i.campi().size(), 48u);
  // Writing through the bridge by name has the same effect as an assignment: the value is readable
  // at once and reaches the store.
  i.scriviCampo("teniAudio", true);
  EXPECT_EQ(i.leggiCampo("teniAudio"), true);
  EXPECT_EQ(d.tutto()["teniAudio"], true);
}

}  // namespace
