// The service's kernel filter, in a child process of its own: after it no socket of
// any family can be made, while a listener made before still accepts.
#include "Servizi/Voce/Isolamento.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace servizi::voce {
namespace {

TEST(Isolamento, DopoLaChiusuraNessunSocketNuovoMaIlListenerAccettaAncora) {
  int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(l, 4), 0);
  ASSERT_EQ(::getsockname(l, reinterpret_cast<sockaddr*>(&a), &n), 0);
  pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    // Only async-signal-safe calls here: each failure is an exit code of its own.
    if (!chiudiRete()) _exit(10);
    const int famiglie[] = {AF_INET, AF_INET6, AF_UNIX, AF_NETLINK};
    for (int i = 0; i < 4; ++i)
      if (::socket(famiglie[i], SOCK_STREAM, 0) != -1 || errno != EACCES) _exit(11 + i);
    int c = ::accept(l, nullptr, nullptr);
    _exit(c >= 0 ? 0 : 20);
  }
  int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int stato = 0;
  ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
  EXPECT_TRUE(WIFEXITED(stato));
  EXPECT_EQ(WEXITSTATUS(stato), 0);
  ::close(c);
  ::close(l);
  // This process itself is untouched.
  int d = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(d, 0);
  ::close(d);
}

}  // namespace
}  // namespace servizi::voce
