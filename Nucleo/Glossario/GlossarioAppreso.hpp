#pragma once
// The learnt corrections' file "appreso.json": read, written whole and
// atomically (folder created, mode 0600), and changed by the learnt-words page,
// the pill's undo and the trash. An absent file reads as empty; a file that
// cannot be read or decoded throws and is never overwritten here. Each change
// is one read-modify-write without a lock.
#include <filesystem>
#include <string_view>
#include <vector>

#include "Cervello/Glossario/GlossarioAppreso.hpp"

namespace nucleo::GlossarioAppreso {

using Valore = cervello::GlossarioAppreso;

// <dati>/glossario/appreso.json; without an argument in the application's data folder.
std::filesystem::path file(const std::filesystem::path& dati);
std::filesystem::path file();

Valore carica(const std::filesystem::path& file);
void scriviFile(std::string_view dati, const std::filesystem::path& file);
void salva(const Valore& glossario, const std::filesystem::path& file);

// With the current date; an absent file is left absent.
void togliDalFile(std::string_view id, const std::filesystem::path& file);
// True when the file changed.
bool modificaNelFile(std::string_view id, std::string_view da, std::string_view a, const std::filesystem::path& file);
// Puts back an entry taken from the trash (an absent file starts empty).
void ripristinaNelFile(const Valore::Voce& voce, const std::filesystem::path& file);
// `togli` with the current date.
bool togliOra(Valore& glossario, std::string_view id);
// `impara` with the current date.
std::vector<Valore::Voce> imparaOra(Valore& glossario, const cervello::Apprendimento::Confronto& confronto);

// One judged edit recorded in the file: read (absent: empty), learnt at
// `adesso`, written when something changed. Returns the entries that became
// learnt. An edit without corrections or returns touches nothing.
std::vector<Valore::Voce> registraNelFile(const cervello::Apprendimento::Confronto& confronto,
                                          const std::filesystem::path& file, Valore::Data adesso);

}  // namespace nucleo::GlossarioAppreso
