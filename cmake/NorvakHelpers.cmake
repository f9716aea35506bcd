# norvak_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=VALUE...>] [BOTH_TZ] [QT | DISPLAY])
# One CTest entry per test binary. Engine tests run under a non-Chinese zone by default, since every
# moment must be computed in UTC+8 whatever the machine's zone; BOTH_TZ adds a second run in Shanghai.
# QT tests run on the offscreen platform; DISPLAY tests with the xcb platform, labelled `display`, each
# CTest entry on a virtual X server of its own (cmake/own-x-server.sh; without Xvfb on the display they are
# given, and skipped where there is none).
# SHARDS <n> splits the program's tests into n CTest entries that can run side by side, each told its
# part through GTEST_SHARD_INDEX.
# An entry's TIMEOUT only stops a hung one: a busy machine takes many times longer than a quiet one over
# every entry, and a correct build must not fail for that.
set(NORVAK_OWN_X_SERVER ${CMAKE_CURRENT_LIST_DIR}/own-x-server.sh)
set(NORVAK_TEST_TIMEOUT 3000)
function(norvak_add_test name)
  if(NOT NORVAK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "BOTH_TZ;QT;DISPLAY" "SHARDS" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(env TZ=America/New_York ${T_ENV})
  if(T_QT)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  if(T_DISPLAY)
    list(APPEND env QT_QPA_PLATFORM=xcb)
    if(NOT T_SHARDS)
      set(T_SHARDS 1)
    endif()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND bash ${NORVAK_OWN_X_SERVER} $<TARGET_FILE:${name}>)
      set_tests_properties(${name}_${i} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}"
        TIMEOUT ${NORVAK_TEST_TIMEOUT} LABELS display SKIP_RETURN_CODE 77)
    endforeach()
    return()
  endif()
  if(T_SHARDS)
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND ${name})
      set_tests_properties(${name}_${i} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}" TIMEOUT ${NORVAK_TEST_TIMEOUT})
    endforeach()
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${NORVAK_TEST_TIMEOUT})
  if(T_BOTH_TZ)
    add_test(NAME ${name}_shanghai COMMAND ${name})
    set(env2 TZ=Asia/Shanghai ${T_ENV})
    if(T_QT)
      list(APPEND env2 QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name}_shanghai PROPERTIES ENVIRONMENT "${env2}" TIMEOUT ${NORVAK_TEST_TIMEOUT})
  endif()
endfunction()

# norvak_embed(<target> <symbol> <file>)
# Compiles a UTF-8 data file into <target> as `std::string_view <symbol>()` in namespace norvak::data,
# declared in the generated header <symbol>.h. The file is re-embedded whenever it changes.
function(norvak_embed target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(out ${outdir}/${symbol}.cpp)
  file(MAKE_DIRECTORY ${outdir})
  file(WRITE ${outdir}/${symbol}.h.tmp
    "#pragma once\n#include <string_view>\nnamespace norvak::data { std::string_view ${symbol}(); }\n")
  configure_file(${outdir}/${symbol}.h.tmp ${outdir}/${symbol}.h COPYONLY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${NORVAK_EMBED_SCRIPT}
    DEPENDS ${abs} ${NORVAK_EMBED_SCRIPT}
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PUBLIC ${outdir})
endfunction()
set(NORVAK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake CACHE INTERNAL "")

# norvak_app_module(<target> REGISTER <function>)
# Announces a UI module's static library to the shared library `App` (built by app/, which the root
# list adds after every UI module). `App` links <target> and calls `void norvak::<function>(AppContext&)`
# from `appMain` before the root view starts.
function(norvak_app_module target)
  cmake_parse_arguments(M "" "REGISTER" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY NORVAK_APP_MODULE_LIBS ${target})
  if(M_REGISTER)
    set_property(GLOBAL APPEND PROPERTY NORVAK_APP_MODULE_REGISTRARS ${M_REGISTER})
  endif()
endfunction()

# norvak_write_module_registrations(<file> <function>)
# Writes the C++ source <file> defining `void norvak::<function>(AppContext&)`, which calls the
# registration function of every UI module announced so far, in the order announced. The file is
# rewritten only when its text changes.
function(norvak_write_module_registrations file fn)
  get_property(registrars GLOBAL PROPERTY NORVAK_APP_MODULE_REGISTRARS)
  set(decls "")
  set(calls "")
  foreach(r IN LISTS registrars)
    string(APPEND decls "void ${r}(AppContext& context);\n")
    string(APPEND calls "    ${r}(context);\n")
  endforeach()
  file(WRITE ${file}.tmp
"// Generated from the norvak_app_module() announcements.\n"
"#include \"shell/AppContext.h\"\n\n"
"namespace norvak {\n${decls}\n"
"void ${fn}(AppContext& context) {\n${calls}    (void)context;\n}\n"
"}  // namespace norvak\n")
  configure_file(${file}.tmp ${file} COPYONLY)
endfunction()
