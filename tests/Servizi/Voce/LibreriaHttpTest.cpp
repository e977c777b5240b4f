// The HTTP library's classes as this build declares them have the size the
// library was built with: its constructors, run inside a buffer of exactly the
// declared size, leave the bytes after it alone (the library is not instrumented,
// so a write past the object would go unnoticed until the heap breaks).
#include <gtest/gtest.h>
#include <httplib.h>

#include <new>
#include <utility>
#include <vector>

namespace {

template <typename T, typename... A>
bool libreriaHttpRestaNellOggetto(A&&... argomenti) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  constexpr unsigned char segno = 0xA5;
  // Room for an object twice the declared size, so a longer one still lands here.
  std::vector<unsigned char> spazio(2 * sizeof(T) + 64, segno);
  T* oggetto = new (spazio.data()) T(std::forward<A>(argomenti)...);
  bool intatto = true;
  for (std::size_t i = sizeof(T); i < spazio.size(); ++i) intatto = intatto && spazio[i] == segno;
  oggetto->~T();
  return intatto;
}

TEST(LibreriaHttp, IClientHannoLaFormaDellaLibreria) {
  EXPECT_TRUE(libreriaHttpRestaNellOggetto<httplib::Client>("127.0.0.1", 9)) << "httplib::Client";
  EXPECT_TRUE(libreriaHttpRestaNellOggetto<httplib::ClientImpl>("127.0.0.1", 9)) << "httplib::ClientImpl";
}

}  // namespace
