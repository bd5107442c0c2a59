# The Xojo plug-in package NSPasteboard.xojo_plugin: a zip archive of the
# folder tree the IDE reads (folder names are case-sensitive), holding the
# release library of every target, an empty Version.info and a help page that
# zqvhost makes from the classes this build's library registers, with the notes
# on each member that tools/help_notes writes from the class records. This
# native build supplies its own target's library; every other target's comes
# from its own preset's build under ZQV_PACKAGE_BUILDS: built (and tested)
# before this one, or by this one (ZQV_BUILD_TARGET_PLUGINS, as the `package`
# workflow does). Included by the presets that make the package (ZQV_PACKAGE),
# never by a target's own preset.
set(ZQV_PACKAGE_BUILDS "" CACHE PATH "Folder holding each target preset's build, for the package")
option(ZQV_BUILD_TARGET_PLUGINS "Build and test every other target's preset from this build, first"
       OFF)

set(ZQV_PACKAGE_FILE ${PROJECT_BINARY_DIR}/NSPasteboard.xojo_plugin)
# zqvhost's release archives, one a target, made by CPack from each target's
# own build and its install rules (component zqvhost), beside those builds:
# zqvhost-VERSION-SYSTEM-PROCESSOR.tar.gz, .zip for Windows.
set(ZQV_ARCHIVE_FOLDER ${ZQV_PACKAGE_BUILDS})
set(ZQV_ARCHIVE_ROWS "")
set(archive_files "")
set(package_folder ${PROJECT_BINARY_DIR}/package)
set(package_tree ${package_folder}/NSPasteboard)
set(help_folder "${package_tree}/IDE Resources/Help")
set(ZQV_HELP_NOTES ${PROJECT_BINARY_DIR}/help_notes.txt)

# A target's archive by its machine type (cmake/targets.cmake): the system and
# processor its name gives, the CPack generator, and the program's file name.
function(zqv_archive_of machine system processor generator program)
    string(REGEX MATCH "^(PE|ELF) (.*)$" matched "${machine}")
    set(names_i386 x86)
    set(names_x86-64 x86_64)
    set(names_ARM arm)
    set(names_AArch64 arm64)
    if(NOT matched OR NOT DEFINED names_${CMAKE_MATCH_2})
        message(FATAL_ERROR "No archive name for the machine type \"${machine}\"")
    endif()
    set(${processor} ${names_${CMAKE_MATCH_2}} PARENT_SCOPE)
    if(CMAKE_MATCH_1 STREQUAL "PE")
        set(${system} Windows PARENT_SCOPE)
        set(${generator} ZIP PARENT_SCOPE)
        set(${program} zqvhost.exe PARENT_SCOPE)
    else()
        set(${system} Linux PARENT_SCOPE)
        set(${generator} TGZ PARENT_SCOPE)
        set(${program} zqvhost PARENT_SCOPE)
    endif()
endfunction()

# The release archive of zqvhost from the build in BUILD (made of FILES there,
# or of the target zqvhost): CPack installs that build's component zqvhost
# into the archive's one folder.
function(zqv_archive build system processor generator files)
    set(name zqvhost-${PROJECT_VERSION}-${system}-${processor})
    set(extension tar.gz)
    if(generator STREQUAL "ZIP")
        set(extension zip)
    endif()
    # A folder of its own for each, so that archives are packed side by side.
    set(folder ${PROJECT_BINARY_DIR}/cpack/${name})
    set(config ${folder}.cmake)
    file(WRITE ${config}
         "set(CPACK_GENERATOR ${generator})\n"
         "set(CPACK_PACKAGE_NAME zqvhost)\n"
         "set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})\n"
         "set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"The Xojo plug-in author's headless test bench\")\n"
         "set(CPACK_PACKAGE_DESCRIPTION \"zqvhost hosts a Xojo plug-in library as the IDE does\")\n"
         "set(CPACK_CMAKE_GENERATOR \"${CMAKE_GENERATOR}\")\n"
         "set(CPACK_STRIP_FILES ON)\n"
         "set(CPACK_PACKAGE_FILE_NAME ${name})\n"
         "set(CPACK_INSTALL_CMAKE_PROJECTS \"${build};${PROJECT_NAME};zqvhost;/\")\n"
         "set(CPACK_PACKAGE_DIRECTORY \"${folder}\")\n"
         "set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)\n")
    set(archive ${ZQV_ARCHIVE_FOLDER}/${name}.${extension})
    add_custom_command(
        OUTPUT ${archive}
        COMMAND ${CMAKE_CPACK_COMMAND} --config ${config}
        COMMAND ${CMAKE_COMMAND} -E copy ${folder}/${name}.${extension} ${archive}
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/tools/zqvhost/README.md
        COMMENT "Packing ${name}.${extension}"
        VERBATIM)
    set(archive_files ${archive_files} ${archive} PARENT_SCOPE)
    set(ZQV_ARCHIVE_ROWS ${ZQV_ARCHIVE_ROWS} ${archive} ${build} PARENT_SCOPE)
endfunction()

# The targets' rows (cmake/targets.cmake); this build supplies the library of
# the row whose preset builds into this folder, each other row's comes from
# that preset's build.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
set(ZQV_PACKAGE_ROWS "")
set(ZQV_PACKAGE_PRESETS "")
set(ZQV_PACKAGE_LIBRARIES "")
set(package_built "")
set(package_missing "")
set(help_targets "")
set(rows ${ZQV_TARGETS})
while(rows)
    list(POP_FRONT rows folder preset file machine title)
    set(build "${ZQV_PACKAGE_BUILDS}/${preset}")
    set(library "${build}/${file}")
    zqv_archive_of("${machine}" archive_system archive_processor archive_generator program)
    # zqvhost and, on Linux, its manual page.
    set(zqvhost_files "${build}/${program}")
    if(archive_system STREQUAL "Linux")
        list(APPEND zqvhost_files "${build}/tools/zqvhost/zqvhost.1")
    endif()
    if("${build}" PATH_EQUAL "${PROJECT_BINARY_DIR}")
        set(library "$<TARGET_FILE:NSPasteboard>")
        set(zqvhost_files zqvhost)
    else()
        list(APPEND ZQV_PACKAGE_PRESETS ${preset})
        list(APPEND package_built "${library}" ${zqvhost_files})
        foreach(built "${library}" ${zqvhost_files})
            if(NOT EXISTS "${built}")
                list(APPEND package_missing "${built}")
            endif()
        endforeach()
    endif()
    zqv_archive(${build} ${archive_system} ${archive_processor} ${archive_generator}
                "${zqvhost_files}")
    list(APPEND ZQV_PACKAGE_ROWS "${folder}" "${library}" "${file}" "${machine}" "${title}")
    list(APPEND ZQV_PACKAGE_LIBRARIES "${library}")
    list(APPEND help_targets --help-target "${title}")
endwhile()
# The help page: its whole command but the output file, here alone (the
# package's test makes the page again with the same arguments).
set(ZQV_HELP_ARGUMENTS ${help_targets} --help-notes ${ZQV_HELP_NOTES} $<TARGET_FILE:NSPasteboard>)
if(NOT "$<TARGET_FILE:NSPasteboard>" IN_LIST ZQV_PACKAGE_LIBRARIES)
    message(FATAL_ERROR "No target's preset builds into ${PROJECT_BINARY_DIR}, the folder of "
                        "this build (ZQV_PACKAGE_BUILDS is \"${ZQV_PACKAGE_BUILDS}\").")
endif()

if(ZQV_BUILD_TARGET_PLUGINS)
    # Always run; each target's build itself knows what is out of date.
    set(build_commands "")
    foreach(preset IN LISTS ZQV_PACKAGE_PRESETS)
        list(APPEND build_commands COMMAND ${CMAKE_COMMAND} --preset ${preset}
             COMMAND ${CMAKE_COMMAND} --build --preset ${preset})
    endforeach()
    add_custom_target(target_plugins ${build_commands}
        BYPRODUCTS ${package_built}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Building the other targets' presets"
        USES_TERMINAL VERBATIM)
elseif(NOT ZQV_PACKAGE_BUILDS OR package_missing)
    list(JOIN package_missing ", " missing)
    message(FATAL_ERROR "The package needs every target's library, and there is none at "
                        "${missing} (ZQV_PACKAGE_BUILDS is \"${ZQV_PACKAGE_BUILDS}\"). Build "
                        "those presets first, or run `cmake --workflow --preset package`, which "
                        "builds them, then this build and the package.")
endif()

set(copy_commands "")
set(rows ${ZQV_PACKAGE_ROWS})
while(rows)
    list(POP_FRONT rows folder library file_name machine title)
    set(target_folder "${package_tree}/Build Resources/${folder}")
    list(APPEND copy_commands
         COMMAND ${CMAKE_COMMAND} -E make_directory "${target_folder}"
         COMMAND ${CMAKE_COMMAND} -E copy "${library}" "${target_folder}/${file_name}")
endwhile()
file(MAKE_DIRECTORY ${package_folder})
add_custom_command(
    OUTPUT ${ZQV_HELP_NOTES}
    COMMAND zqv_help_notes ${ZQV_HELP_NOTES}
    DEPENDS zqv_help_notes
    COMMENT "Writing the help page's notes"
    VERBATIM)
add_custom_command(
    OUTPUT ${ZQV_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_tree} ${ZQV_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${help_folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${package_tree}/Version.info
    ${copy_commands}
    COMMAND zqvhost --help-html ${help_folder}/index.html ${ZQV_HELP_ARGUMENTS}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${ZQV_PACKAGE_FILE} --format=zip
            "--mtime=2000-01-01 00:00:00 UTC" NSPasteboard
    WORKING_DIRECTORY ${package_folder}
    DEPENDS NSPasteboard zqvhost ${ZQV_HELP_NOTES} ${ZQV_PACKAGE_LIBRARIES}
    COMMENT "Packaging NSPasteboard.xojo_plugin"
    VERBATIM)
add_custom_target(package ALL DEPENDS ${ZQV_PACKAGE_FILE} ${archive_files})
if(ZQV_BUILD_TARGET_PLUGINS)
    add_dependencies(package target_plugins)
endif()
