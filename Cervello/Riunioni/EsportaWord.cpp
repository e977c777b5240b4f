// The Word export: the blocks of a report export as a minimal WordprocessingML
// document of five parts, packed by the module's own ZIP writer.
#include "Cervello/Riunioni/ArchivioZip.hpp"
#include "Cervello/Riunioni/EsportaRapporto.hpp"

namespace cervello::EsportaRapporto {

namespace {

// Each of the five parts begins with this text, because XML allows nothing, not even a space,
// before its declaration.
constexpr std::string_view kDichiarazioneWord = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kSpazioW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The two defaults go by file extension, and the overrides then give the main document and the
// styles their own types in place of plain XML. The part names here must stay equal to the entry
// names in `docx`, with a leading slash added.
std::string tipiContenutoWord() {
  return std::string(kDichiarazioneWord) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "</Types>";
}

// A relationships part with a single link, so the fixed `rId1` cannot clash. The target is read
// from the folder of the part that owns the link: the package root needs `word/document.xml`,
// while the document, already inside `word`, needs just `styles.xml`. Both arguments go in
// unescaped, so they must be plain XML-safe text.
std::string relazioneWord(std::string_view tipo, std::string_view bersaglio) {
  return std::string(kDichiarazioneWord) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         std::string(tipo) + "\" Target=\"" + std::string(bersaglio) + "\"/></Relationships>";
}

// `corpo` must already be finished paragraph XML, as nothing is escaped here. The section
// properties have to be the last child of the body. Their lengths are twentieths of a point: 11906
// by 16838 is A4, and a margin of 1418 is about 2.5 cm.
std::string documentoWord(const std::string& corpo) {
  return std::string(kDichiarazioneWord) + "<w:document xmlns:w=\"" + std::string(kSpazioW) + "\"><w:body>" + corpo +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1418\" w:right=\"1418\" "
         "w:bottom=\"1418\" w:left=\"1418\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
         "</w:body></w:document>";
}

// XML 1.0 cannot hold the C0 controls other than tab, line feed and carriage
// return: a stray one in a model's text would make the whole document unreadable.
std::string testoXmlWord(std::string_view testo) {
  std::string s = escapa(testo);
  std::erase_if(s, [](char c) {
    // Where `char` is signed, the bytes of accented letters in UTF-8 are negative and would pass
    // the test below 0x20; the cast keeps them in the text.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
  });
  return s;
}

}  // namespace

// Bold is written before italic, the order the schema expects within run properties. `xml:space`
// keeps blanks at the edges of a run, without which words in neighbouring runs, or a bullet and
// its text, would join up.
std::string pezzoWord(const Pezzo& p) {
  std::string s = "<w:r>";
  if (p.grassetto || p.corsivo) {
    s += "<w:rPr>";
    if (p.grassetto) s += "<w:b/>";
    if (p.corsivo) s += "<w:i/>";
    s += "</w:rPr>";
  }
  // An element without content takes the empty-element form.
  const auto testo = testoXmlWord(p.testo);
  if (testo.empty()) return s + "<w:t xml:space=\"preserve\"/></w:r>";
  return s + "<w:t xml:space=\"preserve\">" + testo + "</w:t></w:r>";
}

// The paragraph properties must come before the runs. A style with no runs still gives a styled,
// empty paragraph. The style name is not escaped and should be an id defined in `stiliWord`.
std::string paragrafoWord(const std::optional<std::string>& stile, const std::vector<Pezzo>& pezzi) {
  if (!stile && pezzi.empty()) return "<w:p/>";
  std::string s = "<w:p>";
  if (stile) s += "<w:pPr><w:pStyle w:val=\"" + *stile + "\"/></w:pPr>";
  for (const auto& p : pezzi) s += pezzoWord(p);
  return s + "</w:p>";
}

// `dimensione` is in half points and `spazioPrima` in twentieths of a point, so 28 and 320 mean 14
// pt text with 16 pt above it. `keepNext` holds a heading on the same page as the paragraph after
// it.
std::string stileTitoloWord(std::string_view id, std::string_view nome, int dimensione, int spazioPrima) {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + std::string(id) + "\"><w:name w:val=\"" + std::string(nome) +
         "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing "
         "w:before=\"" +
         std::to_string(spazioPrima) + "\" w:after=\"80\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" +
         std::to_string(dimensione) + "\"/></w:rPr></w:style>";
}

// The ids defined here are the ones `docx` refers to, so a rename has to be made in both places. A
// line value of 276 with the `auto` rule counts in 240ths of a line, giving 1.15 spacing.
std::string stiliWord(LinguaDettatura lingua) {
  return std::string(kDichiarazioneWord) + "<w:styles xmlns:w=\"" + std::string(kSpazioW) +
         "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" "
         "w:eastAsia=\"Calibri\" w:cs=\"Calibri\"/><w:sz w:val=\"22\"/><w:lang w:val=\"" +
         (lingua == LinguaDettatura::en ? "en-US" : "it-IT") +
         "\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"276\" "
         "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" "
         "w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>" +
         stileTitoloWord("Title", "Title", 40, 0) + stileTitoloWord("Heading1", "heading 1", 28, 320) +
         stileTitoloWord("Heading2", "heading 2", 24, 240) +
         "<w:style w:type=\"paragraph\" w:styleId=\"Elenco\"><w:name w:val=\"List Paragraph\"/><w:basedOn "
         "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:after=\"60\"/><w:ind w:left=\"360\" "
         "w:hanging=\"240\"/></w:pPr></w:style></w:styles>";
}

std::string docx(const Riunione& r, std::string_view rapporto, const Intestazione& i, bool conTrascrizione) {
  std::string corpo;
  bool primo = true;
  for (const auto& b : blocchi(r, rapporto, i, conTrascrizione)) {
    switch (b.tipo) {
      case Blocco::Tipo::titolo:
        // A heading that opens the document takes the title style whatever its level. Later ones
        // move up by one: level 2 becomes `Heading1` and level 3 becomes `Heading2`.
        corpo += paragrafoWord(primo ? "Title" : "Heading" + std::to_string(b.livello - 1), b.pezzi);
        break;
      case Blocco::Tipo::punto: {
        // The marker is ordinary text in a run of its own, so no numbering part is needed and bold
        // or italic in the item does not reach it. The hanging indent of `Elenco` sets wrapped
        // lines apart from it.
        std::vector<Pezzo> pezzi{{!b.casella ? "\u2022 " : *b.casella ? "\u2611 " : "\u2610 ", false, false}};
        pezzi.insert(pezzi.end(), b.pezzi.begin(), b.pezzi.end());
        corpo += paragrafoWord("Elenco", pezzi);
        break;
      }
      case Blocco::Tipo::paragrafo: corpo += paragrafoWord(std::nullopt, b.pezzi); break;
    }
    primo = false;
  }
  return archivioZip({{"[Content_Types].xml", tipiContenutoWord()},
                      {"_rels/.rels", relazioneWord("officeDocument", "word/document.xml")},
                      {"word/_rels/document.xml.rels", relazioneWord("styles", "styles.xml")},
                      {"word/document.xml", documentoWord(corpo)},
                      {"word/styles.xml", stiliWord(r.lingua)}});
}

}  // namespace cervello::EsportaRapporto
