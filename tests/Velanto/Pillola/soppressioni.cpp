// fontconfig keeps its caches until FcFini, which Qt never calls: not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
