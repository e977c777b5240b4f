// Where the running copy lies, what is offered at launch, and the per-user install
// with its command, desktop entry and one-rename switch of versions.
#include <gtest/gtest.h>

#include <fstream>

#include "Nucleo/Aggiornamenti/PostoInstallazione.hpp"
#include "tests/Nucleo/Aggiornamenti/Rilasci.hpp"

namespace nucleo::PostoInstallazione {
namespace {

namespace fs = std::filesystem;
using C = Decisione::Caso;

TEST(PostoInstallazione, Riconosci) {
  const fs::path h = "/home/u";
  struct Caso {
    fs::path eseguibile;
    Tipo tipo;
  };
  // A per-user copy needs exactly one directory, a version or "current", between the root and
  // bin/velanto. Without it, or with another program name, the copy is only a trial. The row with
  // ".." starts with the right root but resolves to velanto2, so comparing prefixes of the raw
  // path would get it wrong.
  const Caso casi[] = {
      {"/home/u/.local/lib/velanto/1.0.0/bin/velanto", Tipo::perUtente},
      {"/home/u/.local/lib/velanto/current/bin/velanto", Tipo::perUtente},
      {"/home/u/.local/lib/velanto/bin/velanto", Tipo::prova},
      {"/home/u/.local/lib/velanto/1.0.0/bin/altro", Tipo::prova},
      {"/home/u/.local/lib/velanto/../velanto2/1.0.0/bin/velanto", Tipo::prova},
      {"/usr/bin/velanto", Tipo::pacchetto},
      {"/opt/velanto/bin/velanto", Tipo::pacchetto},
      {"/home/u/src/velanto/build/Velanto/velanto", Tipo::prova},
  };
  for (const auto& c : casi) EXPECT_EQ(riconosci(c.eseguibile, h).tipo, c.tipo) << c.eseguibile;
}

TEST(PostoInstallazione, DecisioneAllAvvio) {
  // These stand in for the check that a tree is complete, so no directories have to exist.
  const auto completo = [](const fs::path&) { return true; };
  const auto incompleto = [](const fs::path&) { return false; };
  struct Caso {
    fs::path eseguibile;
    std::optional<bool> impostazione;
    std::optional<std::string> installata;
    std::function<bool(const fs::path&)> albero;
    Decisione attesa;
  };
  const fs::path scaricata = "/home/u/Scaricati/velanto-1.0.0/bin/velanto";
  // The running version is 1.0.0 in every row. Only an explicit false in the setting turns the
  // offer off; an empty one acts like true. An installed 1.2.0 wins over the running copy, whereas
  // 0.9.0 or an equal 1.0.0 still leads to an offer. That offer carries the tree's root, two
  // levels above the executable, and a final true when an installed copy would be replaced.
  const Caso casi[] = {
      {"/home/u/.local/lib/velanto/1.0.0/bin/velanto", std::nullopt, "1.0.0", completo, {C::giaInstallata, {}, false}},
      {"/usr/bin/velanto", std::nullopt, std::nullopt, completo, {C::pacchetto, {}, false}},
      {scaricata, false, std::nullopt, completo, {C::spentaDaImpostazione, {}, false}},
      {scaricata, std::nullopt, std::nullopt, incompleto, {C::copiaDiSviluppo, {}, false}},
      {"/home/u/build/Velanto/velanto", std::nullopt, std::nullopt, completo, {C::copiaDiSviluppo, {}, false}},
      {scaricata, std::nullopt, "1.2.0", completo, {C::piuNuovaInstallata, {}, false}},
      {scaricata, std::nullopt, std::nullopt, completo, {C::proponi, "/home/u/Scaricati/velanto-1.0.0", false}},
      {scaricata, true, "0.9.0", completo, {C::proponi, "/home/u/Scaricati/velanto-1.0.0", true}},
      {scaricata, std::nullopt, "1.0.0", completo, {C::proponi, "/home/u/Scaricati/velanto-1.0.0", true}},
  };
  for (const auto& c : casi) {
    const Situazione s{c.eseguibile, "/home/u", "1.0.0", c.impostazione, c.installata, c.albero};
    EXPECT_EQ(decidi(s), c.attesa) << c.eseguibile << " " << c.installata.value_or("-");
  }
}

// What the launch log says of each decision.
TEST(PostoInstallazione, DecisioneDescritta) {
  EXPECT_EQ(descrivi({C::piuNuovaInstallata, {}, false}), "c'è una Velanto più nuova installata per l'utente: uso quella");
  // Decisions that leave the copy where it is share one wording, with the name of the case in
  // brackets.
  EXPECT_EQ(descrivi({C::giaInstallata, {}, false}), "resta dov'è: resta(giaInstallata)");
  EXPECT_EQ(descrivi({C::proponi, "/home/u/Scaricati/velanto-1.0.0", true}),
            "gira da /home/u/Scaricati/velanto-1.0.0: propongo di sostituire la copia per l'utente");
}

TEST(PostoInstallazione, InstallaPoiPassaDiVersione) {
  const auto d = fs::temp_directory_path() / ("velanto-posto-" + std::to_string(::getpid()));
  const auto home = d / "home";
  Aggiornamento::prova::creaAlbero(d / "uno", "1.0.0");
  Aggiornamento::prova::creaAlbero(d / "due", "2.0.0");
  // Everything below builds on this first install, so a failure ends the test here.
  ASSERT_EQ(installaPerUtente(home, d / "uno", "1.0.0"), std::nullopt);
  EXPECT_TRUE(fs::exists(d / "uno/bin/velanto"));  // copied, not moved
  // The link holds the bare version name, relative to its own directory, not an absolute path.
  EXPECT_EQ(fs::read_symlink(radicePerUtente(home) / "current"), "1.0.0");
  // exists follows links, so a command link left dangling would fail here.
  EXPECT_TRUE(fs::exists(home / ".local/bin/velanto"));
  // Both sides are resolved, because the temporary directory may itself be reached through a link.
  EXPECT_EQ(fs::canonical(home / ".local/bin/velanto"), fs::canonical(radicePerUtente(home) / "1.0.0/bin/velanto"));
  std::ifstream voce(home / ".local/share/applications/velanto.desktop");
  std::string testo((std::istreambuf_iterator<char>(voce)), std::istreambuf_iterator<char>());
  // The path is expected in quotes, which keep a home directory with spaces as one argument.
  EXPECT_NE(testo.find("Exec=\"" + eseguibileCorrente(home).string() + "\""), std::string::npos);
  ASSERT_EQ(sostituisci(home, d / "due", "2.0.0"), std::nullopt);
  EXPECT_FALSE(fs::exists(d / "due"));  // moved
  // The same command path now leads to 2.0.0, so whoever calls it needs no change after a switch.
  EXPECT_EQ(fs::canonical(home / ".local/bin/velanto"), fs::canonical(radicePerUtente(home) / "2.0.0/bin/velanto"));
  // The version in use is never replaced underneath.
  Aggiornamento::prova::creaAlbero(d / "ancora", "2.0.0");
  // 2.0.0 is now the current version, so a second tree of that version is refused with a message;
  // the installed program must survive and no temporary link may be left beside "current".
  EXPECT_EQ(sostituisci(home, d / "ancora", "2.0.0"), "non riesco a sostituire l'app");
  EXPECT_TRUE(fs::exists(radicePerUtente(home) / "2.0.0/bin/velanto"));
  EXPECT_FALSE(fs::exists(radicePerUtente(home) / ".current-nuovo"));
  fs::remove_all(d);
}

}  // namespace
}  // namespace nucleo::PostoInstallazione
