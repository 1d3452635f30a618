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

# lumi_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [LOCKS name...])
# One GoogleTest program; every test runs under the offscreen Qt platform.
# LOCKS: ctest resource locks, for programs that must not run alongside each
# other (e.g. "updater-processes" for anything that starts or kills OVUpdater.exe).
function(lumi_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} lumi_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300
               RESOURCE_LOCK "${T_LOCKS}")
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
