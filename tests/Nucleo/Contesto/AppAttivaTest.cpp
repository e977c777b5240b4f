// The application identity the context capture works with, from the frontmost
// X11 window and from a process identifier.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Nucleo/Contesto/AppAttiva.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"

namespace nucleo {
namespace {

struct FinestreProva : piattaforma::Finestre {
  std::optional<piattaforma::FinestraAttiva> f;
  std::optional<piattaforma::FinestraAttiva> attiva() override { return f; }
};

TEST(AppAttiva, TheFrontmostWindowGivesIdentityNameProcessAndFolder) {
  auto finestre = std::make_shared<FinestreProva>();
  auto fonte = fonteAppX11(finestre);
  EXPECT_EQ(fonte.primoPiano(), std::nullopt);
  finestre->f = piattaforma::FinestraAttiva{.finestra = 1,
                                            .cliente = 1,
                                            .pid = ::getpid(),
                                            .istanza = "code",
                                            .classe = "Code",
                                            .titolo = "main.rs — velanto"};
  auto a = fonte.primoPiano();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->bundleID, "com.microsoft.VSCode");
  EXPECT_EQ(a->nome, "Code");
  EXPECT_EQ(a->pid, ::getpid());
  EXPECT_EQ(a->percorso, std::filesystem::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(fonte.perPid(::getpid()), a);  // the frontmost process is known by its window
  // A window without a process: the identity, and no process.
  finestre->f->pid.reset();
  EXPECT_EQ(fonte.primoPiano()->pid, 0);
  EXPECT_EQ(fonte.primoPiano()->percorso, std::nullopt);
}

TEST(AppAttiva, AProcessIsNamedAfterItsExecutableAndAMissingOneIsNone) {
  auto fonte = fonteAppX11(std::make_shared<FinestreProva>());
  auto a = fonte.perPid(::getpid());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->nome, "test_nucleo_con");  // the kernel keeps 15 characters
  EXPECT_EQ(a->bundleID, "test_nucleo_con");
  EXPECT_EQ(fonte.perPid(0), std::nullopt);
  EXPECT_EQ(fonte.perPid(0x7ffffff0), std::nullopt);
}

}  // namespace
}  // namespace nucleo
