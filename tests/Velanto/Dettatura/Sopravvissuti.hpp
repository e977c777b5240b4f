#pragma once
// The app killed with no clipboard manager on the desktop, after it had written
// over the user's clipboard: what the user had copied is back, with one keeper,
// which leaves the clipboard to the next copy and ends.
#include <gtest/gtest.h>

#include <string>

#include "Harness.hpp"
#include "Nucleo/IncollaDesktop/Custodi.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace prova_app {

inline void appuntiSopravvissuti(const AppVera& app, const std::string& testo, const std::string& html) {
  // Within a bound that leaves a keeper room to start on a loaded machine.
  EXPECT_TRUE(finoA([&] { return appunti() == testo; }, prova_harness::kRete))
      << "gli appunti dell'utente sono morti con l'app: «" << appunti() << "»" << app.coda();
  EXPECT_EQ(appunti("text/html"), html);
  EXPECT_EQ(nucleo::prova::custodiSulDisplay(), 1);

  // A new copy: the keeper leaves it to its owner and ends.
  Figlio copia({"/usr/bin/python3", kAppunti, "proprietario", "Copiato dopo", "<i>Copiato</i>"},
               (app.radice() / "copia.out").string());
  ASSERT_TRUE(finoA([&] { return copia.uscita().find("pronto ") != std::string::npos; }, 10s))
      << "la nuova copia non è partita";
  EXPECT_EQ(appunti(), "Copiato dopo");
  EXPECT_TRUE(finoA([] { return nucleo::prova::custodiSulDisplay() == 0; }, prova_harness::kRete))
      << "il custode resta dopo aver perso gli appunti";
}

}  // namespace prova_app
