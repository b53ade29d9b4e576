# Run by cpack on the Debian package's files before it packs them: Debian's
# games live in /usr/games, where a plain install puts it into bin/.
set(root "${CPACK_TEMPORARY_DIRECTORY}/usr")
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/bin/rain" "${root}/games/rain")
file(REMOVE_RECURSE "${root}/bin")
