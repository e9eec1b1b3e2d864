# Helpers for the viewer's test programs, used by the test programs of several viewer folders.

# The simulated driver libraries are loaded by name, as the viewer loads them: copied next to
# the test program, where the binding looks first.
function(viewer_copy_sensor_libraries target)
  if(TARGET ${target})
    qpx_use_sensor_libraries(${target})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
        $<TARGET_FILE:tvqpxz> $<TARGET_FILE:QPXControl2> $<TARGET_FILE:qpxsensorsim> $<TARGET_FILE_DIR:${target}>)
  endif()
endfunction()

# The windows' test fixtures, also used by the tests of the folders above.
function(windows_test_fixtures target)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/viewer/windows/tests
                                                 ${PROJECT_SOURCE_DIR}/viewer/driver/tests)
    viewer_copy_sensor_libraries(${target})
  endif()
endfunction()
