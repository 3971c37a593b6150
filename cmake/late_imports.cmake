# Import libraries whose DLL is loaded at the first call of one of its
# functions instead of when the program starts. Under Wine every DLL loaded
# at start costs its own set-up (shell32, ole32 and comdlg32 bring more DLLs
# with them); a second start that only hands a file to the running program,
# and the main window before it is shown, need none of these.
#
#   vexillor_late_import(NAME DLL FUNCTION@ARGBYTES ...)
#
# makes the imported library NAME_late over the listed functions (the
# argument bytes are the 32-bit stdcall decoration; 64-bit names carry none).
# The library is made by dlltool when CMake configures; mingw-w64's delayimp
# supplies the loader that binds each function on its first call.
function(vexillor_late_import name dll)
  set(dir ${CMAKE_BINARY_DIR}/late-imports)
  file(MAKE_DIRECTORY ${dir})
  set(def "LIBRARY ${dll}\nEXPORTS\n")
  foreach(function ${ARGN})
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      string(REGEX REPLACE "@[0-9]+$" "" function "${function}")
    endif()
    string(APPEND def "${function}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/${name}.def CONTENT "${def}" @ONLY)
  set(library ${dir}/lib${name}_late.a)
  set(kill)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(kill --kill-at)  # the DLL exports the undecorated names
  endif()
  execute_process(
    COMMAND ${CMAKE_DLLTOOL} --input-def ${dir}/${name}.def --dllname ${dll} --output-delaylib ${library} ${kill}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dlltool could not make the late import library of ${dll}: ${errors}")
  endif()
  add_library(${name}_late STATIC IMPORTED GLOBAL)
  set_target_properties(${name}_late PROPERTIES IMPORTED_LOCATION ${library} INTERFACE_LINK_LIBRARIES delayimp)
endfunction()

vexillor_late_import(comdlg32 comdlg32.dll GetOpenFileNameA@4 GetSaveFileNameA@4)
vexillor_late_import(ole32 ole32.dll CoCreateInstance@20 CoInitialize@4 CoTaskMemFree@4 CoUninitialize@0)
vexillor_late_import(shell32 shell32.dll DragFinish@4 DragQueryFileA@16 SHGetPathFromIDListA@8
                     SHGetSpecialFolderLocation@12 ShellExecuteA@24)
