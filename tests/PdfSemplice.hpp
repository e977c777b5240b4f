#pragma once
// A one-page PDF whose page stream is not compressed, one line of text each:
// every byte of it prints, but for the four high ones of its second line, which
// writers put there so that the file passes for binary.
#include <string>
#include <vector>

namespace prova_pdf {

inline std::string pdfNonCompresso(const std::vector<std::string>& righe) {
  std::string pagina = "BT /F1 12 Tf 72 720 Td 14 TL\n";
  for (const auto& r : righe) pagina += "(" + r + ") Tj T*\n";
  pagina += "ET\n";
  const std::vector<std::string> oggetti{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      ">> >>",
      "<< /Length " + std::to_string(pagina.size()) + " >>\nstream\n" + pagina + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> dove;
  for (std::size_t i = 0; i < oggetti.size(); ++i) {
    dove.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + oggetti[i] + "\nendobj\n";
  }
  const auto xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(oggetti.size() + 1) + "\n0000000000 65535 f \n";
  for (auto d : dove) {
    auto n = std::to_string(d);
    pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(oggetti.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace prova_pdf
