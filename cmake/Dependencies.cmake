# The C and C++ libraries of the core, as targets quillmarsh::pcre2, quillmarsh::re2,
# quillmarsh::xlsxwriter, quillmarsh::curl, quillmarsh::sodium (libsodium) and quillmarsh::json
# (nlohmann/json, headers only). On Linux they are Debian's packages, found through
# pkg-config. For Windows they are static libraries cross-built from Debian's sources
# (scripts/windows-deps.sh) under CMAKE_PREFIX_PATH; their flags for static use are not in their
# .pc files, so they are set here, and zlib is named by its archive, since CMake's Windows
# platform would otherwise pick the DLL's import library.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
  find_package(CURL REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  find_package(nlohmann_json 3.11 REQUIRED CONFIG)
  add_library(quillmarsh::pcre2 ALIAS PkgConfig::PCRE2)
  add_library(quillmarsh::re2 ALIAS PkgConfig::RE2)
  add_library(quillmarsh::xlsxwriter ALIAS PkgConfig::XLSXWRITER)
  add_library(quillmarsh::curl ALIAS CURL::libcurl)
  add_library(quillmarsh::sodium ALIAS PkgConfig::SODIUM)
  add_library(quillmarsh::json ALIAS nlohmann_json::nlohmann_json)
  return()
endif()

function(quillmarsh_static_library target library header)
  find_library(${target}_LIBRARY NAMES ${library} REQUIRED)
  find_path(${target}_INCLUDE ${header} REQUIRED)
  add_library(quillmarsh::${target} STATIC IMPORTED GLOBAL)
  set_target_properties(quillmarsh::${target} PROPERTIES IMPORTED_LOCATION "${${target}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_INCLUDE}")
endfunction()

set(QUILLMARSH_ZLIB /usr/x86_64-w64-mingw32/lib/libz.a)
quillmarsh_static_library(pcre2 libpcre2-16.a pcre2.h)
set_target_properties(quillmarsh::pcre2 PROPERTIES INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)
quillmarsh_static_library(re2 libre2.a re2/re2.h)
quillmarsh_static_library(xlsxwriter libxlsxwriter.a xlsxwriter.h)
set_target_properties(quillmarsh::xlsxwriter PROPERTIES INTERFACE_LINK_LIBRARIES "${QUILLMARSH_ZLIB}")
quillmarsh_static_library(curl libcurl.a curl/curl.h)
set_target_properties(quillmarsh::curl PROPERTIES INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "${QUILLMARSH_ZLIB};ws2_32;crypt32;bcrypt;secur32;advapi32;iphlpapi")
# libsodium's headers mark its functions as imported from a DLL unless told it is linked
# statically; it draws random bytes through advapi32.
quillmarsh_static_library(sodium libsodium.a sodium.h)
set_target_properties(quillmarsh::sodium PROPERTIES INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES advapi32)
find_path(json_INCLUDE nlohmann/json.hpp REQUIRED)
add_library(quillmarsh::json INTERFACE IMPORTED GLOBAL)
set_target_properties(quillmarsh::json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${json_INCLUDE}")
