// libatspi drops the pending D-Bus call of a request that timed out without
// freeing it, and fontconfig keeps its caches: leaks inside the libraries.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libatspi.so\nleak:libfontconfig.so\n";
}
