# The installation and the Debian package.
#
# `cmake --install <build> --prefix <prefix>` puts the game under any prefix in the layout of the
# games section: the game program in games/, the game's files (data, configuration, log settings),
# which the program finds relative to its own place and only reads, in share/games/varnwick/, the
# crash reporter, a helper only the game starts, in lib/varnwick/; the desktop entry, icons and
# AppStream metadata under share/ named by the application's id, the manual page (naming the
# prefix it is installed under, compressed) in share/man/man6/, and the copyright file (with the
# licences of what the content embeds) and the changelog in share/doc/varnwick/.
# `cmake --build build/release --target package` (or `./play --package`) makes the Debian package
# of the same files with CPack, its dependencies taken from the shared libraries the programs link
# (dpkg-shlibdeps). Every file in the package is dated by the sources, as the manual page is
# (cmake/PackageTimes.cmake): the same sources make the same package.
include(GNUInstallDirs)

set(VARNWICK_INSTALL_PROGRAMDIR games)
set(VARNWICK_INSTALL_FILESDIR ${CMAKE_INSTALL_DATADIR}/games/varnwick)
set(VARNWICK_INSTALL_HELPERDIR lib/varnwick)
set(VARNWICK_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/varnwick)
# The desktop's name for the game: its desktop entry, icons and metadata are named by it.
set(VARNWICK_APP_ID "example.varnwick.Varnwick" CACHE STRING
    "The application id (reverse DNS) of the desktop entry, icons and AppStream metadata")
# The metadata's screenshots are the pictures of docs/screenshots/, published under this address.
set(VARNWICK_SCREENSHOTS_URL "https://varnwick.example/screenshots/" CACHE STRING
    "Where docs/screenshots/ is published, for the AppStream metadata (ends in /)")

# The game's version, as its main menu shows it.
file(STRINGS ${CMAKE_SOURCE_DIR}/game/app/product.h version_line REGEX "kProductVersion\\[\\] = ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" VARNWICK_VERSION "${version_line}")
# The day that version was released, for the AppStream metadata; its start (UTC) dates the
# package's files where the sources have no history to date them by.
set(VARNWICK_RELEASE_DATE "2026-12-01")
execute_process(COMMAND date -u -d "${VARNWICK_RELEASE_DATE}" +%s OUTPUT_VARIABLE CPACK_VARNWICK_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_VARNWICK_SOURCE_DIR "${CMAKE_SOURCE_DIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnwick)
set(CPACK_PACKAGE_VERSION ${VARNWICK_VERSION})
set(CPACK_PACKAGE_VENDOR Ostravel42)
set(CPACK_PACKAGE_CONTACT "Ostravel42 <games@varnwick.example>")
# The summary is the description's first line; the rest follows it (lines of at most 80
# characters).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shop time-management game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keep a shop on Varnwick's high street: serve the customers against the
clock, buy goods and upgrades between working days, open further shops and go
on hidden-object expeditions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The dependencies on the libraries the programs link are added by cmake/PackageDepends.cmake once
# the files are staged. libcurl, SDL2, Theora, Ogg and the codecs of cmake/OpenedLibraries.cmake are
# opened at their first use, not linked, so that scan does not see them: each at least at the
# version the program is built against.
find_package(SDL2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PACKAGE_OPENED_LATER REQUIRED theoradec ogg)
varnwick_opened_library_depends(codec_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libsdl2-2.0-0 (>= ${SDL2_VERSION}), \
libtheora0 (>= ${PACKAGE_OPENED_LATER_theoradec_VERSION}), libogg0 (>= ${PACKAGE_OPENED_LATER_ogg_VERSION})")
if(codec_depends)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${codec_depends}")
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageTimes.cmake ${CMAKE_SOURCE_DIR}/cmake/PackageDepends.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
