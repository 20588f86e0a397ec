# One place for the warning set and the sanitizer flags, applied to every target.
function(talvorn_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TALVORN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(NOT TALVORN_FUZZ)
    # Debian's hardening: checked buffer calls where the build optimises, and a
    # read-only relocation table bound at start.
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    target_compile_options(${target} PRIVATE -fstack-protector-strong)
    if(WIN32)
      # mingw-w64 keeps the stack checks and the checked calls in libssp.
      target_link_options(${target} PRIVATE -fstack-protector-strong)
    else()
      target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
    endif()
  endif()
endfunction()

# The .cpp files of the current folder (or of `subfolder`) for this system: those named
# after POSIX are left out on Windows, those named after WINDOWS everywhere else.
function(talvorn_sources out subfolder)
  cmake_parse_arguments(ARG "" "" "POSIX;WINDOWS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}*.cpp)
  if(WIN32)
    set(left_out ${ARG_POSIX})
  else()
    set(left_out ${ARG_WINDOWS})
  endif()
  foreach(file IN LISTS left_out)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}${file})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A subsystem library: every .cpp of its folder for this system, headers reached as
# "folder/name.h".
function(talvorn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;POSIX;WINDOWS" ${ARGN})
  talvorn_sources(sources "" POSIX ${ARG_POSIX} WINDOWS ${ARG_WINDOWS})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  talvorn_options(${name})
endfunction()
