# The tests of the Windows build. Each folder's program holds the folder's Win32Test.cpp files,
# which test the Windows platform's own code, and the portable tests named here; the folders'
# other tests need a pseudo-terminal, the simulated board or POSIX tools (srec_cat, a shell).
set(TARNWIK_PORTABLE_TESTS
  link/PortNamesTest.cpp
  cli/CliTextsTest.cpp
  buffer/HexFileTest.cpp
  buffer/DataGridTest.cpp
  cli/BoardNamesTest.cpp
)

function(tarnwik_windows_gtest name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*Win32Test.cpp)
  foreach(test IN LISTS TARNWIK_PORTABLE_TESTS)
    if(test MATCHES "^${folder}/")
      list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${test})
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common)
  target_compile_definitions(${name} PRIVATE TARNWIK_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${folder}." PROPERTIES LABELS "${folder};windows")
endfunction()

tarnwik_windows_gtest(link_tests link tarnwik_link)
tarnwik_windows_gtest(buffer_tests buffer tarnwik_buffer)
tarnwik_windows_gtest(cli_tests cli tarnwik_cli_platform tarnwik_cli_texts tarnwik_cli_boards)

# The window's tests: the real window in the test's own process, with its resources and
# manifest. They need a display (wine draws the window on X) and, for some, the simulated board:
# tests/win/window-tests runs them under Xvfb with a board on a mapped COM port, outside ctest.
if(TARGET tarnwik_win)
  file(GLOB window_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win/*.cpp)
  add_executable(tarnwik-win-tests ${window_sources} ${TARNWIK_WIN_RESOURCES})
  target_link_libraries(tarnwik-win-tests PRIVATE tarnwik_win GTest::gtest version ws2_32)
  target_include_directories(tarnwik-win-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/win ${CMAKE_CURRENT_SOURCE_DIR}/common)
  target_link_options(tarnwik-win-tests PRIVATE -mwindows -mconsole)
endif()
