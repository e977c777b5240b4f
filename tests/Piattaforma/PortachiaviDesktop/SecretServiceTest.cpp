// The real Secret Service (gnome-keyring unlocked in the desktop harness).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Piattaforma/Portachiavi/Portachiavi.hpp"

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

TEST(SecretService, StoresReadsReplacesAndDeletesAKeyUnderTheGivenNames) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "serve il Secret Service: eseguire con tests/ambiente-desktop.sh";
  auto p = creaPortachiaviSegreti();
  const std::string servizio = "velanto-anthropic", account = "velanto";
  p->cancella(servizio, account);
  EXPECT_FALSE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), std::nullopt);

  p->salva(servizio, account, "sk-ant-prova-1");
  EXPECT_TRUE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), "sk-ant-prova-1");
  // Other tools find it by the same attributes.
  EXPECT_EQ(secretTool("lookup service velanto-anthropic account velanto"), "sk-ant-prova-1");

  p->salva(servizio, account, "sk-ant-prova-2");
  EXPECT_EQ(p->leggi(servizio, account, false), "sk-ant-prova-2");
  EXPECT_EQ(p->leggi("velanto-groq", account, false), std::nullopt);

  EXPECT_TRUE(p->cancella(servizio, account));
  EXPECT_FALSE(p->esiste(servizio, account));
  EXPECT_EQ(p->leggi(servizio, account, false), std::nullopt);
  EXPECT_FALSE(p->cancella(servizio, account));
}

}  // namespace
