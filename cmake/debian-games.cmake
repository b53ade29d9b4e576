# Run by cpack on the Debian package's files before it packs them: Debian's
# games live in /usr/games, where a plain install puts it into bin/.
set(root "${CPACK_TEMPORARY_DIRECTORY}/usr")
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/bin/rain" "${root}/games/rain")
file(REMOVE_RECURSE "${root}/bin")
# Stripped as Debian strips its own: the compilers' notes in .comment go too.
execute_process(COMMAND "${CPACK_RAIN_OBJCOPY}" --remove-section=.comment --remove-section=.note
                        "${root}/games/rain" COMMAND_ERROR_IS_FATAL ANY)
