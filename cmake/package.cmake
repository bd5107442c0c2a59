# The Xojo plug-in package NSPasteboard.xojo_plugin: a zip archive of the
# folder tree the IDE reads (folder names are case-sensitive), holding both
# release libraries and a help page that zqvhost makes from the classes the
# Linux library registers. The Windows library comes from the Windows build,
# which is built first.
set(ZQV_WINDOWS_PLUGIN_FILE "" CACHE FILEPATH "NSPasteboard.dll of the Windows build, for the package")

set(ZQV_PACKAGE_FILE ${PROJECT_BINARY_DIR}/NSPasteboard.xojo_plugin)
set(package_folder ${PROJECT_BINARY_DIR}/package)
set(package_tree ${package_folder}/NSPasteboard)
set(windows_folder "${package_tree}/Build Resources/Windows x86-64")
set(linux_folder "${package_tree}/Build Resources/Linux x86-64")
set(help_folder "${package_tree}/IDE Resources/Help")

if(ZQV_WINDOWS_PLUGIN_FILE AND EXISTS "${ZQV_WINDOWS_PLUGIN_FILE}")
    file(MAKE_DIRECTORY ${package_folder})
    add_custom_command(
        OUTPUT ${ZQV_PACKAGE_FILE}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_tree} ${ZQV_PACKAGE_FILE}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_folder} ${linux_folder} ${help_folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${ZQV_WINDOWS_PLUGIN_FILE} ${windows_folder}/NSPasteboard.dll
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:NSPasteboard> ${linux_folder}/libNSPasteboard.so
        COMMAND zqvhost --help-html ${help_folder}/index.html $<TARGET_FILE:NSPasteboard>
        COMMAND ${CMAKE_COMMAND} -E tar cf ${ZQV_PACKAGE_FILE} --format=zip
                "--mtime=2000-01-01 00:00:00 UTC" NSPasteboard
        WORKING_DIRECTORY ${package_folder}
        DEPENDS NSPasteboard zqvhost ${ZQV_WINDOWS_PLUGIN_FILE}
        COMMENT "Packaging NSPasteboard.xojo_plugin"
        VERBATIM)
    add_custom_target(package ALL DEPENDS ${ZQV_PACKAGE_FILE})
    set(ZQV_PACKAGE ON)
else()
    add_custom_target(package
        COMMAND ${CMAKE_COMMAND} -E echo
                "package: no Windows build at \"${ZQV_WINDOWS_PLUGIN_FILE}\"; build the windows preset, then configure this build again"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
    set(ZQV_PACKAGE OFF)
endif()
