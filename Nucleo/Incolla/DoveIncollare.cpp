#include "Nucleo/Incolla/DoveIncollare.hpp"

#include <array>
#include <string>

#include "Nucleo/Incolla/IndiziCampo.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo {

namespace {

template <std::size_t N>
bool tra(const std::optional<std::string>& s, const std::array<std::string_view, N>& insieme) {
  if (!s) return false;
  for (auto x : insieme)
    if (*s == x) return true;
  return false;
}

constexpr std::array<std::string_view, 4> kRuoliTesto = {"AXTextArea", "AXTextField", "AXComboBox",
                                                         "AXSecureTextField"};
constexpr std::array<std::string_view, 11> kRuoliControllo = {
    "AXSlider",    "AXCheckBox",  "AXRadioButton",        "AXPopUpButton", "AXIncrementor", "AXStepper",
    "AXColorWell", "AXScrollBar", "AXDisclosureTriangle", "AXMenuButton",  "AXSwitch"};
constexpr std::array<std::string_view, 3> kRuoliContenitore = {"AXWindow", "AXApplication", "AXUnknown"};

}  // namespace

std::string_view nome(DoveIncollare d) {
  switch (d) {
    case DoveIncollare::campo: return "campo";
    case DoveIncollare::nessunCampo: return "nessunCampo";
    case DoveIncollare::nonSo: return "nonSo";
  }
  return "nonSo";
}

std::optional<DoveIncollare> doveIncollareDa(std::string_view grezzo) {
  for (auto d : {DoveIncollare::campo, DoveIncollare::nessunCampo, DoveIncollare::nonSo})
    if (nome(d) == grezzo) return d;
  return std::nullopt;
}

DoveIncollare decidi(const IndiziCampo& i) {
  if (!i.accessibilita || !i.completa) return DoveIncollare::nonSo;
  if (i.bundleID && DestinazionePrompt::terminali().count(*i.bundleID)) return DoveIncollare::nonSo;
  if (tra(i.ruolo, kRuoliTesto)) return DoveIncollare::campo;
  if (i.sottoruolo == "AXSearchField") return DoveIncollare::campo;
  if (i.antenatoModificabile) return DoveIncollare::campo;
  if (!i.ruolo) {
    if (i.cursore || i.valoreScrivibile) return DoveIncollare::campo;
  } else if (*i.ruolo != "AXWebArea") {
    if (i.cursore) return DoveIncollare::campo;
    if (i.valoreScrivibile && !tra(i.ruolo, kRuoliControllo)) return DoveIncollare::campo;
  }
  // A web area, an element without caret or settable value, or a settable control.
  if (i.famiglia == FamigliaApp::altra || !i.campiWeb || !i.fuoco) return DoveIncollare::nonSo;
  const std::optional<std::string> ruolo = i.ruolo ? i.ruolo : std::optional<std::string>("AXUnknown");
  if (tra(ruolo, kRuoliContenitore)) return DoveIncollare::nonSo;
  return DoveIncollare::nessunCampo;
}

}  // namespace nucleo
