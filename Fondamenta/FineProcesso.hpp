#pragma once

namespace fondamenta {

// Ends the process with `codice` once everything of ours is closed, without
// running the libraries' exit handlers. Qt Multimedia 6.4 closes its sound-server
// connection from one of them (its process-wide engine) while that connection's
// loop thread still runs and without the loop's lock: now and then the loop
// aborts the process on its way out. Output is flushed first and, in sanitized
// builds, the leak check runs here, where it would have run at exit.
[[noreturn]] void fineProcesso(int codice);

}  // namespace fondamenta
