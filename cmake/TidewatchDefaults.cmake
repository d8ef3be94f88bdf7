# Compiler settings shared by every target of the project (not by third-party code).
function(tidewatch_defaults target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    if(TIDEWATCH_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

if(TIDEWATCH_SANITIZE AND TIDEWATCH_SANITIZE_THREADS)
  message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot share a build: choose "
                      "TIDEWATCH_SANITIZE or TIDEWATCH_SANITIZE_THREADS")
endif()
if(TIDEWATCH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TIDEWATCH_SANITIZE_THREADS)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32 AND MINGW)
  # One self-contained .exe: Wine and a bare Windows find no MinGW runtime DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
