# Helpers shared by every component's CMakeLists.txt.

# ov_add_plugin(<Name> SOURCES <files...> [LIBS <targets...>])
# A brick plug-in: a shared module lib<Name>.so in the plug-in folder, exporting only CreateBrick.
# Every plug-in joins the target ovplugins, which programs and tests that load plug-ins through
# the brick loader depend on, so a new plug-in needs no list of names changed.
function(ov_add_plugin name)
    cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET ovplugins)
        add_custom_target(ovplugins)
    endif()
    add_library(${name} MODULE ${P_SOURCES})
    add_dependencies(ovplugins ${name})
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${OV_BRICK_DIR}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        BUILD_RPATH "$ORIGIN/..")
    if(NOT OSTROVID_SANITIZE)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# ov_plugin_core(<target>): a static library that holds a plug-in's classes, so that tests can
# link them directly; compiled with the same hidden visibility as the plug-in itself.
function(ov_plugin_core target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON)
endfunction()

# ov_add_program(<name> SOURCES <files...> [LIBS <targets...>])
function(ov_add_program name)
    cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${P_SOURCES})
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OV_BIN_DIR} BUILD_RPATH "$ORIGIN")
endfunction()

# ov_add_subfolders(): adds every direct sub-folder of the current folder that has a
# CMakeLists.txt, in name order. A new component or plug-in is picked up by its folder alone.
macro(ov_add_subfolders)
    file(GLOB _ov_sub_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT _ov_sub_lists)
    foreach(_ov_list IN LISTS _ov_sub_lists)
        get_filename_component(_ov_dir ${_ov_list} DIRECTORY)
        add_subdirectory(${_ov_dir})
    endforeach()
endmacro()
