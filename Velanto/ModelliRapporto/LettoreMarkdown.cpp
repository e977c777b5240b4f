#include "Velanto/ModelliRapporto/LettoreMarkdown.hpp"

#include "Piattaforma/Apertura/Apertura.hpp"

#include <QUrl>

#include <optional>

namespace velanto {

namespace {

// Spaces, tabs and the other space separators; never a line break.
bool spazioMd(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString rifilaMd(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && spazioMd(s[a])) ++a;
  while (b > a && spazioMd(s[b - 1])) --b;
  return s.mid(a, b - a);
}

bool punteggiaturaMd(QChar c) { return c.unicode() < 128 && c.isPrint() && !c.isLetterOrNumber() && c != u' '; }

// A run of *, _ or ~ and the tags the matching put before and after it.
struct PezzoMd {
  QString html;  // plain text already escaped, or a finished element
  QChar segno;   // null for text
  int conta = 0;
  bool apre = false, chiude = false;
  QString prima, dopo;  // closing tags before the run's rest, opening tags after it
};

QString scappaMd(const QString& s) { return s.toHtmlEscaped(); }

QString htmlPezzi(std::vector<PezzoMd>& pezzi);

// Code spans, links and escapes are read first; the delimiter runs are left for the matching.
std::vector<PezzoMd> pezziMd(const QString& t) {
  std::vector<PezzoMd> pezzi;
  QString testo;
  auto chiudiTesto = [&] {
    if (!testo.isEmpty()) pezzi.push_back({scappaMd(testo), QChar(), 0, false, false, {}, {}});
    testo.clear();
  };
  const auto n = t.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = t[i];
    if (c == u'\\' && i + 1 < n && punteggiaturaMd(t[i + 1])) {
      testo += t[i + 1];
      i += 2;
      continue;
    }
    if (c == u'`') {
      qsizetype j = i;
      while (j < n && t[j] == u'`') ++j;
      const auto lungo = j - i;
      // The closing run of the same length.
      qsizetype k = j, fine = -1;
      while (k < n) {
        if (t[k] != u'`') {
          ++k;
          continue;
        }
        qsizetype m = k;
        while (m < n && t[m] == u'`') ++m;
        if (m - k == lungo) {
          fine = k;
          break;
        }
        k = m;
      }
      if (fine < 0) {
        testo += t.mid(i, lungo);
        i = j;
        continue;
      }
      QString codice = t.mid(j, fine - j);
      if (codice.size() >= 2 && codice.front() == u' ' && codice.back() == u' ' && !codice.trimmed().isEmpty())
        codice = codice.mid(1, codice.size() - 2);
      chiudiTesto();
      pezzi.push_back({QStringLiteral("<code>") + scappaMd(codice) + QStringLiteral("</code>"), QChar(), 0, false,
                       false, {}, {}});
      i = fine + lungo;
      continue;
    }
    if (c == u'[') {
      // [text](address): brackets balanced, an address without spaces.
      int profondita = 0;
      qsizetype k = i;
      for (; k < n; ++k) {
        if (t[k] == u'\\') {
          ++k;
          continue;
        }
        if (t[k] == u'[') ++profondita;
        if (t[k] == u']' && --profondita == 0) break;
      }
      if (k < n && k + 1 < n && t[k + 1] == u'(') {
        const auto chiusa = t.indexOf(u')', k + 2);
        const auto indirizzo = chiusa < 0 ? QString() : t.mid(k + 2, chiusa - k - 2).trimmed();
        if (chiusa >= 0 && !indirizzo.contains(u' ')) {
          auto interni = pezziMd(t.mid(i + 1, k - i - 1));
          chiudiTesto();
          pezzi.push_back({QStringLiteral("<a href=\"") + scappaMd(indirizzo) + QStringLiteral("\">") +
                               htmlPezzi(interni) + QStringLiteral("</a>"),
                           QChar(), 0, false, false, {}, {}});
          i = chiusa + 1;
          continue;
        }
      }
    }
    if (c == u'*' || c == u'_' || c == u'~') {
      qsizetype j = i;
      while (j < n && t[j] == c) ++j;
      const QChar primaC = i > 0 ? t[i - 1] : QChar(u' ');
      const QChar dopoC = j < n ? t[j] : QChar(u' ');
      const bool spazioPrima = primaC.isSpace(), spazioDopo = dopoC.isSpace();
      const bool puntPrima = primaC.isPunct() || primaC.isSymbol(), puntDopo = dopoC.isPunct() || dopoC.isSymbol();
      const bool sinistra = !spazioDopo && (!puntDopo || spazioPrima || puntPrima);
      const bool destra = !spazioPrima && (!puntPrima || spazioDopo || puntDopo);
      bool apre = sinistra, chiude = destra;
      if (c == u'_') {
        apre = sinistra && (!destra || puntPrima);
        chiude = destra && (!sinistra || puntDopo);
      }
      chiudiTesto();
      pezzi.push_back({{}, c, static_cast<int>(j - i), apre, chiude, {}, {}});
      i = j;
      continue;
    }
    testo += c;
    ++i;
  }
  chiudiTesto();
  return pezzi;
}

QString htmlPezzi(std::vector<PezzoMd>& pezzi) {
  // Each closer takes the nearest opener of its kind; what lies between stays literal.
  for (std::size_t ch = 0; ch < pezzi.size(); ++ch) {
    auto& chiusura = pezzi[ch];
    if (chiusura.segno.isNull() || !chiusura.chiude) continue;
    for (std::size_t ap = ch; ap-- > 0 && chiusura.conta > 0;) {
      auto& apertura = pezzi[ap];
      if (apertura.segno != chiusura.segno || !apertura.apre || apertura.conta == 0) continue;
      if (chiusura.segno == u'~') {
        if (apertura.conta != chiusura.conta || apertura.conta > 2) continue;
        apertura.dopo = QStringLiteral("<s>") + apertura.dopo;
        chiusura.prima += QStringLiteral("</s>");
        apertura.conta = chiusura.conta = 0;
      } else {
        // A run that both opens and closes may not pair with a run whose sum is a multiple of 3.
        if ((apertura.chiude || chiusura.apre) && (apertura.conta + chiusura.conta) % 3 == 0 &&
            !(apertura.conta % 3 == 0 && chiusura.conta % 3 == 0))
          continue;
        while (apertura.conta > 0 && chiusura.conta > 0) {
          const bool forte = apertura.conta >= 2 && chiusura.conta >= 2;
          const auto tag = forte ? QStringLiteral("b") : QStringLiteral("i");
          apertura.dopo = QStringLiteral("<") + tag + QStringLiteral(">") + apertura.dopo;
          chiusura.prima += QStringLiteral("</") + tag + QStringLiteral(">");
          apertura.conta -= forte ? 2 : 1;
          chiusura.conta -= forte ? 2 : 1;
        }
      }
      for (auto k = ap + 1; k < ch; ++k) pezzi[k].apre = pezzi[k].chiude = false;
      if (apertura.conta == 0) apertura.apre = false;
      if (chiusura.conta > 0) continue;
      break;
    }
  }
  QString html;
  for (const auto& p : pezzi) {
    if (p.segno.isNull()) {
      html += p.html;
      continue;
    }
    html += p.prima + QString(p.conta, p.segno) + p.dopo;
  }
  return html;
}

}  // namespace

QString htmlInline(const QString& testo) {
  auto pezzi = pezziMd(testo);
  return htmlPezzi(pezzi);
}

std::vector<RigaMarkdown> righeMarkdown(const QString& testo) {
  std::vector<RigaMarkdown> righe;
  for (const auto& grezza : testo.split(QLatin1Char('\n'))) {
    const auto riga = rifilaMd(grezza);
    RigaMarkdown r;
    if (riga.isEmpty()) {
      righe.push_back(r);
      continue;
    }
    if (riga.front() == u'#') {
      qsizetype n = 0;
      while (n < riga.size() && riga[n] == u'#') ++n;
      r.tipo = RigaMarkdown::Tipo::titolo;
      r.livello = static_cast<int>(n);
      r.testo = rifilaMd(riga.mid(n));
    } else if (riga.startsWith(QStringLiteral("- ")) || riga.startsWith(QStringLiteral("* ")) ||
               riga.startsWith(QStringLiteral("• "))) {
      const auto resto = riga.mid(2);
      r.tipo = RigaMarkdown::Tipo::voce;
      if (resto.startsWith(QStringLiteral("[ ] "))) {
        r.segno = RigaMarkdown::Segno::aperta;
        r.testo = resto.mid(4);
      } else if (resto.toLower().startsWith(QStringLiteral("[x] "))) {
        r.segno = RigaMarkdown::Segno::fatta;
        r.testo = resto.mid(4);
      } else {
        r.segno = RigaMarkdown::Segno::punto;
        r.testo = resto;
      }
    } else {
      r.tipo = RigaMarkdown::Tipo::paragrafo;
      r.testo = riga;
    }
    righe.push_back(std::move(r));
  }
  return righe;
}

QVariantList LettoreMarkdown::righe(const QString& testo) {
  static const char* const tipi[] = {"vuota", "titolo", "voce", "paragrafo"};
  static const char* const segni[] = {"", "punto", "aperta", "fatta"};
  QVariantList l;
  for (const auto& r : righeMarkdown(testo))
    l.push_back(QVariantMap{{"tipo", QString::fromLatin1(tipi[static_cast<int>(r.tipo)])},
                            {"livello", r.livello},
                            {"segno", QString::fromLatin1(segni[static_cast<int>(r.segno)])},
                            {"html", htmlInline(r.testo)}});
  return l;
}

bool LettoreMarkdown::apri(const QString& indirizzo) { return piattaforma::Apertura::apriWeb(indirizzo.toStdString()); }

}  // namespace velanto
