# add_subdirectory for every direct child folder of DIR that has a CMakeLists.txt.
function(lumi_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lumi_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [LOCKS name...] [LABELS name...] [OWN_PIDS]
#               [UNPRIVILEGED Suite.Case...])
# One GoogleTest program; every test runs under the offscreen Qt platform.
# LOCKS: ctest resource locks, for programs that must not run alongside each
# other (e.g. "updater-processes" for anything that starts or kills OVUpdater.exe).
# OWN_PIDS: the program runs in its own PID namespace (tests/support/own-pids.sh),
# for programs that end Lumidesk, which ends every OVUpdater.exe of the user.
# UNPRIVILEGED: these test cases run as an unprivileged user also when ctest runs
# as root (tests/support/unprivileged.sh), for checks root would pass by; a case
# that is skipped or not found there fails.
# LABELS: ctest labels; each label L also gets a target tests_L that builds every
# program carrying it ("threads" marks the programs the ThreadSanitizer run takes).
function(lumi_add_test name)
  cmake_parse_arguments(T "OWN_PIDS" "" "SOURCES;LIBS;LOCKS;LABELS;UNPRIVILEGED" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_OWN_PIDS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/own-pids.sh)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} lumi_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # An empty value would vanish from the flattened list and shift the pairs.
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  set(filter)
  if(T_UNPRIVILEGED)
    set(emulator)
    if(T_OWN_PIDS)
      set(emulator ${CMAKE_SOURCE_DIR}/tests/support/own-pids.sh)
    endif()
    foreach(case ${T_UNPRIVILEGED})
      add_test(NAME ${case} COMMAND ${emulator} ${CMAKE_SOURCE_DIR}/tests/support/unprivileged.sh
               $<TARGET_FILE:${name}> --gtest_filter=${case})
      set_tests_properties(${case} PROPERTIES ${props}
        FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\];\\[==========\\] 0 tests")
    endforeach()
    list(JOIN T_UNPRIVILEGED ":" cases)
    set(filter TEST_FILTER "-${cases}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${filter}
    PROPERTIES ${props})
  foreach(label ${T_LABELS})
    if(NOT TARGET tests_${label})
      add_custom_target(tests_${label})
    endif()
    add_dependencies(tests_${label} ${name})
  endforeach()
endfunction()

# lumi_add_fuzz(NAME SOURCES a.cpp LIBS x y CORPUS folder [MAX_LEN bytes])
# A libFuzzer entry point (LLVMFuzzerTestOneInput) with its seed corpus. In a
# LUMIDESK_FUZZ build (clang) it becomes the fuzzer fuzz/NAME, built by the
# target fuzz_targets and listed in fuzz/targets.txt, from which scripts/test.sh
# runs every fuzzer for a bounded time. In every other build the same entry
# point runs over the corpus as the test program NAME_seeds_test (do not add
# one by hand). MAX_LEN: the longest input the fuzzer makes, for targets
# whose costly paths need more bytes than libFuzzer's default 4 KB.
function(lumi_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "lumi_add_fuzz(${name}): no corpus folder ${corpus}")
  endif()
  if(LUMIDESK_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_targets ${name})
    set_property(GLOBAL APPEND PROPERTY LUMI_FUZZ_LIST "$<TARGET_FILE:${name}>\t${corpus}\t${F_MAX_LEN}\n")
  elseif(LUMIDESK_TESTS)
    # ini_fuzz -> IniFuzzSeeds
    string(REPLACE "_" ";" words ${name})
    set(suite "")
    foreach(w ${words})
      string(SUBSTRING ${w} 0 1 first)
      string(SUBSTRING ${w} 1 -1 rest)
      string(TOUPPER ${first} first)
      string(APPEND suite ${first}${rest})
    endforeach()
    lumi_add_test(${name}_seeds_test SOURCES ${CMAKE_SOURCE_DIR}/tests/support/FuzzSeedTest.cpp ${F_SOURCES}
                  LIBS ${F_LIBS})
    target_compile_definitions(${name}_seeds_test PRIVATE FUZZ_SUITE=${suite}Seeds FUZZ_CORPUS_DIR="${corpus}")
  endif()
endfunction()

# Writes fuzz/targets.txt: one line per fuzzer, its program, its corpus
# folder and its longest input (empty: libFuzzer's default) separated by tabs. Called once, after every folder is added.
function(lumi_write_fuzz_list)
  get_property(lines GLOBAL PROPERTY LUMI_FUZZ_LIST)
  string(REPLACE ";" "" lines "${lines}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets.txt CONTENT "${lines}")
endfunction()

# lumi_add_bench(NAME SOURCES a.cpp LIBS x y)
function(lumi_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# lumi_folder_library(TARGET [EXCLUDE file...] [LINK target...])
# A static library of every .cpp/.h in the current folder. Link targets that
# do not exist (yet) are skipped, so folders can grow independently.
function(lumi_folder_library target)
  cmake_parse_arguments(L "" "" "EXCLUDE;LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex ${L_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${target} STATIC ${srcs})
  foreach(lib ${L_LINK})
    if(TARGET ${lib} OR lib MATCHES "::")
      target_link_libraries(${target} PUBLIC ${lib})
    endif()
  endforeach()
endfunction()
