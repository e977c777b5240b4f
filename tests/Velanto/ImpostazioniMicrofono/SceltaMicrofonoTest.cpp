// The settings' microphone picker over the microphone list on the scripted sound
// system: its rows, the automatic entry's device, a preferred microphone that is
// not connected, what choosing stores, and the help article naming the choices
// the picker really offers.
#include <gtest/gtest.h>

#include <QVariantMap>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Audio/ElencoMicrofoni.hpp"
#include "Nucleo/Guida/Guida.hpp"
#include "Nucleo/Audio/SistemaAudioProva.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/Impostazioni/SceltaMicrofono.hpp"

using namespace fondamenta;
using prova_audio::sorgente;
using velanto::SceltaMicrofono;
namespace tr = piattaforma::trasporto;

namespace {

// Runs the picker on a scripted sound system whose microphone list the tests edit by hand. SetUp
// builds a chain: the scripted system feeds the microphone list, and the picker reads that list
// together with the settings. It starts with a built-in microphone and a Bluetooth headset that is
// the system default. After editing the devices a test calls cambia(), then reads rows, value,
// explanation or stored settings. Members are destroyed in reverse order, so the picker goes
// before the settings it was built on.
struct Microfono : ::testing::Test {
  prova::Ambiente env;
  DifettiMemoria difetti;
  velanto::Impostazioni imp{difetti, "/nonesiste"};
  std::shared_ptr<prova_audio::SistemaAudioProva> sistema = std::make_shared<prova_audio::SistemaAudioProva>();
  std::shared_ptr<nucleo::ElencoMicrofoni> elenco;
  std::unique_ptr<SceltaMicrofono> scelta;
  int cambi = 0;

  void SetUp() override {
    sistema->elenco = {sorgente(1, "interno", tr::integrato, 48000), sorgente(2, "cuffie", tr::bluetooth, 16000)};
    sistema->elenco[0].nome = "Microfono interno";
    sistema->elenco[1].nome = "Cuffie";
    sistema->predefinito = 2;
    elenco = nucleo::ElencoMicrofoni::crea(sistema, env.principale());
    scelta = std::make_unique<SceltaMicrofono>(imp, elenco);
    QObject::connect(scelta.get(), &SceltaMicrofono::cambiata, [this] { ++cambi; });
  }
  // Flattens the picker's variant maps into value and text pairs, so that one comparison checks
  // content, order and row count together.
  std::vector<std::pair<std::string, std::string>> righe() {
    std::vector<std::pair<std::string, std::string>> v;
    for (auto& r : scelta->righe()) {
      auto m = r.toMap();
      v.emplace_back(m["valore"].toString().toStdString(), m["testo"].toString().toStdString());
    }
    return v;
  }
  // Announces the edited device list, then runs the environment until it is quiet, so that
  // expectations after it see the picker already updated.
  void cambia() {
    sistema->cambia();
    env.eseguiFinoAQuiete();
  }
};

using Righe = std::vector<std::pair<std::string, std::string>>;

TEST_F(Microfono, AutomaticNamesTheDeviceRecordingWouldUseThenEveryMicrophone) {
  EXPECT_EQ(righe(), (Righe{{"", "Automatico (Microfono interno)"},  // Bluetooth default, built-in preferred
                            {"—", "──────────"},
                            {"interno", "Microfono interno"},
                            {"cuffie", "Cuffie"}}));
  EXPECT_EQ(scelta->valore(), "");
  // With the built-in preference off, the automatic entry follows the system default, device 2, so
  // its label turns from "Microfono interno" to "Cuffie". This one assignment must signal exactly
  // one change.
  imp.assegna("preferisciIntegrato", false);
  EXPECT_EQ(righe()[0].second, "Automatico (Cuffie)");
  EXPECT_EQ(cambi, 1);
  sistema->elenco.clear();
  cambia();
  // With no device left the brackets go too, but the automatic entry and the separator stay.
  EXPECT_EQ(righe(), (Righe{{"", "Automatico"}, {"—", "──────────"}}));
  // Only a lower bound: how many signals one device change sends is left open.
  EXPECT_GE(cambi, 2);
}

// The sentence under the picker follows the choice and the devices present.
TEST_F(Microfono, TheExplanationSaysWhatTheChoiceDoes) {
  const std::string automatico =
      "In automatico Velanto usa il microfono predefinito del sistema (Impostazioni → Suono). Aprire il microfono "
      "delle cuffie Bluetooth peggiora l'audio in cuffia e rallenta l'inizio della dettatura.";
  auto spiegazione = [&] { return scelta->spiegazione().toStdString(); };
  EXPECT_EQ(spiegazione(), automatico);
  scelta->scegli("cuffie");
  EXPECT_EQ(spiegazione(),
            "Il microfono delle cuffie Bluetooth peggiora l'audio in cuffia mentre detti e rallenta l'inizio della "
            "dettatura. Vale anche per le riunioni.");
  scelta->scegli("interno");
  EXPECT_EQ(spiegazione(),
            "Velanto usa sempre questo, anche per le riunioni. Se lo stacchi fa come in automatico finché non torna.");
  // Unplugged: what stands in is named; with nothing left, that is said.
  sistema->elenco.erase(sistema->elenco.begin());
  cambia();
  EXPECT_EQ(spiegazione(), "Non è collegato: intanto Velanto usa Cuffie, come in automatico.");
  sistema->elenco.clear();
  cambia();
  EXPECT_EQ(spiegazione(), "Non è collegato, e non c'è nessun altro microfono.");
  // Automatic has its own sentence even with no devices, unlike a chosen microphone that is
  // missing.
  scelta->scegli("");
  EXPECT_EQ(spiegazione(), automatico);
}

TEST_F(Microfono, ChoosingStoresTheDeviceAndAutomaticClearsIt) {
  scelta->scegli("cuffie");
  EXPECT_EQ(imp.testo("uidMicrofono"), "cuffie");
  EXPECT_EQ(imp.testo("nomeMicrofono"), "Cuffie");
  EXPECT_EQ(scelta->valore(), "cuffie");
  scelta->scegli("—");  // the separator is no choice
  EXPECT_EQ(imp.testo("uidMicrofono"), "cuffie");
  scelta->scegli("");
  // Automatic is stored as the absence of both settings, not as an empty string.
  EXPECT_EQ(imp.testo("uidMicrofono"), std::nullopt);
  EXPECT_EQ(imp.testo("nomeMicrofono"), std::nullopt);
}

TEST_F(Microfono, APreferredMicrophoneNotConnectedShowsUnderItsStoredName) {
  scelta->scegli("cuffie");
  // Removes the headset, which is both the chosen microphone and the system default. The choice
  // keeps its row, last in the list, and automatic still names the built-in one.
  sistema->elenco.pop_back();
  cambia();
  EXPECT_EQ(righe(), (Righe{{"", "Automatico (Microfono interno)"},
                            {"—", "──────────"},
                            {"interno", "Microfono interno"},
                            {"cuffie", "Cuffie (non collegato)"}}));
  scelta->scegli("cuffie");  // chosen again while away: the name stays
  EXPECT_EQ(imp.testo("nomeMicrofono"), "Cuffie");
  // Assigning null drops the stored name, so the row falls back to the identifier: "cuffie" in
  // lower case instead of "Cuffie".
  imp.assegna("nomeMicrofono", nullptr);
  EXPECT_EQ(righe().back().second, "cuffie (non collegato)");
}

TEST_F(Microfono, WithoutASoundServerOnlyAutomatic) {
  SceltaMicrofono senza(imp, nullptr);
  // Only the identifier is stored, with no name, so it must serve as the row's text. The three
  // rows are automatic, the separator and this absent microphone.
  imp.assegna("uidMicrofono", "usb-1");
  auto r = senza.righe();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].toMap()["testo"].toString(), "Automatico");
  EXPECT_EQ(r[2].toMap()["testo"].toString(), "usb-1 (non collegato)");
}

// The help article on a microphone that does not hear names, in quotes, only
// choices the picker shows (the automatic one without its device in brackets).
TEST_F(Microfono, TheHelpArticleNamesTheChoicesThePickerOffers) {
  const auto doc =
      nucleo::Guida::leggiDocumento(std::filesystem::path(VELANTO_SORGENTI) / "share/velanto/guida.json");
  std::set<std::string> scelte;
  // Cuts each label at its first " (", so "Automatico (Microfono interno)" becomes "Automatico". A
  // label without brackets stays whole, because substr accepts the npos that find returns.
  for (const auto& [valore, testo] : righe()) scelte.insert(testo.substr(0, testo.find(" (")));
  // Both languages are checked against the same set of labels, so the English article must quote
  // them exactly as the picker shows them.
  for (const char* lingua : {"it", "en"}) {
    const auto articoli = nucleo::Guida::articoli(doc, nucleo::Guida::Sistema::suLinux, lingua, "Ctrl destro");
    auto a = std::find_if(articoli.begin(), articoli.end(), [](const auto& x) { return x.id == "microfono"; });
    ASSERT_NE(a, articoli.end()) << lingua;
    int nominate = 0;
    // Captures the text between two straight double quotes; group 1 leaves the quotes out.
    const std::regex tra(R"re("([^"]+)")re");
    for (const auto& p : a->paragrafi)
      for (std::sregex_iterator m(p.begin(), p.end(), tra), fine; m != fine; ++m, ++nominate)
        EXPECT_TRUE(scelte.contains((*m)[1].str())) << lingua << ": " << (*m)[1].str();
    // Without this count, an article that quotes nothing would pass the loop above unchecked.
    EXPECT_GE(nominate, 1) << lingua << ": the article names the automatic choice";
  }
}

}  // namespace
