# The Debian package of both programs, made by CPack (scripts/package):
# their manual pages, the desktop entry and MIME type, the icon in the
# hicolor theme, and bash completion for logivorn-cli. Dependencies come from
# the binaries themselves (dpkg-shlibdeps).
include(GNUInstallDirs)

set(packaging ${PROJECT_SOURCE_DIR}/packaging/debian)
set(compressed ${PROJECT_BINARY_DIR}/compressed)
set(compressed_files)
# Manual pages and the changelog go in gzipped, without timestamps.
foreach(source docs/man/logivorn-cli.1 docs/man/LogiVorn.1 packaging/debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${compressed}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed}/${name}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed_files ${compressed}/${name}.gz)
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${compressed_files})

install(FILES ${compressed}/logivorn-cli.1.gz ${compressed}/LogiVorn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${compressed}/changelog.gz ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/logivorn)
install(FILES ${PROJECT_SOURCE_DIR}/app/resources/logivorn-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME logivorn-cli)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icons/${size}x${size}/logivorn.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME logivorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "LogiVorn developers <support@logivorn.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://logivorn.invalid/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decoder of protected Vorn logs (.zqs)")
set(CPACK_PACKAGE_DESCRIPTION
  "LogiVorn deciphers the first line of a protected log (.zqs) with its\n"
  "built-in passphrase, checks its MD5 digest and writes the text, as UTF-8\n"
  "with a byte-order mark, to the .txt file beside the log. It never writes\n"
  "over an existing file until the new text is complete and verified.\n"
  "\n"
  "The package has the one-button LogiVorn window (Polish, Qt 6), which file\n"
  "managers offer for *.zqs logs, and logivorn-cli for batch work.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
include(CPack)
