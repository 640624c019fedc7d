# What `cmake --install` puts where, and the Debian packages CPack makes of it: the game
# (component "game"), the backend as a service (component "server") and the game's web page
# (component "web", from the web preset's build, which a desktop tree cannot make itself).
include(GNUInstallDirs)

set(BONGARO_APP_ID "org.bongaro.Bongaro")
set(BONGARO_HOMEPAGE_URL "https://bongaro.example/" CACHE STRING "Project homepage (AppStream, packages)")
set(BONGARO_SCREENSHOT_URL "https://bongaro.example/screenshot.png" CACHE STRING "Screenshot address for AppStream")
set(gen ${CMAKE_BINARY_DIR}/install-data)

install(TARGETS bongaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(TARGETS bongaro-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)

# The icon, drawn by the game from its gorilla model at the sizes desktops look for.
set(icon_sizes 16 22 24 32 48 64 128 256 512)
set(icon_files)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_files ${gen}/icons/hicolor/${size}x${size}/apps/${BONGARO_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND bongaro-icon ${gen}/icons/hicolor ${BONGARO_APP_ID} ${icon_sizes}
  DEPENDS bongaro-icon
  COMMENT "Drawing the application icon")

# Manual pages from the programs' own --help, so they cannot drift apart.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
function(bongaro_man target section)
  set(page ${gen}/man/${target}.${section})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/man
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=${section} --version-string=${PROJECT_VERSION}
            --include=${PROJECT_SOURCE_DIR}/packaging/man/${target}.h2m --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/packaging/man/${target}.h2m
    COMMENT "Manual page of ${target}")
  set(bongaro_man_${target} ${page}.gz PARENT_SCOPE)
endfunction()
bongaro_man(bongaro 6)
bongaro_man(bongaro-server 8)

add_custom_command(OUTPUT ${gen}/changelog.gz
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${gen}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(install_data ALL DEPENDS ${icon_files} ${bongaro_man_bongaro} ${bongaro_man_bongaro-server}
                                           ${gen}/changelog.gz)

configure_file(${PROJECT_SOURCE_DIR}/packaging/${BONGARO_APP_ID}.metainfo.xml ${gen}/${BONGARO_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/bongaro-server.service ${gen}/bongaro-server.service @ONLY)

install(DIRECTORY ${gen}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game)
install(FILES packaging/${BONGARO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${gen}/${BONGARO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${bongaro_man_bongaro} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${bongaro_man_bongaro-server} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
# Debian keeps units in /lib/systemd/system; a prefix install keeps them under the prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(BONGARO_UNIT_DIR /lib/systemd/system)
else()
  set(BONGARO_UNIT_DIR ${CMAKE_INSTALL_LIBDIR}/systemd/system)
endif()
install(FILES ${gen}/bongaro-server.service DESTINATION ${BONGARO_UNIT_DIR} COMPONENT server)
foreach(pair "game;bongaro" "server;bongaro-server")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES packaging/copyright ${gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endforeach()
install(FILES docs/server.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bongaro-server COMPONENT server)

# The web page, in the folder the server serves at /play/ by default. It is the web preset's
# build (emscripten); where that is missing the package is left out (cmake/cpack_components.cmake).
# env.js is never packaged: the server writes its own keys into it.
set(BONGARO_WEB_PLAY ${PROJECT_SOURCE_DIR}/build/web/play CACHE PATH "The built web game (the web preset's play/)")
set(BONGARO_WEB_PAGE_FILES index.html index.js index.wasm index.data)
set(web_page_paths ${BONGARO_WEB_PAGE_FILES})
list(TRANSFORM web_page_paths PREPEND ${BONGARO_WEB_PLAY}/)
install(FILES ${web_page_paths} DESTINATION ${CMAKE_INSTALL_DATADIR}/bongaro-web COMPONENT web OPTIONAL)
# The page has the libraries it was linked with and the Japanese font inside: their notices and
# licences go with it, as Debian ships them (the web build takes the same Debian sources).
set(web_bundled_packages fonts-ipaexfont-gothic libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfreetype6 libsqlite3-0 libssl3
    libfmt9 libspdlog1.10 nlohmann-json3-dev libstb0 emscripten)
set(web_bundled_what "IPAex Gothic, the Japanese font (index.data)" "SDL2 (index.wasm, index.js)"
    "SDL2_ttf (index.wasm)" "FreeType, under the FreeType License (index.wasm)" "SQLite (index.wasm)"
    "OpenSSL's libcrypto (index.wasm)" "fmt (index.wasm)" "spdlog (index.wasm)"
    "JSON for Modern C++ (index.wasm)" "stb (index.wasm)"
    "emscripten's C and C++ libraries and JavaScript runtime (index.wasm, index.js)")
set(web_copyright "bongaro-web: the bongaro festival game's web page.\n\n")
string(APPEND web_copyright "The game's own code: see the section \"bongaro\" below. The page also contains the\n"
                            "following, each under its own licence, whose Debian copyright file follows:\n\n")
set(web_copyright_sections "")
set(BONGARO_WEB_COPYRIGHT_MISSING "")
foreach(pkg what IN ZIP_LISTS web_bundled_packages web_bundled_what)
  string(APPEND web_copyright "  - ${what}: Debian package ${pkg}\n")
  set(file /usr/share/doc/${pkg}/copyright)
  if(EXISTS ${file})
    file(READ ${file} text)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    string(APPEND web_copyright_sections "\n==== ${pkg} (/usr/share/doc/${pkg}/copyright) ====\n\n${text}")
  else()
    list(APPEND BONGARO_WEB_COPYRIGHT_MISSING ${file})
  endif()
endforeach()
file(READ ${PROJECT_SOURCE_DIR}/packaging/copyright own_copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/copyright)
file(WRITE ${gen}/web/copyright "${web_copyright}\n==== bongaro ====\n\n${own_copyright}${web_copyright_sections}")
install(FILES README.md docs/web.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bongaro-web COMPONENT web)
install(FILES ${gen}/web/copyright ${gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bongaro-web COMPONENT web)

# Debian packages: scripts/package builds them.
set(CPACK_GENERATOR DEB)
# The package holds what this tree installs, where it installs it (scripts/package configures /usr).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_NAME bongaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The bongaro developers")
set(CPACK_PACKAGE_CONTACT "The bongaro developers <developers@bongaro.example>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server web)
# Decided when cpack runs, since the web page may be built after this tree was configured.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_components.cmake.in ${CMAKE_BINARY_DIR}/cpack_components.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_components.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BONGARO_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME bongaro)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The Japanese labels need a font with kana and kanji; the game finds it through fontconfig.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-ipaexfont-gothic")
# CPack indents the lines after the first (the summary) itself.
set(CPACK_COMPONENT_GAME_DESCRIPTION "festival game of a chest-beating gorilla troop
A gorilla and its troop beat their chests to your taps on fifteen pads
tuned to a two-octave major scale; every beat is a point for today's
festival, ranked online against every other player. The game starts its
own backend when none is configured, so it also plays offline.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME bongaro-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "backend of the bongaro festival game
Serves the game's REST data store over HTTPS: the players' festival
records and rankings and the version file the game checks at start.
Runs as a hardened systemd service with its state in
/var/lib/bongaro-server.")
# Without the page the server answers 404 at /play/; with it, it serves the game.
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS bongaro-web)
set(CPACK_DEBIAN_WEB_PACKAGE_NAME bongaro-web)
set(CPACK_DEBIAN_WEB_PACKAGE_SECTION games)
set(CPACK_DEBIAN_WEB_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_WEB_DESCRIPTION "festival game of a chest-beating gorilla troop, for the browser
The bongaro festival game as a web page (WebAssembly), with the same game
code, save format and protocol as the desktop game. bongaro-server serves
it at /play/ from /usr/share/bongaro-web, and the page plays against the
festival ranking of the server that served it, with no install.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian-server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian-server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian-server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
