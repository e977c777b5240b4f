#pragma once
// The focused element of the window in front. The accessibility layer follows the
// focus from the events of the applications on its bus; a program that is not on
// it (a browser whose tree sleeps, a plain X client) takes the keyboard without a
// word, and the element last named, often a control of one of our own windows,
// keeps standing as the focus. The window manager's active window says where the
// keyboard is: an element of another process than that window's is not the target.
#include <cstdint>
#include <functional>
#include <optional>

#include "Nucleo/Contesto/AppAttiva.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

// The process of the window in front as the functions below take it: absent when
// no window is known in front, 0 when its process is not known.
inline std::optional<std::int32_t> pidDavanti(const std::optional<AppAttiva>& davanti) {
  return davanti ? std::optional(davanti->pid) : std::nullopt;
}

// Whether an element of process `pidElemento` may hold the focus of the window in
// front. Nothing speaks against it when no window is known in front or the
// element's process cannot be read; with the window's process unknown, only an
// element of this program (`pidProprio`, whose windows always name their process)
// is known not to be that window's.
bool delDavanti(std::optional<std::int32_t> pidElemento, std::optional<std::int32_t> pidDavanti,
                std::int32_t pidProprio);

struct FuocoDavanti {
  piattaforma::ElementoAX elemento;
  std::optional<std::int32_t> pid;  // its process, when read
};

// The element followed as the focus when it may be the window in front's; else the
// focus found in the active window of the application in front, none when that
// application is not on the bus. `avanti`, when given, is asked before each
// further call: when it says no, nothing is found.
FuocoDavanti fuocoDavanti(piattaforma::Accessibilita& ax, std::optional<std::int32_t> pidDavanti,
                          std::int32_t pidProprio, const std::function<bool()>& avanti = {});

}  // namespace nucleo
