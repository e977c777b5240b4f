#pragma once
// Other programs reading what a meeting's page wrote (unzip, pdftotext, pdfinfo…).
#include <QProcess>
#include <QStringList>

#include <map>
#include <optional>
#include <regex>
#include <string>

namespace banco_pagina {

// Another program's output; none when it fails or outlasts `attesaMs`.
inline std::optional<std::string> uscita(const QString& programma, const QStringList& argomenti,
                                         int attesaMs = 30000) {
  QProcess p;
  p.start(programma, argomenti);
  if (!p.waitForFinished(attesaMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return std::nullopt;
  return p.readAllStandardOutput().toStdString();
}

// The height of each word's box in a PDF, in points, from `pdftotext -bbox`; a word
// that repeats keeps every box, the first one found first.
inline std::multimap<std::string, double> altezzeParole(const std::string& bbox) {
  std::multimap<std::string, double> parole;
  static const std::regex parola(
      R"re(<word xMin="[-0-9.]+" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator i(bbox.begin(), bbox.end(), parola), fine; i != fine; ++i)
    parole.emplace((*i)[3].str(), std::stod((*i)[2].str()) - std::stod((*i)[1].str()));
  return parole;
}

}  // namespace banco_pagina
