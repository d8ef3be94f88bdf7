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

# The calling folder's subfolder for the window's toolkit, when the window is built: win32 on
# Windows, qt elsewhere. The window's sources and their tests are laid out alike.
function(tidewatch_add_toolkit_subdirectory)
  if(NOT TIDEWATCH_BUILD_GUI)
    return()
  endif()
  if(WIN32)
    add_subdirectory(win32)
  else()
    add_subdirectory(qt)
  endif()
endfunction()

if(TIDEWATCH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32 AND MINGW)
  # One self-contained .exe: Wine and a bare Windows find no MinGW runtime DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
