#pragma once
// The account's traffic on behalf of the signed-in user: the daily counts go up
// (never any text), the team's shared glossary, snippets and report templates
// come down into their cache files, each refreshed with its entity tag. The
// cache files' readers live with the glossary files (Nucleo/Glossario).
#include <cstdint>
#include <filesystem>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Account/ServizioAccount.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"

namespace nucleo {
class StoricoSQLite;
}

namespace nucleo::InvioStatistiche {

inline constexpr std::int64_t kRighePerInvio = 400;

// Sends the count rows due (at most 400, oldest days first) and marks them sent
// at the moment taken before sending; returns how many went. Signed out: 0 and
// nothing read or sent. Store and request failures are passed on; rows stay due.
fondamenta::Compito<std::int64_t> invia(StoricoSQLite& storico, ServizioAccount& servizio);

// Downloads the three shared lists into the "glossario" folder of `dati`; true
// when the glossary or the snippets were written. Signed out: false, nothing
// sent. A glossary or snippets failure is passed on; a templates failure is not.
fondamenta::Compito<bool> scaricaCondivisi(ServizioAccount& servizio, std::filesystem::path dati);

// One item: a conditional GET with the stored entity tag (only while the cache
// file exists); 304 and 404 leave everything as it was (false).
fondamenta::Compito<bool> scarica(ServizioAccount& servizio, std::string percorso, std::filesystem::path file);

}  // namespace nucleo::InvioStatistiche
