# make package-windows: a zip of what a sysop on Windows needs, the same bytes from every
# build of the same sources. Run with -P, given PROGRAM (talvorn.exe), STRIP, SOURCE_DIR,
# VERSION and OUTPUT (the zip).
set(name talvorn-${VERSION}-windows)
get_filename_component(work ${OUTPUT} DIRECTORY)
set(stage ${work}/${name})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})

# The program as a package installs it: without its debug information.
execute_process(COMMAND ${STRIP} -o ${stage}/talvorn.exe ${PROGRAM} COMMAND_ERROR_IS_FATAL ANY)

# Text files with CR LF, as Notepad and DOS editors keep them.
function(copy_as_windows_text from to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()
# The sample's DRIVE paragraph as a Windows board needs it: none for vDos, a folder for
# DOSBox.
file(READ ${SOURCE_DIR}/docs/TALVORN.CFG sample)
set(linux_drive "; Where DOS drive C: of the board lives on this machine (a DOSBox or dosemu directory, or
; a shared disk). One DRIVE line per drive the board uses; a directory holding blanks
; goes in double quotes.
DRIVE C: /home/sysop/dosbox/c
")
set(windows_drive "; Where DOS drive C: of the board lives on this machine. Under vDos, or wherever the
; board's drive letters are Windows' own, no DRIVE line is needed. Under DOSBox, one
; DRIVE line per mounted drive, naming the folder its mount command names; a folder
; holding blanks goes in double quotes.
; DRIVE C: D:\\DOSBOX\\C
")
string(FIND "${sample}" "${linux_drive}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "docs/TALVORN.CFG no longer holds the DRIVE paragraph the Windows zip rewrites")
endif()
string(REPLACE "${linux_drive}" "${windows_drive}" sample "${sample}")
file(WRITE ${work}/TALVORN.CFG "${sample}")
copy_as_windows_text(${work}/TALVORN.CFG ${stage}/TALVORN.CFG)
copy_as_windows_text(${SOURCE_DIR}/README.md ${stage}/README.md)
copy_as_windows_text(${SOURCE_DIR}/docs/copyright ${stage}/COPYRIGHT.TXT)

# The manual as plain text, naming the sample where the zip puts it: beside the program.
file(READ ${SOURCE_DIR}/docs/talvorn.1 page)
string(REPLACE "/usr/share/doc/talvorn/" "" page "${page}")
file(WRITE ${work}/talvorn.1 "${page}")
execute_process(COMMAND groff -t -man -Tutf8 -P-cbou ${work}/talvorn.1
                OUTPUT_FILE ${work}/talvorn.txt COMMAND_ERROR_IS_FATAL ANY
                ENCODING UTF-8)
copy_as_windows_text(${work}/talvorn.txt ${stage}/TALVORN.TXT)

file(REMOVE ${OUTPUT})
# Named one by one, in one order, with one time: the same zip from every build.
set(files "")
foreach(file talvorn.exe TALVORN.CFG README.md TALVORN.TXT COPYRIGHT.TXT)
  list(APPEND files ${name}/${file})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT} --format=zip "--mtime=2000-01-01 00:00:00 UTC" ${files}
                WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "The Windows package: ${OUTPUT}")
