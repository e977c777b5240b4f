// The account's token item in the real Secret Service of the desktop harness,
// under item names of the test's own.
#include <gtest/gtest.h>

#include "Nucleo/Account/CustodeToken.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "tests/Harness.hpp"

using namespace nucleo;

namespace {
// Different from the application's own names, checked in the last test, so these tests leave its
// item alone.
const std::string kServizio = "velanto-prova-account", kAccount = "velanto-prova";
}

TEST(PortachiaviAccount, WritesReadsReplacesAndDeletesOnlyItsOwnItem) {
  VELANTO_SOLO_NEL_HARNESS();
  auto& p = piattaforma::portachiavi();
  PortachiaviAccount custode(kServizio, kAccount);
  custode.scrivi(std::nullopt);  // deleting with no item is quiet
  EXPECT_EQ(custode.leggi(), std::nullopt);

  // Each neighbour shares one of the two names with the item, so a search that matched on one name
  // alone would read or delete the wrong entry.
  p.salva(kServizio, kAccount + "-altro", "vicino");
  p.salva(kServizio + "-altro", kAccount, "chiave di un fornitore");

  custode.scrivi("rt-àèìòù-€-1");
  EXPECT_EQ(custode.leggi(), "rt-àèìòù-€-1");
  custode.scrivi("rt-2");
  EXPECT_EQ(custode.leggi(), "rt-2");
  EXPECT_EQ(p.leggi(kServizio, kAccount, false), "rt-2");

  custode.scrivi(std::nullopt);
  EXPECT_EQ(custode.leggi(), std::nullopt);
  // Asks the keychain itself, since leggi() also gives nothing for an item that exists but cannot
  // be read as text.
  EXPECT_FALSE(p.esiste(kServizio, kAccount));
  // Neighbours untouched.
  EXPECT_EQ(p.leggi(kServizio, kAccount + "-altro", false), "vicino");
  EXPECT_EQ(p.leggi(kServizio + "-altro", kAccount, false), "chiave di un fornitore");
  p.cancella(kServizio, kAccount + "-altro");
  p.cancella(kServizio + "-altro", kAccount);
}

TEST(PortachiaviAccount, AnItemThatIsNotUtf8ReadsAsNoToken) {
  VELANTO_SOLO_NEL_HARNESS();
  auto& p = piattaforma::portachiavi();
  // The bytes FF and FE never occur in UTF-8. The length counts them and the six characters after
  // them.
  p.salva(kServizio, kAccount, std::string("\xff\xfe rotto", 8));
  PortachiaviAccount custode(kServizio, kAccount);
  EXPECT_EQ(custode.leggi(), std::nullopt);
  // An unreadable item can still be deleted through the same class.
  custode.scrivi(std::nullopt);
  EXPECT_FALSE(p.esiste(kServizio, kAccount));
}

TEST(PortachiaviAccount, TheApplicationItemNamesAreTheAccountOnes) {
  PortachiaviAccount custode;
  // A token already stored would not be found under other names.
  EXPECT_EQ(custode.servizio(), "velanto-account");
  EXPECT_EQ(custode.account(), "velanto");
}
