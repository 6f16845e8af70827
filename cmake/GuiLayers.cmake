# The GUI folders as layers. Each folder names the folders it uses; its target links exactly their targets, and the
# layering test (tests/layers) checks that the folder's includes name exactly those folders, none that is not
# declared and none that closes a circle. A new folder joins by calling varnix_gui_folder() in its CMakeLists.txt.

# The target of a folder: core is varnix_core, mainwindow (the top, every window) varnix_gui, any other
# varnix_<folder>.
function(varnix_folder_target folder out)
    if(folder STREQUAL "core")
        set(${out} varnix_core PARENT_SCOPE)
    elseif(folder STREQUAL "mainwindow")
        set(${out} varnix_gui PARENT_SCOPE)
    else()
        set(${out} varnix_${folder} PARENT_SCOPE)
    endif()
endfunction()

# Records that `folder` uses the folders after USES (its own files are always allowed).
function(varnix_declare_layer folder)
    cmake_parse_arguments(L "" "" "USES" ${ARGN})
    string(REPLACE ";" "," uses "${L_USES}")
    set_property(GLOBAL APPEND PROPERTY VARNIX_GUI_LAYERS "${folder}:${uses}")
endfunction()

# The targets of the used folders, for a target_link_libraries() line.
function(varnix_layer_targets out)
    set(targets)
    foreach(use ${ARGN})
        varnix_folder_target(${use} t)
        list(APPEND targets ${t})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The library of the calling folder: every .cpp, .h and .qrc directly in it, linked to the libraries of the folders
# it USES and to Qt's widgets.
#   varnix_gui_folder(USES core widgets ...)
function(varnix_gui_folder)
    cmake_parse_arguments(F "" "" "USES" ${ARGN})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    varnix_folder_target(${folder} target)
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    set(CMAKE_AUTORCC ON)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    varnix_layer_targets(libs ${F_USES})
    target_link_libraries(${target} PUBLIC ${libs} Qt5::Gui Qt5::Widgets)
    varnix_declare_layer(${folder} USES ${F_USES})
endfunction()
