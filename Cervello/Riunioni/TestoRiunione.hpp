#pragma once
// Small text helpers the meeting operations share.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::testoRiunione {

// Without white space and line breaks at either end.
std::string rifilato(std::string_view testo);
// Split at every white-space character (or only at the blank " "), empty parts dropped.
std::vector<std::string> parti(std::string_view testo, bool soloSpazio = false);
// Joins the translations of a following segment into a line's: a language the
// line lacks is added, a text is appended after one blank, an empty text leaves
// the line's, an empty line text takes the segment's.
// The text without carriage returns (kept in `appoggio`), cut at every line feed;
// empty lines stay.
std::vector<std::string_view> righeSenzaRitorni(std::string_view testo, std::string& appoggio);
// Every `segno` in `testo` replaced with `valore`.
void sostituisciTutti(std::string& testo, std::string_view segno, std::string_view valore);
void unisciTraduzioni(std::optional<std::map<std::string, std::string>>& riga,
                      const std::optional<std::map<std::string, std::string>>& segmento);

}  // namespace cervello::testoRiunione
