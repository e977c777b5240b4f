// Descriptors that libraries open without close-on-exec get it: what a helper
// wraps, and everything the network layer opens for a request.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Processi/Descrittori.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

namespace piattaforma {
namespace {

bool chiusoAllExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(Descrittori, WhatOpensInsideTheWrapperGetsCloseOnExecAndNothingElseChanges) {
  int fuori[2];
  ASSERT_EQ(::pipe(fuori), 0);  // before: left alone
  int coppia[2] = {-1, -1}, tubo[2] = {-1, -1};
  conChiusuraAllEsecuzione([&] {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, coppia), 0);
    ASSERT_EQ(::pipe(tubo), 0);
  });
  for (int fd : {coppia[0], coppia[1], tubo[0], tubo[1]}) EXPECT_TRUE(chiusoAllExec(fd)) << fd;
  for (int fd : {fuori[0], fuori[1]}) EXPECT_FALSE(chiusoAllExec(fd)) << fd;
  EXPECT_FALSE(chiusoAllEsecuzione(-1));
  for (int fd : {coppia[0], coppia[1], tubo[0], tubo[1], fuori[0], fuori[1]}) ::close(fd);
}

// The port a socket is bound to here, or 0.
int portaLocale(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET) return 0;
  return ntohs(a.sin_port);
}

TEST(Descrittori, TheNetworkLayerKeepsNoDescriptorWithoutCloseOnExec) {
  prova_rete::ServerProva server;
  server.srv().Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
  server.avvia();
  prova_rete::CicloReale ciclo;
  const auto prima = descrittoriAperti();
  auto sessione = creaSessione();  // the first in this process: the engine starts here
  RichiestaRete r;
  r.url = server.base() + "/ok";
  auto m = fondamenta::avvia(fondamenta::principale(),
                             [sessione, r]() -> fondamenta::Compito<RispostaRete> { co_return co_await sessione->esegui(r); });
  EXPECT_EQ(ciclo.completa(m).corpo, "ok");
  int nuovi = 0;
  for (int fd : descrittoriAperti()) {
    // The test server's own side of the connection is not the layer's.
    if (prima.count(fd) || portaLocale(fd) == server.porta()) continue;
    ++nuovi;
    EXPECT_TRUE(chiusoAllExec(fd)) << "descriptor " << fd;
  }
  // The engine's wake-up pair and the kept connection at least.
  EXPECT_GE(nuovi, 2);
}

}  // namespace
}  // namespace piattaforma
