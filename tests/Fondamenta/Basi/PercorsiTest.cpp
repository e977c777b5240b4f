#include "Fondamenta/Percorsi.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "AmbienteSalvato.hpp"
#include "CartellaProvvisoria.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FineProcesso.hpp"

using namespace fondamenta;
namespace fs = std::filesystem;

namespace {
// Restores the variables a test changes.
struct AmbienteSalvato : prova_basi::AmbienteSalvato {
  AmbienteSalvato()
      : prova_basi::AmbienteSalvato(
            {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {}
};

mode_t modoPercorsi(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}
}  // namespace

TEST(Percorsi, CartelleXDGCreateA0700) {
  AmbienteSalvato ambiente;
  prova_basi::CartellaProvvisoria c;
  ::setenv("HOME", (*c / "casa").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (*c / "dati").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", "relativa/ignorata", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_RUNTIME_DIR", (*c / "run").c_str(), 1);

  EXPECT_EQ(Percorsi::datiApplicazione(), *c / "dati/Velanto");
  EXPECT_EQ(Percorsi::cache(), *c / "casa/.cache/Velanto");
  EXPECT_EQ(Percorsi::configurazione(), *c / "casa/.config/Velanto");
  EXPECT_EQ(Percorsi::esecuzione(), *c / "run/velanto");
  for (const char* p : {"dati/Velanto", "casa/.cache", "casa/.cache/Velanto", "casa/.config/Velanto", "run/velanto"})
    EXPECT_EQ(modoPercorsi(*c / p), 0700u) << p;

  ::unsetenv("XDG_RUNTIME_DIR");
  fs::create_directories(*c / "tmp");
  ::setenv("TMPDIR", (*c / "tmp").c_str(), 1);
  const auto tmp = Percorsi::esecuzione();
  EXPECT_EQ(tmp, *c / ("tmp/velanto-" + std::to_string(::getuid())));
  EXPECT_EQ(modoPercorsi(tmp), 0700u);
}

// No runtime folder and `temporanea` as the temporary one: the usual name of
// ours there, which the tests then give to another user.
fs::path senzaCartellaDiEsecuzione(const fs::path& temporanea) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", temporanea.c_str(), 1);
  return temporanea / ("velanto-" + std::to_string(::getuid()));
}
const uid_t altro = ::getuid() == 65534 ? 65533 : 65534;

// The usual name in `temporanea` already made by another user, open to all:
// each run then makes a stand-in of its own.
fs::path presaDaUnAltro(const fs::path& temporanea) {
  const auto usuale = senzaCartellaDiEsecuzione(temporanea);
  fs::create_directory(usuale);
  ::chmod(usuale.c_str(), 0777);
  EXPECT_EQ(::lchown(usuale.c_str(), altro, altro), 0);
  return usuale;
}

// Without a runtime folder, another user who made ours first (anyone may, in a
// shared temporary folder) does not leave us without one: a fresh private folder
// stands in for it for the whole run. Theirs is left as it is.
TEST(Percorsi, UnaCartellaDiEsecuzioneAltruiLasciaIlPostoAUnaNuova) {
  AmbienteSalvato ambiente;
  prova_basi::CartellaProvvisoria c;
  const auto usuale = senzaCartellaDiEsecuzione(*c);
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
  };
  const Caso casi[] = {
      {"una cartella aperta a tutti", [&] {
         fs::create_directory(usuale);
         ::chmod(usuale.c_str(), 0777);
         ASSERT_EQ(::lchown(usuale.c_str(), altro, altro), 0);
       }},
      {"un collegamento simbolico", [&] {
         fs::create_directory(*c / "altrove");
         fs::create_directory_symlink(*c / "altrove", usuale);
       }},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    caso.prepara();
    const auto p = Percorsi::esecuzione();
    EXPECT_NE(p, usuale);
    EXPECT_EQ(p.parent_path(), *c);
    struct stat st;
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(Percorsi::esecuzione(), p);  // the same one for the run
    fs::remove_all(p);
    fs::remove(usuale);
  }
}

// The program ends through fineProcesso, which skips the exit handlers: the
// stand-in folder goes all the same, and a run leaves nothing behind.
TEST(Percorsi, LaCartellaDiEsecuzioneSostitutaSparisceConLaFineDelProgramma) {
  AmbienteSalvato ambiente;
  prova_basi::CartellaProvvisoria c;
  const auto usuale = presaDaUnAltro(*c);
  // Forked where it stands: the child sees this folder and the foreign one.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        const auto p = Percorsi::esecuzione();
        std::ofstream(p / "socket-del-servizio") << "x";
        std::fprintf(stderr, "fatta %s\n", p.c_str());
        fondamenta::fineProcesso(0);
      },
      ::testing::ExitedWithCode(0), "fatta " + usuale.string() + "-");
  std::vector<std::string> rimaste;
  for (const auto& e : fs::directory_iterator(*c))
    if (e.path() != usuale) rimaste.push_back(e.path().filename().string());
  EXPECT_TRUE(rimaste.empty()) << rimaste.front();
  fs::remove(usuale);
}

namespace {
// A child that makes its stand-in runtime folder, says where, and waits for the
// pipe `resta` to close before dying by SIGKILL, as a crashed or killed run does.
struct FiglioConSostituta {
  pid_t pid = -1;
  fs::path cartella;
  int resta[2] = {-1, -1};
  FiglioConSostituta() {
    int detto[2];
    EXPECT_EQ(::pipe(detto), 0);
    EXPECT_EQ(::pipe(resta), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(detto[0]);
      ::close(resta[1]);
      const std::string p = Percorsi::esecuzione().string();
      if (::write(detto[1], p.data(), p.size()) < 0) _exit(2);
      ::close(detto[1]);
      char c;
      while (::read(resta[0], &c, 1) > 0) {}
      ::raise(SIGKILL);
    }
    ::close(detto[1]);
    ::close(resta[0]);
    std::string p;
    char b[256];
    for (ssize_t n; (n = ::read(detto[0], b, sizeof b)) > 0;) p.append(b, static_cast<std::size_t>(n));
    ::close(detto[0]);
    cartella = p;
  }
  void uccidi() {
    if (resta[1] >= 0) ::close(resta[1]);
    resta[1] = -1;
    int stato = 0;
    if (pid > 0) ::waitpid(pid, &stato, 0);
    pid = -1;
  }
  ~FiglioConSostituta() { uccidi(); }
};
}  // namespace

// A run killed with SIGKILL leaves its stand-in folder behind; the next start
// removes it, and those of older runs whose speech-service folders all name
// processes that are gone, but never a live run's folder nor anything that is
// not a stand-in of ours.
TEST(Percorsi, LeCartelleSostituteDiProcessiFinitiSiTolgonoAllAvvio) {
  AmbienteSalvato ambiente;
  prova_basi::CartellaProvvisoria c;
  const auto usuale = presaDaUnAltro(*c);

  FiglioConSostituta morto;
  const pid_t pidMorto = morto.pid;
  morto.uccidi();
  FiglioConSostituta vivo;
  ASSERT_TRUE(fs::is_directory(morto.cartella)) << morto.cartella;
  ASSERT_TRUE(fs::is_directory(vivo.cartella)) << vivo.cartella;
  ASSERT_NE(morto.cartella, vivo.cartella);

  const auto nome = [&](const char* sei) { return *c / (usuale.filename().string() + "-" + sei); };
  auto cartella = [](const fs::path& p, mode_t modo) {
    fs::create_directory(p);
    ::chmod(p.c_str(), modo);
  };
  // Made before the lock: owned by the speech service's folders inside.
  cartella(nome("vecchi"), 0700);
  cartella(nome("vecchi") / ("voce-" + std::to_string(pidMorto)), 0700);
  cartella(nome("vivent"), 0700);
  cartella(nome("vivent") / ("voce-" + std::to_string(::getpid())), 0700);
  cartella(nome("vuota0"), 0700);
  // Not ours to judge: open to others, another user's, a link, a plain file.
  cartella(nome("aperta"), 0755);
  cartella(nome("aperta") / ("voce-" + std::to_string(pidMorto)), 0700);
  cartella(nome("altrui"), 0700);
  cartella(nome("altrui") / ("voce-" + std::to_string(pidMorto)), 0700);
  ASSERT_EQ(::lchown(nome("altrui").c_str(), altro, altro), 0);
  fs::create_directory_symlink(nome("vecchi"), nome("legame"));
  std::ofstream(nome("unfile")) << "x";

  EXPECT_EQ(Percorsi::togliSostituteAbbandonate(), 2);
  EXPECT_FALSE(fs::exists(morto.cartella));
  EXPECT_FALSE(fs::exists(nome("vecchi")));
  for (const auto& resta : {vivo.cartella, nome("vivent"), nome("vuota0"), nome("aperta"), nome("altrui"), nome("unfile")})
    EXPECT_TRUE(fs::exists(resta)) << resta;
  EXPECT_TRUE(fs::is_symlink(nome("legame")));
  EXPECT_TRUE(fs::exists(usuale));

  // Its owner gone, the live one's goes too.
  vivo.uccidi();
  EXPECT_EQ(Percorsi::togliSostituteAbbandonate(), 1);
  EXPECT_FALSE(fs::exists(vivo.cartella));
  ::lchown(nome("altrui").c_str(), ::getuid(), ::getgid());
  fs::remove(usuale);
}

// The user's data folder is only computed: nothing appears on disk.
TEST(Percorsi, DatiUtenteSenzaCreare) {
  AmbienteSalvato ambiente;
  prova_basi::CartellaProvvisoria c;
  ::setenv("HOME", (*c / "casa").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (*c / "dati").c_str(), 1);
  EXPECT_EQ(Percorsi::datiUtente(), *c / "dati");
  ::setenv("XDG_DATA_HOME", "relativa", 1);
  EXPECT_EQ(Percorsi::datiUtente(), *c / "casa/.local/share");
  EXPECT_FALSE(fs::exists(*c / "dati"));
  EXPECT_FALSE(fs::exists(*c / "casa"));
}

TEST(Percorsi, IngressiEsterniRestanoNellaCartella) {
  prova_basi::CartellaProvvisoria c;
  fs::create_directories(*c / "base/sotto");
  fs::create_symlink("/etc", *c / "base/fuga");
  const auto base = *c / "base";
  for (const char* buono : {"a.json", "sotto/b.txt", "sotto/../c", "./d"})
    EXPECT_TRUE(Percorsi::staDentro(base, Percorsi::dentro(base, buono))) << buono;
  for (std::string_view cattivo :
       {std::string_view("../fuori"), std::string_view("/etc/passwd"), std::string_view(""),
        std::string_view("sotto/../../x"), std::string_view("fuga/passwd"), std::string_view("a\0b", 3)})
    EXPECT_THROW(Percorsi::dentro(base, cattivo), Errore) << cattivo;
  EXPECT_FALSE(Percorsi::staDentro(base, *c / "basetta"));
}
