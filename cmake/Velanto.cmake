# Shared build rules: warnings, sanitizers, one library per module, one test
# executable per test folder (discovered, so adding files needs no CMake edit).

set(VELANTO_RADICE ${CMAKE_CURRENT_LIST_DIR}/..)
# Position-independent everywhere, as Qt asks of what links it: the tests' shared
# precompiled header then fits every test executable.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(velanto_opzioni INTERFACE)
# -pthread everywhere (the system libraries' flags add it to some targets): a
# shared precompiled header is only used where the defines it saw are the same.
target_compile_options(velanto_opzioni INTERFACE -Wall -Wextra -Wno-missing-field-initializers -pthread)
if(VELANTO_SANITIZER)
  string(REPLACE ";" "," _san "${VELANTO_SANITIZER}")
  target_compile_options(velanto_opzioni INTERFACE -fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # Clang's check of calls through function pointers of another type cannot be
  # emitted for inline functions without optimisation ("Cannot represent a
  # difference across sections"); GCC has no such check.
  if("undefined" IN_LIST VELANTO_SANITIZER)
    target_compile_options(velanto_opzioni INTERFACE $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=function>)
  endif()
  target_link_options(velanto_opzioni INTERFACE -fsanitize=${_san})
endif()

# Build time (a cold CI run on two cores must stay within its limit): a faster
# linker when Debian's is installed, unity batches for the libraries, and
# precompiled headers for the heavy headers every file includes. Each can be
# turned off for a build (-DVELANTO_UNITA=OFF, -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON).
# Unity batches put several sources in one translation unit: names in their
# anonymous namespaces must differ across a module's files (a file-local logger
# is named after its file).
option(VELANTO_UNITA "Compile the libraries in unity batches" ON)
option(VELANTO_UNITA_PROVE "Compile each test executable in unity batches" ON)
set(VELANTO_UNITA_MODULI Fondamenta Piattaforma Cervello Sonetrakit Nucleo NucleoVoci Servizi Velanto
    CACHE STRING "Libraries compiled in unity batches")
set(VELANTO_UNITA_LOTTO 8 CACHE STRING "Sources per unity batch (small, so errors stay readable)")
# The test trees link the libraries as shared objects: each test executable would
# otherwise carry its own copy of every library it uses, sanitizer data included
# (≈190 MB each, a third of a cold build's time spent linking them).
option(VELANTO_CONDIVISE "Build the libraries as shared objects (test trees)" OFF)
if(VELANTO_CONDIVISE)
  set(VELANTO_TIPO_LIBRERIA SHARED)
else()
  set(VELANTO_TIPO_LIBRERIA STATIC)
endif()
find_program(VELANTO_MOLD ld.mold)
if(VELANTO_MOLD)
  target_link_options(velanto_opzioni INTERFACE -fuse-ld=mold)
endif()
# Debug information compressed at link: each test executable carries all of it,
# and uncompressed the debug tree alone took 25 GB (a CI machine's disk filled).
# zlib, which the sanitizers' symbolizer of this release reads.
if(CMAKE_BUILD_TYPE MATCHES "Debug|RelWithDebInfo")
  target_link_options(velanto_opzioni INTERFACE -Wl,--compress-debug-sections=zlib)
endif()

# The standard headers most sources include, and the JSON library.
set(VELANTO_PCH_COMUNI
  <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional> <set>
  <string> <string_view> <unordered_map> <utility> <variant> <vector> <nlohmann/json.hpp>)

# A shared library compiles with the same command as a static one (no export
# macro), so the compiler cache and the precompiled headers serve both.
function(velanto_libreria_uguale bersaglio)
  set_target_properties(${bersaglio} PROPERTIES DEFINE_SYMBOL "")
endfunction()

# A library built fast: unity batches and precompiled common headers.
function(velanto_libreria_veloce bersaglio)
  if(VELANTO_UNITA AND bersaglio IN_LIST VELANTO_UNITA_MODULI)
    set_target_properties(${bersaglio} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELANTO_UNITA_LOTTO})
    # Included into a batch, a source is no longer the main file: GCC would then
    # warn about every file-local type inside a coroutine frame.
    target_compile_options(${bersaglio} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_precompile_headers(${bersaglio} PRIVATE ${VELANTO_PCH_COMUNI} ${ARGN})
endfunction()

# The tests share one precompiled header (GoogleTest, GoogleMock, the JSON library
# and the common standard headers), built once per tree; those that link Qt, which
# compiles what uses it as -fPIC, share a second one built with Qt's flags (GCC
# refuses a precompiled header built with other code-model settings).
function(velanto_pch_prove bersaglio)
  set(_pch velanto_pch_prove)
  get_target_property(_librerie ${bersaglio} LINK_LIBRARIES)
  foreach(_l IN LISTS _librerie)
    if(_l MATCHES "^(Velanto|PiattaformaWeb|Qt6::.*)$")
      set(_pch velanto_pch_prove_qt)
    endif()
  endforeach()
  if(NOT TARGET ${_pch})
    # An executable, so the header is compiled with the tests' own -fPIE.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${_pch}.cpp
         CONTENT "// the tests' precompiled header\nint main() { return 0; }\n")
    add_executable(${_pch} EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/${_pch}.cpp)
    target_link_libraries(${_pch} PRIVATE GTest::gmock nlohmann_json::nlohmann_json velanto_opzioni)
    if(_pch STREQUAL "velanto_pch_prove_qt")
      find_package(Qt6 REQUIRED COMPONENTS Core)
      target_link_libraries(${_pch} PRIVATE Qt6::Core)
    endif()
    target_precompile_headers(${_pch} PRIVATE ${VELANTO_PCH_COMUNI} <gtest/gtest.h> <gmock/gmock.h>
                              <fstream> <sstream> <thread>)
  endif()
  target_precompile_headers(${bersaglio} REUSE_FROM ${_pch})
endfunction()

function(velanto_sottocartella_se_presente cartella)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${cartella}/CMakeLists.txt)
    add_subdirectory(${cartella})
  endif()
endfunction()

# velanto_modulo(Nome [STATICA] DIPENDE a b c): a library (static, or shared in
# the test trees unless STATICA) of every .cpp below the
# module folder, include root at the repository root (#include "Fondamenta/…").
function(velanto_modulo nome)
  cmake_parse_arguments(M "STATICA" "" "DIPENDE;ESCLUDI" ${ARGN})
  set(_tipo ${VELANTO_TIPO_LIBRERIA})
  if(M_STATICA)
    set(_tipo STATIC)
  endif()
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # VELANTO_ESCLUDI (developer setting): regexes of sources left out of a local build.
  foreach(_e IN LISTS M_ESCLUDI VELANTO_ESCLUDI)
    list(FILTER _src EXCLUDE REGEX "${_e}")
  endforeach()
  # A module listed as a dependency that has no sources yet is skipped.
  set(_dip)
  foreach(_d IN LISTS M_DIPENDE)
    if(TARGET ${_d} OR NOT _d MATCHES "^[A-Z][A-Za-z]+$")
      list(APPEND _dip ${_d})
    endif()
  endforeach()
  set(M_DIPENDE ${_dip})
  if(NOT _src)
    add_library(${nome} INTERFACE)
    target_include_directories(${nome} INTERFACE ${VELANTO_RADICE})
    target_link_libraries(${nome} INTERFACE ${M_DIPENDE})
    return()
  endif()
  if(VELANTO_SOLO_FILI)
    add_library(${nome} ${_tipo} EXCLUDE_FROM_ALL ${_src})
  else()
    add_library(${nome} ${_tipo} ${_src})
  endif()
  velanto_libreria_uguale(${nome})
  target_include_directories(${nome} PUBLIC ${VELANTO_RADICE})
  target_link_libraries(${nome} PUBLIC ${M_DIPENDE} PRIVATE velanto_opzioni)
  velanto_libreria_veloce(${nome})
endfunction()

# Tests: each folder tests/<Modulo>/<Area>/ with .cpp files becomes the executable
# test_<modulo>_<area>. An optional file "etichette" in the folder lists extra
# CTest labels (e.g. fili, desktop), "collega" the libraries to link besides
# the module of the same name, and "richiede" the CTest fixtures its tests need.
function(velanto_test_cartella cartella)
  file(GLOB _src CONFIGURE_DEPENDS ${cartella}/*.cpp)
  if(NOT _src)
    return()
  endif()
  file(RELATIVE_PATH _rel ${VELANTO_RADICE}/tests ${cartella})
  string(REPLACE "/" "_" _nome "${_rel}")
  string(TOLOWER "test_${_nome}" _nome)
  string(REGEX MATCH "^[^/]+" _modulo "${_rel}")
  set(_etichette)
  if(EXISTS ${cartella}/etichette)
    file(STRINGS ${cartella}/etichette _etichette)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cartella}/etichette)
  endif()
  # One label per test (discovered tests keep only one): desktop, else fili, else
  # unita. The unit pass runs "unita|fili".
  if("desktop" IN_LIST _etichette)
    set(_etichetta desktop)
  elseif("fili" IN_LIST _etichette)
    set(_etichetta fili)
  else()
    set(_etichetta unita)
  endif()
  if(VELANTO_SOLO_FILI AND NOT _etichetta STREQUAL "fili")
    return()
  endif()
  # A module left out of this build (the application when VELANTO_APP is off).
  if(NOT TARGET ${_modulo})
    return()
  endif()
  set(_collega ${_modulo})
  if(EXISTS ${cartella}/collega)
    file(STRINGS ${cartella}/collega _c)
    list(APPEND _collega ${_c})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cartella}/collega)
  endif()
  # The shared substitutes are the core's: lower modules' tests don't build them
  # (they can still list velanto_sostituti in "collega").
  if(NOT _modulo MATCHES "^(Fondamenta|Piattaforma|Cervello|Sonetrakit)$")
    list(APPEND _collega velanto_sostituti)
  endif()
  set(_proprieta LABELS ${_etichetta})
  if(EXISTS ${cartella}/richiede)
    file(STRINGS ${cartella}/richiede _r)
    list(APPEND _proprieta FIXTURES_REQUIRED "${_r}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cartella}/richiede)
  endif()
  # "ambiente": changes to the tests' environment, one per line (CTest's
  # ENVIRONMENT_MODIFICATION, e.g. ASAN_OPTIONS=string_append::detect_leaks=0).
  if(EXISTS ${cartella}/ambiente)
    file(STRINGS ${cartella}/ambiente _a REGEX "^[^#]")
    list(APPEND _proprieta ENVIRONMENT_MODIFICATION "${_a}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cartella}/ambiente)
  endif()
  add_executable(${_nome} ${_src})
  target_include_directories(${_nome} PRIVATE ${VELANTO_RADICE}/tests)
  target_link_libraries(${_nome} PRIVATE ${_collega} GTest::gmock GTest::gtest_main velanto_opzioni)
  target_compile_definitions(${_nome} PRIVATE VELANTO_SORGENTI="${VELANTO_RADICE}")
  # Linked at a fixed address under AddressSanitizer: the undefined-behaviour
  # checks' static data then needs no load-time relocations (a third of each
  # executable's size). ThreadSanitizer keeps the default.
  if("address" IN_LIST VELANTO_SANITIZER)
    target_link_options(${_nome} PRIVATE -no-pie)
  endif()
  velanto_pch_prove(${_nome})
  if(VELANTO_UNITA_PROVE)
    set_target_properties(${_nome} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELANTO_UNITA_LOTTO})
    target_compile_options(${_nome} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # A folder's own leak suppressions replace the harness's weak default: alone.
    if(EXISTS ${cartella}/Soppressioni.cpp)
      set_source_files_properties(${cartella}/Soppressioni.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  # Unit and threaded tests: one process per folder. Starting a process of the
  # sanitized test trees costs about half a CPU-second (the shared libraries'
  # relocations and the sanitizers' start), which, paid once per test, was the
  # largest share of the unit pass. Tests of one folder must therefore leave the
  # process as they found it. Desktop tests keep one process per test.
  if(_etichetta STREQUAL "desktop")
    # Not cross-compiling: this is the one hook CTest gives to run each discovered test through a launcher.
    set_target_properties(${_nome} PROPERTIES CROSSCOMPILING_EMULATOR "${VELANTO_LANCIA_PROVA}")
    add_dependencies(${_nome} lancia_prova)
    gtest_discover_tests(${_nome}
      PROPERTIES ${_proprieta}
      DISCOVERY_TIMEOUT 60)
  else()
    add_test(NAME ${_nome} COMMAND ${_nome})
    set_tests_properties(${_nome} PROPERTIES ${_proprieta} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endfunction()

# Substitutes of platform layers and core protocols (tests/sostituti), shared by
# the tests and by the core's benchmarks; defined once by whichever comes first.
function(velanto_sostituti)
  if(TARGET velanto_sostituti)
    return()
  endif()
  find_package(GTest REQUIRED)
  set(_dir ${VELANTO_RADICE}/tests/sostituti)
  file(GLOB_RECURSE _sostituti CONFIGURE_DEPENDS ${_dir}/*.cpp)
  # Built where a test links it, the threaded-only tree included.
  if(_sostituti)
    add_library(velanto_sostituti STATIC EXCLUDE_FROM_ALL ${_sostituti})
    target_include_directories(velanto_sostituti PUBLIC ${VELANTO_RADICE}/tests ${VELANTO_RADICE})
    target_link_libraries(velanto_sostituti PUBLIC Fondamenta GTest::gmock PRIVATE velanto_opzioni)
    # No shared precompiled header: the tests' one is built for executables (-fPIE)
    # and GCC refuses it in this library's -fPIC code.
    if(EXISTS ${_dir}/collega)
      file(STRINGS ${_dir}/collega _c)
      target_link_libraries(velanto_sostituti PUBLIC ${_c})
    endif()
  else()
    add_library(velanto_sostituti INTERFACE)
    target_include_directories(velanto_sostituti INTERFACE ${VELANTO_RADICE}/tests ${VELANTO_RADICE})
  endif()
endfunction()

# The fake model hub (tests/Sonetrakit/FintoHub), shared by the speech package's
# test folders (listed in their "collega") and its download benchmark.
function(velanto_fintohub)
  if(TARGET velanto_fintohub)
    return()
  endif()
  find_package(OpenSSL REQUIRED)
  add_library(velanto_fintohub STATIC EXCLUDE_FROM_ALL ${VELANTO_RADICE}/tests/Sonetrakit/FintoHub/FintoHub.cpp)
  target_include_directories(velanto_fintohub PUBLIC ${VELANTO_RADICE}/tests ${VELANTO_RADICE})
  target_link_libraries(velanto_fintohub PUBLIC cpp-httplib OpenSSL::Crypto nlohmann_json::nlohmann_json
                        PRIVATE velanto_opzioni)
endfunction()
