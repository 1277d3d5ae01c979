# The Windows build's libraries under the target names the Linux build gets
# from find_package: SQLite, pugixml and utf8proc compiled from their Debian
# sources, the header-only ones from build-win/deps/include, and the Windows
# system libraries that take the place of libcurl, OpenSSL and libsecret.
enable_language(C)

if(NOT QUELLMAR_WINDOWS_DEPS)
  set(QUELLMAR_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/build-win/deps" CACHE PATH "Libraries of the Windows build")
endif()
set(QW_DEPS "${QUELLMAR_WINDOWS_DEPS}")
foreach(required sqlite/sqlite3.c pugixml/src/pugixml.cpp utf8proc/utf8proc.c include/boost include/nlohmann include/CLI include/fmt)
  if(NOT EXISTS "${QW_DEPS}/${required}")
    message(FATAL_ERROR "${QW_DEPS}/${required} fehlt: bitte zuerst scripts/install-windows-deps.sh ausführen.")
  endif()
endforeach()

# Windows 10 API level; min/max macros would break std::min and std::max.
set(QUELLMAR_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX)

# Third-party code compiles without our warning flags.
add_library(quellmar_sqlite3 STATIC "${QW_DEPS}/sqlite/sqlite3.c")
target_include_directories(quellmar_sqlite3 SYSTEM PUBLIC "${QW_DEPS}/sqlite")
target_compile_definitions(quellmar_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
target_compile_options(quellmar_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS quellmar_sqlite3)

add_library(quellmar_pugixml STATIC "${QW_DEPS}/pugixml/src/pugixml.cpp")
target_include_directories(quellmar_pugixml SYSTEM PUBLIC "${QW_DEPS}/pugixml/src")
target_compile_options(quellmar_pugixml PRIVATE -w)
add_library(pugixml::pugixml ALIAS quellmar_pugixml)

add_library(quellmar_utf8proc STATIC "${QW_DEPS}/utf8proc/utf8proc.c")
target_include_directories(quellmar_utf8proc SYSTEM PUBLIC "${QW_DEPS}/utf8proc")
target_compile_definitions(quellmar_utf8proc PUBLIC UTF8PROC_STATIC)
target_compile_options(quellmar_utf8proc PRIVATE -w)
add_library(PkgConfig::UTF8PROC ALIAS quellmar_utf8proc)

foreach(name Boost::headers nlohmann_json::nlohmann_json CLI11::CLI11 fmt::fmt)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${QW_DEPS}/include")
endforeach()
set_property(TARGET fmt::fmt APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
set_property(TARGET Boost::headers APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 mswsock)

find_package(Threads REQUIRED)

# Everything quellmar_lib needs on Windows in one name.
add_library(quellmar_windows_dependencies INTERFACE)
target_compile_definitions(quellmar_windows_dependencies INTERFACE ${QUELLMAR_WINDOWS_DEFINITIONS})
target_link_libraries(quellmar_windows_dependencies INTERFACE
  Boost::headers SQLite::SQLite3 nlohmann_json::nlohmann_json pugixml::pugixml CLI11::CLI11 fmt::fmt
  PkgConfig::UTF8PROC Threads::Threads
  winhttp bcrypt crypt32 advapi32 ole32 shell32 secur32 ws2_32 mswsock)

# GoogleTest, built by the cross compiler from its copied sources.
if(QUELLMAR_TESTS AND EXISTS "${QW_DEPS}/googletest/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory("${QW_DEPS}/googletest" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  foreach(name gtest gmock gtest_main gmock_main)
    target_compile_options(${name} PRIVATE -w)
    if(NOT TARGET GTest::${name})
      add_library(GTest::${name} ALIAS ${name})
    endif()
  endforeach()
endif()
