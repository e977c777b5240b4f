// The real Secret Service (gnome-keyring unlocked in the desktop harness).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "tests/Harness.hpp"

using namespace piattaforma;

namespace {

std::string secretTool(const std::string& argomenti) {
  std::string r;
  if (FILE* f = popen(("secret-tool " + argomenti + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (std::size_t n = fread(buf, 1, sizeof buf, f)) r.append(buf, n);
    pclose(f);
  }
  return r;
}

// Item names of the tests' own: never the ones the application stores keys under.
const std::string kServizio = "velanto-prova-chiave", kAccount = "velanto-prova";

TEST(SecretService, StoresReadsReplacesAndDeletesAKeyUnderTheGivenNames) {
  VELANTO_SOLO_NEL_HARNESS();
  auto p = creaPortachiaviSegreti();
  const std::string servizio = kServizio, account = kAccount;
  p->cancella(servizio, account);
  EXPECT_FALSE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), std::nullopt);

  p->salva(servizio, account, "sk-ant-prova-1");
  EXPECT_TRUE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), "sk-ant-prova-1");
  // Other tools find it by the same attributes.
  EXPECT_EQ(secretTool("lookup service " + kServizio + " account " + kAccount), "sk-ant-prova-1");

  p->salva(servizio, account, "sk-ant-prova-2");
  EXPECT_EQ(p->leggi(servizio, account, false), "sk-ant-prova-2");
  EXPECT_EQ(p->leggi(kServizio + "-altro", account, false), std::nullopt);

  EXPECT_TRUE(p->cancella(servizio, account));
  EXPECT_FALSE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), std::nullopt);
  EXPECT_FALSE(p->cancella(servizio, account));
}

// A keyring whose password was wrong at login: its collection stays locked. The
// test starts a private session bus with such a keyring and runs itself inside it,
// with a bus monitor that records every unlock request. A read that may not ask
// must send none; the interactive read that follows must send one (the prompter
// cannot start there, so it fails at once), which shows the monitor sees them.
constexpr const char* kScriptBloccato = R"sh(set -u
ha() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "$1"; }
attendi() { for i in $(seq 200); do "$@" && return 0; sleep 0.05; done; echo "segreti: attesa di $* scaduta"; exit 1; }
printf %s giusta | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & K=$!
attendi ha true
printf %s sk-ant-chiusa | secret-tool store --label=velanto-prova-chiave service velanto-prova-chiave account velanto-prova || exit 1
kill $K; wait $K 2>/dev/null; attendi ha false
printf %s sbagliata | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & K=$!
attendi ha true
dbus-monitor --session "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'" >monitor.log 2>&1 & M=$!
attendi grep -q NameAcquired monitor.log
VELANTO_PROVA_BLOCCATO=muto "$1" --gtest_filter=SecretService.ALockedCollectionShowsItsItemsButNotTheirSecrets; R=$?
VELANTO_PROVA_BLOCCATO=chiede "$1" --gtest_filter=SecretService.ALockedCollectionShowsItsItemsButNotTheirSecrets || R=1
attendi grep -q member=Unlock monitor.log
SBLOCCHI=$(grep -c member=Unlock monitor.log)
kill $M $K; wait $K 2>/dev/null
[ "$SBLOCCHI" = 1 ] || { echo "richieste di sblocco: $SBLOCCHI (attesa 1, quella interattiva)"; R=1; }
exit $R
)sh";

TEST(SecretService, ALockedCollectionShowsItsItemsButNotTheirSecrets) {
  if (const char* modo = std::getenv("VELANTO_PROVA_BLOCCATO")) {
    auto p = creaPortachiaviSegreti();
    EXPECT_TRUE(p->esiste(kServizio, kAccount));
    EXPECT_EQ(p->leggi(kServizio, kAccount, std::string(modo) == "chiede"), std::nullopt);
    return;
  }
  VELANTO_SOLO_NEL_HARNESS();
  namespace fs = std::filesystem;
  fs::path radice = fs::temp_directory_path() / ("velanto-bloccato-" + std::to_string(::getpid()));
  fs::create_directories(radice / "run");
  fs::permissions(radice / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(radice / "bloccato.sh") << kScriptBloccato;
  char io[4096];
  ssize_t n = ::readlink("/proc/self/exe", io, sizeof io - 1);
  ASSERT_GT(n, 0);
  io[n] = 0;
  std::string r = radice.string();
  std::string comando = "cd '" + r + "' && env -i PATH=/usr/bin:/bin HOME='" + r + "' XDG_RUNTIME_DIR='" + r +
                        "/run' XDG_DATA_HOME='" + r + "/dati' XDG_CONFIG_HOME='" + r + "/config' XDG_CACHE_HOME='" + r +
                        "/cache' dbus-run-session -- bash '" + r + "/bloccato.sh' '" + io + "' 2>&1";
  std::string uscita;
  int stato = -1;
  if (FILE* f = popen(comando.c_str(), "r")) {
    char buf[512];
    while (std::size_t k = fread(buf, 1, sizeof buf, f)) uscita.append(buf, k);
    stato = pclose(f);
  }
  fs::remove_all(radice);
  EXPECT_EQ(stato, 0) << uscita;
  EXPECT_EQ(uscita.find("FAILED"), std::string::npos) << uscita;
  EXPECT_NE(uscita.find("[  PASSED  ] 1 test"), std::string::npos) << uscita;
}

}  // namespace
