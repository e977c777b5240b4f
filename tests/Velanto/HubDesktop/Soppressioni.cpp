// Fontconfig keeps its caches for the whole process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
