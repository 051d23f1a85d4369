# pane_library(NAME DEPS...): a static library of every .cpp in the calling folder
# (recursively), or an interface library for a folder of headers; headers are included as "folder/Header.h" from src/.
function(pane_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder of headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# pane_tests(FOLDER DEPS...): one test program of every .cpp in tests/FOLDER, part of unit_tests
# (and of threaded_tests when FOLDER is in pane_threaded_tests).
function(pane_tests folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" target "tests_${folder}")
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN} pane_testsupport GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    PANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PANE_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  set(labels "")
  if(folder IN_LIST pane_threaded_tests)
    set(labels LABELS threaded)
    add_dependencies(threaded_tests ${target})
  endif()
  # Tests that start a real directory server (slapd).
  if(folder IN_LIST pane_ldap_tests)
    set(labels LABELS ldap)
  endif()
  # Tests that start a real DNS service discovery daemon (avahi-daemon in a namespace).
  if(folder IN_LIST pane_dnssd_tests)
    set(labels LABELS dnssd)
  endif()
  add_dependencies(unit_tests ${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ${labels})
endfunction()
