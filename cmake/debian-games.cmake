# Run by cpack on the Debian package's files before it packs them: Debian's
# games live in /usr/games, where a plain install puts it into bin/.
set(root "${CPACK_TEMPORARY_DIRECTORY}/usr")
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/bin/rain" "${root}/games/rain")
file(REMOVE_RECURSE "${root}/bin")
# Stripped as Debian strips its own: the compilers' notes in .comment go too.
execute_process(COMMAND "${CPACK_RAIN_OBJCOPY}" --remove-section=.comment --remove-section=.note
                        "${root}/games/rain" COMMAND_ERROR_IS_FATAL ANY)
# Built with Debian's _FORTIFY_SOURCE=2, the optimised program has every call
# that fortify could check checked as it is compiled, and none left for a
# _chk function at run time, which lintian takes for a build without the
# flags: it is told so, where that is the case.
execute_process(COMMAND "${CPACK_RAIN_NM}" -D "${root}/games/rain" OUTPUT_VARIABLE imports
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "__stack_chk_fail@" "" imports "${imports}")
if(NOT imports MATCHES "_chk@")
  file(WRITE "${root}/share/lintian/overrides/rain"
       "# Fortified: every call's size is checked at compile time.\n"
       "rain: hardening-no-fortify-functions [usr/games/rain]\n")
endif()
