# The resources a Windows program carries: the icon (tools/make_icon.py draws it at every size
# Windows asks for), version information from the project's version, and a manifest (Windows 10
# and 11, asInvoker, per-monitor DPI awareness, long paths). Nothing on other systems.
#   quillmarsh_windows_resources(TARGET FILE_DESCRIPTION)
function(quillmarsh_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(dir ${CMAKE_BINARY_DIR}/windows-resources)
  set(QM_ICON ${dir}/quillmarsh.ico)
  if(NOT TARGET quillmarsh_icon)
    add_custom_command(OUTPUT ${QM_ICON}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_icon.py --ico ${QM_ICON}
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon.py
      COMMENT "Drawing the program's icon")
    add_custom_target(quillmarsh_icon DEPENDS ${QM_ICON})
  endif()
  set(QM_NAME ${target})
  get_target_property(QM_FILE ${target} OUTPUT_NAME)
  if(NOT QM_FILE)
    set(QM_FILE ${target})
  endif()
  set(QM_FILE ${QM_FILE}.exe)
  set(QM_DESCRIPTION "${description}")
  set(QM_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${QM_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/resources.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${QM_ICON};${QM_MANIFEST}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  add_dependencies(${target} quillmarsh_icon)
endfunction()
