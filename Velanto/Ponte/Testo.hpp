#pragma once
// Our texts are UTF-8 std::string; the views take QString.
#include <QString>
#include <string>

namespace velanto {
inline QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace velanto
