#pragma once
// The two audio channels of a meeting: the user's microphone and the other
// applications' sound. The raw value keys every per-channel map of a meeting
// and names the channel's raw file.
#include <array>
#include <optional>
#include <string_view>

namespace cervello {

template <class E>
std::optional<E> da(std::string_view nome);

enum class Canale { io, altri };

inline constexpr std::array<Canale, 2> tuttiCanali{Canale::io, Canale::altri};

// "io", "altri".
std::string_view nome(Canale c);
// Exact raw values only ("IO" gives none).
template <>
std::optional<Canale> da<Canale>(std::string_view nome);

}  // namespace cervello
