# Installs BUILD_DIR under PREFIX and checks that every installed file a host
# needs is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()
set(expected
  bin/veskhelper bin/veskd bin/dreltd bin/vesk_esxcli
  lib/cim/libVRQCorvelProvider.so lib/cim/libVRQBaseServerProvider.so lib/cim/libVRQMPLiteProvider.so
  share/cim/VRQCorvel/VRQCorvel.mof share/cim/VRQCorvel/VRQCorvelViews.mof share/cim/VRQCorvel/VRQCorvel.reg
  share/cim/VRQBaseServer/VRQBaseServer.mof share/cim/VRQBaseServer/VRQBaseServer.reg
  share/cim/VRQMPLite/VRQMPLite.mof share/cim/VRQMPLite/VRQMPLite.reg)
set(missing "")
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    list(APPEND missing ${f})
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
