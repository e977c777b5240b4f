#pragma once
// A provider request as a plain value, built by the wire formats and turned into
// a platform request only when it is sent.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

struct RichiestaHTTP {
  std::string metodo;
  std::string url;
  std::map<std::string, std::string> intestazioni;
  std::optional<std::string> corpo;

  bool operator==(const RichiestaHTTP&) const = default;
};

// JSON {"metodo","url","intestazioni","corpo"}: "corpo" as base64 text, written
// only when present and optional when read; the other three required.
void to_json(nlohmann::json& j, const RichiestaHTTP& r);
void from_json(const nlohmann::json& j, RichiestaHTTP& r);

// Compact JSON with every object's keys in text order (the provider bodies' form);
// `barreEscape` writes "/" as "\/".
std::string jsonCompatto(const nlohmann::json& valore, bool barreEscape);

}  // namespace cervello
