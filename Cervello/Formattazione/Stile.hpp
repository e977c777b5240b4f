#pragma once
// Writing styles and the groups of applications a style is chosen for.
namespace cervello {

struct Stile {
  enum Valore { formale, informale, moltoInformale };
  // The groups of applications, in the order they are listed.
  enum class Gruppo { messaggi, lavoro, email, altro };

  constexpr Stile(Valore v = formale) : valore(v) {}
  constexpr operator Valore() const { return valore; }
  Valore valore;
};

}  // namespace cervello
